/*
 * Passes a short fixed CSS text to the view layer under a fixed sheet name, at the priority that
 * ThemeStyleProvider gives for screen rules.
 */
#include "features/settings/presentation/settings_style.h"

#include "core/theme/theme_style_provider.h"
#include "view/style_sheet.h"

namespace pellora {
namespace {

// Only .swatch-check has a literal colour; it stays white whatever the theme.
constexpr char kSettingsCss[] = R"css(
label.section-label { color: @on_surface_variant; }
paletteswatch.selected { color: @on_primary_container; }
paletteswatch.selected label.swatch-label { color: @on_primary_container; font-weight: 700; }
.swatch-check { color: #ffffff; }
)css";

}  // namespace

void installSettingsStyle(GdkScreen* screen) {
  view::installStyleSheet(screen, "pellora-settings-style", kSettingsCss,
                          ThemeStyleProvider::screenRulesPriority);
}

}  // namespace pellora
