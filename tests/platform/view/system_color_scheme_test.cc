/*
 * Checks the plain decisions behind dark or light, without a bus or a display: decoding the
 * portal's value, ranking the portal over GTK over light, and recognising dark theme names. Each
 * test runs through a list of inputs and prints the one that failed.
 */
#include "view/system_color_scheme.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace pellora::view;

namespace {

TEST(PortalColorSchemeValue, DecodesTheNumberInAnyDepthOfVariants) {
  struct Case {
    const char* text;  // GVariant text format
    PortalColorScheme expected;
  };
  // Only a uint32 counts, so int32 1 and the strings mean no preference, as does the unknown
  // number 3. <<uint32 2>> loses both wrappers and is light.
  const std::vector<Case> cases{
      {"uint32 1", PortalColorScheme::dark},
      {"uint32 2", PortalColorScheme::light},
      {"uint32 0", PortalColorScheme::noPreference},
      {"uint32 3", PortalColorScheme::noPreference},
      {"<uint32 1>", PortalColorScheme::dark},  // the older portals' Read
      {"<<uint32 2>>", PortalColorScheme::light},
      {"int32 1", PortalColorScheme::noPreference},
      {"'dark'", PortalColorScheme::noPreference},
      {"<'prefer-dark'>", PortalColorScheme::noPreference},
  };
  for (const auto& c : cases) {
    // No type is passed, so the text has to carry it: a bare 1 would parse as an int32.
    GVariant* value = g_variant_parse(nullptr, c.text, nullptr, nullptr, nullptr);
    ASSERT_NE(value, nullptr) << c.text;
    EXPECT_EQ(portalColorSchemeFromValue(value), c.expected) << c.text;
    g_variant_unref(value);
  }
  EXPECT_EQ(portalColorSchemeFromValue(nullptr), PortalColorScheme::noPreference);
}

TEST(DesktopIsDark, ThePortalComesFirstThenGtkThenLight) {
  struct Case {
    PortalColorScheme portal;
    std::optional<bool> gtkDark;
    bool expected;
  };
  const std::vector<Case> cases{
      {PortalColorScheme::dark, false, true},
      {PortalColorScheme::light, true, false},
      {PortalColorScheme::noPreference, true, true},
      {PortalColorScheme::noPreference, false, false},
      {PortalColorScheme::noPreference, std::nullopt, false},
      {PortalColorScheme::dark, std::nullopt, true},
  };
  for (const auto& c : cases) {
    // GTK's value prints as 1 or 0, and as -1 when there is none.
    EXPECT_EQ(desktopIsDark(c.portal, c.gtkDark), c.expected)
        << static_cast<int>(c.portal) << " / " << (c.gtkDark ? int(*c.gtkDark) : -1);
  }
}

TEST(DarkThemeName, IsADarkVariantOfAnyTheme) {
  for (const char* name : {"Adwaita-dark", "Arc-Dark", "Yaru-dark", "Adwaita:dark"}) {
    EXPECT_TRUE(isDarkThemeName(name)) << name;
  }
  // The word has to be the ending: "Darkness" and "dark-theme" only begin with it.
  for (const char* name : {"Adwaita", "Darkness", "HighContrast", "dark-theme", ""}) {
    EXPECT_FALSE(isDarkThemeName(name)) << name;
  }
}

}  // namespace
