/*
 * Holds the board's CSS as one string and hands it to the view layer for a given screen; colours
 * are theme names such as @primary, which GTK looks up when it applies the rules.
 */
#include "features/queue_display/presentation/board_style.h"

#include "core/theme/theme_style_provider.h"
#include "view/style_sheet.h"

namespace pellora {
namespace {

// The cancel button comes to 10 + 20 + 10 = 40 high, so its radius of 20 rounds the ends fully.
constexpr char kBoardCss[] = R"css(
label.ready-heading { color: @primary; }
separator.board-divider { background-color: @outline_variant; min-width: 1px; }
box.connection-notice {
  background-color: @error_container;
  border-radius: 12px;
  padding: 2px 14px 2px 10px;  /* two lines of 20 and 16 fit the 40 of the buttons */
}
box.connection-notice, box.connection-notice image, box.connection-notice label {
  color: @on_error_container;
}
popover.hold-hint {
  background-color: @inverse_surface; border: none; border-radius: 8px; box-shadow: none;
  padding: 4px 10px;
}
popover.hold-hint label { color: @inverse_on_surface; }
.confirm-dialog { padding: 24px; }
.confirm-dialog label.confirm-dialog-message { color: @on_surface_variant; }
.confirm-dialog button.confirm-dialog-cancel {
  background-image: none; background-color: transparent; color: @primary; border: none;
  box-shadow: none; text-shadow: none; border-radius: 20px; padding: 10px 12px; min-height: 20px;
}
)css";

}  // namespace

void installBoardStyle(GdkScreen* screen) {
  // Callers come here without checking first, at every dialog opening and notice creation, so the
  // name stays the same each time.
  view::installStyleSheet(screen, "pellora-board-style", kBoardCss,
                          ThemeStyleProvider::screenRulesPriority);
}

}  // namespace pellora
