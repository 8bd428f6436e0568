/*
 * Translates between theme modes and the segment positions of a SegmentedButton, which knows only
 * indexes. The kModes array ties the two together: segments are built by walking it, and later
 * lookups go through it in both directions.
 */
#include "features/settings/presentation/theme_mode_selector.h"

#include "features/settings/presentation/segmented_button.h"

#include <array>
#include <utility>

namespace pellora {
namespace {

// The order here is the order on screen, and index 0 is also the fallback of indexOf.
constexpr std::array kModes = {ThemeMode::system, ThemeMode::light, ThemeMode::dark};

std::size_t indexOf(ThemeMode mode) {
  for (std::size_t i = 0; i < kModes.size(); ++i) {
    if (kModes[i] == mode) return i;
  }
  // A value outside kModes selects the first segment, system.
  return 0;
}

icons::Icon iconOf(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::system:
      return icons::Icon::brightnessAuto;
    case ThemeMode::light:
      return icons::Icon::lightMode;
    case ThemeMode::dark:
      return icons::Icon::darkMode;
  }
  return icons::Icon::brightnessAuto;
}

std::string labelOf(ThemeMode mode, const AppLocalizations& texts) {
  switch (mode) {
    case ThemeMode::system:
      return texts.themeSystem();
    case ThemeMode::light:
      return texts.themeLight();
    case ThemeMode::dark:
      return texts.themeDark();
  }
  return texts.themeSystem();
}

}  // namespace

GtkWidget* ThemeModeSelector::create(const AppLocalizations& texts, const TextTheme& textTheme,
                                     ThemeMode selected,
                                     std::function<void(ThemeMode)> onSelected) {
  std::vector<SegmentedButton::Segment> segments;
  for (const ThemeMode mode : kModes) segments.push_back({iconOf(mode), labelOf(mode, texts)});
  // The press callback turns the index back into a mode, so 2 reports dark. onSelected must not be
  // empty, since calling an empty std::function throws.
  return SegmentedButton::create(
      segments, textTheme, indexOf(selected),
      [onSelected = std::move(onSelected)](std::size_t index) { onSelected(kModes[index]); });
}

void ThemeModeSelector::setSelected(GtkWidget* selector, ThemeMode mode) {
  SegmentedButton::setSelected(selector, indexOf(mode));
}

ThemeMode ThemeModeSelector::selected(GtkWidget* selector) {
  // The index is not checked here; it has to be below kModes.size().
  return kModes[SegmentedButton::selected(selector)];
}

GtkWidget* ThemeModeSelector::segment(GtkWidget* selector, ThemeMode mode) {
  return SegmentedButton::segment(selector, indexOf(mode));
}

}  // namespace pellora
