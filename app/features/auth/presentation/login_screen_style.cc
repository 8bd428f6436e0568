/*
 * Supplies the sign-in screen's card padding and error colour as one style sheet, handed over for
 * the given screen under a fixed name and the screen-rules priority.
 */
#include "features/auth/presentation/login_screen_style.h"

#include "core/theme/theme_style_provider.h"
#include "view/style_sheet.h"

namespace pellora {
namespace {

constexpr char kCss[] = R"css(
.pellora .device-code-card { padding: 24px; }
.pellora .error-colored, .pellora label.error-colored { color: @error; }
)css";

}  // namespace

void installLoginScreenStyle(GdkScreen* screen) {
  view::installStyleSheet(screen, "pellora-login-screen-style", kCss,
                          ThemeStyleProvider::screenRulesPriority);
}

}  // namespace pellora
