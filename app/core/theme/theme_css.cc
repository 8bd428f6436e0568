/*
 * Turns a Theme into one GTK 3 CSS string. It writes named colours first, from a table of scheme
 * roles and then from the theme's own surfaces, and after them the rules that use those names as
 * @name or carry a colour written in directly by cssColor. Everything is appended to a single
 * string in call order, and that order counts: where two selectors have equal specificity, the
 * later rule wins. The helpers keep no state between calls.
 */
#include "core/theme/theme_css.h"

#include "core/theme/surface_tint.h"
#include "core/theme/text_role.h"

#include <fmt/format.h>

#include <cmath>
#include <iterator>
#include <string_view>
#include <utility>

namespace pellora {
namespace {

using Role = std::pair<std::string_view, Argb ColorScheme::*>;

// Pairs each CSS colour name with the ColorScheme field that fills it. The rules further down
// refer to some of these names as plain text (@surface, @on_surface, @outline,
// @secondary_container, @on_secondary_container), so renaming such a row leaves its rule pointing
// at an undefined colour, and the C++ compiler cannot notice.
constexpr Role schemeRoles[] = {
    {"primary", &ColorScheme::primary},
    {"on_primary", &ColorScheme::onPrimary},
    {"primary_container", &ColorScheme::primaryContainer},
    {"on_primary_container", &ColorScheme::onPrimaryContainer},
    {"primary_fixed", &ColorScheme::primaryFixed},
    {"primary_fixed_dim", &ColorScheme::primaryFixedDim},
    {"on_primary_fixed", &ColorScheme::onPrimaryFixed},
    {"on_primary_fixed_variant", &ColorScheme::onPrimaryFixedVariant},
    {"secondary", &ColorScheme::secondary},
    {"on_secondary", &ColorScheme::onSecondary},
    {"secondary_container", &ColorScheme::secondaryContainer},
    {"on_secondary_container", &ColorScheme::onSecondaryContainer},
    {"secondary_fixed", &ColorScheme::secondaryFixed},
    {"secondary_fixed_dim", &ColorScheme::secondaryFixedDim},
    {"on_secondary_fixed", &ColorScheme::onSecondaryFixed},
    {"on_secondary_fixed_variant", &ColorScheme::onSecondaryFixedVariant},
    {"tertiary", &ColorScheme::tertiary},
    {"on_tertiary", &ColorScheme::onTertiary},
    {"tertiary_container", &ColorScheme::tertiaryContainer},
    {"on_tertiary_container", &ColorScheme::onTertiaryContainer},
    {"tertiary_fixed", &ColorScheme::tertiaryFixed},
    {"tertiary_fixed_dim", &ColorScheme::tertiaryFixedDim},
    {"on_tertiary_fixed", &ColorScheme::onTertiaryFixed},
    {"on_tertiary_fixed_variant", &ColorScheme::onTertiaryFixedVariant},
    {"error", &ColorScheme::error},
    {"on_error", &ColorScheme::onError},
    {"error_container", &ColorScheme::errorContainer},
    {"on_error_container", &ColorScheme::onErrorContainer},
    {"surface", &ColorScheme::surface},
    {"on_surface", &ColorScheme::onSurface},
    {"surface_dim", &ColorScheme::surfaceDim},
    {"surface_bright", &ColorScheme::surfaceBright},
    {"surface_container_lowest", &ColorScheme::surfaceContainerLowest},
    {"surface_container_low", &ColorScheme::surfaceContainerLow},
    {"surface_container", &ColorScheme::surfaceContainer},
    {"surface_container_high", &ColorScheme::surfaceContainerHigh},
    {"surface_container_highest", &ColorScheme::surfaceContainerHighest},
    {"surface_variant", &ColorScheme::surfaceVariant},
    {"on_surface_variant", &ColorScheme::onSurfaceVariant},
    {"background", &ColorScheme::background},
    {"on_background", &ColorScheme::onBackground},
    {"outline", &ColorScheme::outline},
    {"outline_variant", &ColorScheme::outlineVariant},
    {"shadow", &ColorScheme::shadow},
    {"scrim", &ColorScheme::scrim},
    {"inverse_surface", &ColorScheme::inverseSurface},
    {"inverse_on_surface", &ColorScheme::inverseOnSurface},
    {"inverse_primary", &ColorScheme::inversePrimary},
    {"surface_tint", &ColorScheme::surfaceTint},
};

// GTK 3 draws no shadow for elevation itself: approximate the Material key shadow, and keep a
// zero shadow rather than `none` so a change of elevation can transition.
std::string elevationShadow(double elevation, Argb color) {
  // Negative elevations end here too, so the blur length below is never negative, which CSS would
  // reject.
  if (elevation <= 0) return "0 0 0 0 transparent";
  // Vertical offset equals the elevation, blur is three times that, spread is zero: 1.5 in opaque
  // black gives "0 1.5px 4.5px 0 #000000".
  return fmt::format("0 {}px {}px 0 {}", elevation, 3 * elevation, cssColor(color));
}

// No letter-spacing: GTK 3 truncates it to whole pixels, and every role's is below one
// (applyTextRole sets it on the label instead).
std::string fontRules(std::string_view selector, const TextStyle& style) {
  // Doubled braces are fmt's escape for one literal brace. The selector goes in as it is, so a
  // comma-separated list works as well.
  return fmt::format("{} {{ font-size: {}px; font-weight: {}; }}\n", selector, style.fontSize,
                     style.fontWeight);
}

}  // namespace

std::string cssColor(Argb color) {
  // The short form has no place for alpha, so it serves only full opacity. Each channel is padded
  // to two digits: red 10, green 11, blue 12 give #0a0b0c.
  if (alphaOf(color) == 0xFF) {
    return fmt::format("#{:02x}{:02x}{:02x}", redOf(color), greenOf(color), blueOf(color));
  }
  // Three decimals keep the text short without merging alphas, as neighbouring values lie about
  // 0.004 apart: 128 gives 0.502, 1 gives 0.004 and 254 gives 0.996, so neither end rounds to
  // fully transparent or fully opaque. fmt ignores the locale here, so the decimal separator is a
  // dot, as CSS needs.
  const double alpha = std::round(alphaOf(color) / 255.0 * 1000.0) / 1000.0;
  return fmt::format("rgba({},{},{},{})", redOf(color), greenOf(color), blueOf(color), alpha);
}

std::string themeCss(const Theme& theme) {
  std::string css;
  // The inserter holds a pointer to css and appends at its end, so calls through out and plain css
  // += can be mixed freely, and the text lands in the order of the calls. For the same reason the
  // iterator that format_to returns can be dropped.
  auto out = std::back_inserter(css);

  for (const auto& [name, role] : schemeRoles) {
    fmt::format_to(out, "@define-color {} {};\n", name, cssColor(theme.colorScheme.*role));
  }
  fmt::format_to(out, "@define-color page_background {};\n", cssColor(theme.pageBackground));
  const CardStyle& card = theme.card;
  const DialogStyle& dialog = theme.dialog;
  // The surface tint is worked out here, from the card's own colour, tint and elevation, so a rule
  // that uses @card_color gets the finished colour. The dialog colour below is made the same way.
  fmt::format_to(out, "@define-color card_color {};\n",
                 cssColor(tintedSurface(theme, card.color, card.surfaceTintColor, card.elevation)));
  fmt::format_to(out, "@define-color card_border {};\n", cssColor(theme.card.borderColor));
  // The .card rule takes its shadow from elevationShadow and not from this name, so changing this
  // definition alone leaves the cards as they are.
  fmt::format_to(out, "@define-color card_shadow {};\n", cssColor(theme.card.shadowColor));
  fmt::format_to(out, "@define-color dialog_color {};\n",
                 cssColor(tintedSurface(theme, dialog.backgroundColor, dialog.surfaceTintColor,
                                        dialog.elevation)));

  // Placeholder 0 is the duration, repeated for each property, and 1 the default text colour;
  // names starting with @ pass through fmt untouched and are resolved by GTK. Labels inherit their
  // colour, so a colour set on a container reaches the plain labels inside it unless a more
  // specific rule names them.
  fmt::format_to(out,
                 R"css(
.pellora, .pellora * {{
  transition: background-color {0}ms linear, color {0}ms linear, border-color {0}ms linear,
    box-shadow {0}ms linear;
}}
.pellora {{ background-color: @page_background; color: {1}; font-family: Roboto; }}
.pellora label {{ color: inherit; }}
.pellora pagestack {{ background-color: @surface; }}
)css",
                 themeTransitionMilliseconds, cssColor(theme.textTheme.bodyMedium.color));

  // Plain labels take the body-medium role; a role class on a label overrides it.
  css += fontRules(".pellora label", theme.textTheme.bodyMedium);
  // One class and two element names outrank ".pellora label", so button text takes this role
  // wherever the rule stands. A text role class still beats it, since the selectors in the loop
  // below have two classes.
  css += fontRules(".pellora button label", theme.textTheme.labelLarge);
  for (const TextRole role : allTextRoles) {
    const TextStyle& style = textStyleOf(theme.textTheme, role);
    // The class works in two places: on a label, or on a box whose labels should all take the
    // role's size and weight. For label-small the selector is ".pellora label.label-small,
    // .pellora .label-small label". The colour rule that follows covers only the first case, so a
    // box with a role class leaves the colour of its labels alone.
    css +=
        fontRules(fmt::format(".pellora label.{0}, .pellora .{0} label", cssClassOf(role)), style);
    // The role's colour on the label itself; boxes that colour their labels otherwise (buttons,
    // the segments, the screens' sheets) name those labels in rules that win over this one.
    fmt::format_to(out, ".pellora label.{} {{ color: {}; }}\n", cssClassOf(role),
                   cssColor(style.color));
  }

  const FilledButtonStyle& filled = theme.filledButton;
  const OutlinedButtonStyle& outlined = theme.outlinedButton;
  // The shared first rule clears background images, which would otherwise paint over the
  // background colours set afterwards. An icon button is at least 40 px square without padding, so
  // its 20 px radius makes a circle at that size. The label rules have two classes and two element
  // names, which outranks the colour of a text role on the same label. Arguments are matched by
  // name, so their order is free, but each placeholder needs one.
  fmt::format_to(out,
                 R"css(
.pellora button.filled, .pellora button.outlined, .pellora button.icon-button,
.pellora .segmented button {{
  background-image: none; box-shadow: none; text-shadow: none; -gtk-icon-shadow: none;
}}
.pellora button.filled {{
  background-color: {filledBackground}; color: {filledForeground}; border: none;
  border-radius: {filledRadius}px; padding: 10px 24px; min-height: 20px;
}}
.pellora button.filled:disabled {{ background-color: alpha(@on_surface, 0.12); color: alpha(@on_surface, 0.38); }}
.pellora button.outlined {{
  background-color: transparent; color: {outlinedForeground};
  border: {outlinedBorderWidth}px solid {outlinedBorder}; border-radius: {outlinedRadius}px;
  padding: 8px 23px; min-height: 20px;
}}
.pellora button.outlined:disabled {{ color: alpha(@on_surface, 0.38); border-color: alpha(@on_surface, 0.12); }}
.pellora button.icon-button {{
  background-color: transparent; color: {iconForeground}; border: none; border-radius: 20px;
  min-width: 40px; min-height: 40px; padding: 0;
}}
.pellora button.icon-button label, .pellora button.icon-button image {{ color: {iconForeground}; }}
.pellora button.filled label {{ color: {filledForeground}; }}
.pellora button.outlined label {{ color: {outlinedForeground}; }}
)css",
                 fmt::arg("filledBackground", cssColor(filled.backgroundColor)),
                 fmt::arg("filledForeground", cssColor(filled.foregroundColor)),
                 fmt::arg("filledRadius", filled.cornerRadius),
                 fmt::arg("outlinedForeground", cssColor(outlined.foregroundColor)),
                 fmt::arg("outlinedBorderWidth", outlined.borderWidth),
                 fmt::arg("outlinedBorder", cssColor(outlined.borderColor)),
                 fmt::arg("outlinedRadius", outlined.cornerRadius),
                 fmt::arg("iconForeground", cssColor(theme.iconButton.foregroundColor)));

  // Segments drop their left border except for the first, so neighbours share one line. A lone
  // segment matches :first-child, :last-child and :only-child with equal specificity; the
  // :only-child rule must stay last to round all four corners. Segment labels inherit, which lets
  // the :checked colour reach them even when they carry a role class. The dialog's shadow colour
  // is the scheme's shadow at 0.3 opacity, while the card brings its own. Progress and trough
  // share height and radius so that the filled part covers its track exactly.
  fmt::format_to(
      out,
      R"css(
.pellora .card {{
  background-color: @card_color; border: {cardBorderWidth}px solid @card_border;
  border-radius: {cardRadius}px; box-shadow: {cardShadow};
}}
.pellora .dialog {{
  background-color: @dialog_color; border: none; border-radius: {dialogRadius}px;
  box-shadow: {dialogShadow};
}}
.pellora .segmented button {{
  background-color: transparent; color: @on_surface; border: 1px solid @outline;
  border-radius: 0; padding: 6px 16px; min-height: 28px;
}}
.pellora .segmented button:not(:first-child) {{ border-left-width: 0; }}
.pellora .segmented button:first-child {{ border-radius: 20px 0 0 20px; }}
.pellora .segmented button:last-child {{ border-radius: 0 20px 20px 0; }}
.pellora .segmented button:only-child {{ border-radius: 20px; }}
.pellora .segmented button:checked {{ background-color: @secondary_container; color: @on_secondary_container; }}
.pellora .segmented button label {{ color: inherit; }}
.pellora progressbar progress {{
  background-image: none; background-color: {progress}; border: none; border-radius: 2px;
  min-height: 4px;
}}
.pellora progressbar trough {{
  background-image: none; background-color: @secondary_container; border: none;
  border-radius: 2px; min-height: 4px;
}}
.pellora spinner, .pellora .progress-indicator {{ color: {progress}; }}
)css",
      fmt::arg("cardBorderWidth", card.borderWidth), fmt::arg("cardRadius", card.cornerRadius),
      fmt::arg("cardShadow", elevationShadow(card.elevation, card.shadowColor)),
      fmt::arg("dialogRadius", dialog.cornerRadius),
      fmt::arg("dialogShadow",
               elevationShadow(dialog.elevation, withOpacity(theme.colorScheme.shadow, 0.3))),
      fmt::arg("progress", cssColor(theme.progressIndicator.color)));
  // Nothing has parsed this text yet. A mistake in a template shows up when
  // ThemeStyleProvider::apply loads it; that logs a critical message and does not record the theme
  // as applied, so the next apply tries again.
  return css;
}

}  // namespace pellora
