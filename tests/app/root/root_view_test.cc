/*
 * Drives the root view through published states and checks which pages it stacks, when it destroys
 * them and which theme and texts it hands to them. Scripted notifiers replace the sign-in,
 * palette, theme mode and language controllers, and recording screen factories note every build
 * and whether its page has been destroyed. A test publishes a sign-in state first, then creates
 * the root, then changes state or navigates and moves the clock past the transition to let
 * outgoing pages go. The last test resolves languages without any widgets.
 */
#include "root/root_view.h"

#include "app/root/scripted_auth_notifier.h"
#include "core/navigation/messenger_key_provider.h"
#include "core/router/app_router_provider.h"
#include "core/settings/locale_notifier.h"
#include "core/settings/palette_notifier.h"
#include "core/settings/theme_mode_notifier.h"
#include "core/theme/app_background.h"
#include "core/theme/app_theme.h"
#include "features/auth/presentation/auth_notifier.h"
#include "root/app_locale.h"
#include "run_task.h"
#include "screen_test.h"
#include "view/page_stack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellora {
namespace {

using namespace std::chrono_literals;

// Controllers whose state the test sets directly.
using pellora::testing::ScriptedAuthNotifier;
class ScriptedPaletteNotifier : public PaletteNotifier {
 public:
  void publish(AppPalette palette) { setState(palette); }
};
class ScriptedThemeModeNotifier : public ThemeModeNotifier {
 public:
  void publish(ThemeMode mode) { setState(mode); }
};
// build() hands back the language given to the constructor, so the stored choice is fixed before
// the root first asks for it; nullopt stands for no choice.
class StoredLocaleNotifier : public LocaleNotifier {
 public:
  explicit StoredLocaleNotifier(std::optional<view::Locale> stored) : stored_(std::move(stored)) {}

 protected:
  std::optional<view::Locale> build(providers::Ref&) override { return stored_; }

 private:
  std::optional<view::Locale> stored_;
};

AuthState signedIn() {
  return AuthAuthenticated{std::make_shared<const AuthTokens>(
      "secret-a", "secret-r", async::DateTime::local(2026, 3, 14, 13), std::nullopt)};
}

// What a screen factory was handed, without holding on to the graph, and what became of the page.
struct Build {
  // The widget pointers are borrowed and stay here after the page is destroyed, so from then on
  // they serve for comparison at most.
  GtkWidget* page;
  GtkWidget* button;
  // A plain pointer on purpose: a shared one in this record would keep the container alive, and
  // the test that expects it to end with the root would fail.
  const providers::ProviderContainer* container;
  std::shared_ptr<Router> router;
  std::shared_ptr<const AppLocalizations> localizations;
  std::shared_ptr<CurrentTheme> theme;
  // Set through its address by the page's destroy handler, so a record must not move once the
  // handler is connected.
  bool destroyed = false;
};

// createRoot() leaves the new widget unowned, for tests that take the reference themselves;
// showRoot() puts it into a window. Records of the builds are looked up by route and build number,
// counted from zero.
class RootViewTest : public pellora::testing::ScreenTest {
 protected:
  // The locale is captured by value because the factory can run long after this constructor has
  // returned. The desktop's preference is read from desktopDark_ at each query, so a test can
  // change it later.
  explicit RootViewTest(std::optional<view::Locale> storedLocale = std::nullopt)
      : container_(std::make_shared<providers::ProviderContainer>(std::vector<providers::Override>{
            authProvider.overrideWith([] { return std::make_shared<ScriptedAuthNotifier>(); }),
            paletteProvider.overrideWith(
                [] { return std::make_shared<ScriptedPaletteNotifier>(); }),
            themeModeProvider.overrideWith(
                [] { return std::make_shared<ScriptedThemeModeNotifier>(); }),
            localeProvider.overrideWith(
                [storedLocale] { return std::make_shared<StoredLocaleNotifier>(storedLocale); })})),
        colorScheme_(view::SystemColorScheme::create(
            {.portalBusName = "app.pellora.Test.NoPortal",
             .gtkPrefersDark = [this]() -> std::optional<bool> { return desktopDark_; }})) {}

  // The cast relies on the override in the constructor, which makes the notifier of this class.
  // The two choose() functions below work the same way.
  void signIn(const AuthState& state) {
    std::static_pointer_cast<ScriptedAuthNotifier>(container_->notifier(authProvider))
        ->publish(state);
  }
  void choose(AppPalette palette) {
    std::static_pointer_cast<ScriptedPaletteNotifier>(container_->notifier(paletteProvider))
        ->publish(palette);
  }
  void choose(ThemeMode mode) {
    std::static_pointer_cast<ScriptedThemeModeNotifier>(container_->notifier(themeModeProvider))
        ->publish(mode);
  }
  // Reads through container_, so it cannot be used after a test has reset that pointer.
  std::shared_ptr<Router> router() { return container_->read(appRouterProvider); }

  // Screens that record their builds; each page holds a filled button.
  ScreenFactories recordingScreens(std::initializer_list<const char*> routes) {
    ScreenFactories factories;
    for (const char* route : routes) {
      // Captures the fixture and the route's pointer, so the factories are usable while the
      // fixture lives and with string literals as routes.
      factories[route] = [this, route](const ScreenContext& context) {
        GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        GtkWidget* button = gtk_button_new_with_label(route);
        // This class gives the button the theme's filled button colour, which the palette test
        // reads back.
        gtk_style_context_add_class(gtk_widget_get_style_context(button), "filled");
        gtk_container_add(GTK_CONTAINER(page), button);
        // The reference stays good after later builds: adding at the end of a deque does not move
        // its elements, nor does adding a route to the map.
        Build& build =
            builds_[route].emplace_back(Build{page, button, context.container.get(), context.router,
                                              context.localizations, context.theme});
        g_signal_connect(page, "destroy",
                         G_CALLBACK(+[](GtkWidget*, bool* destroyed) { *destroyed = true; }),
                         &build.destroyed);
        return page;
      };
    }
    return factories;
  }

  GtkWidget* createRoot(ScreenFactories screens) {
    return RootView::create(container_,
                            {colorScheme_, {view::Locale("en", "GB")}, std::move(screens)});
  }
  // The root in a window, its first pages in place.
  GtkWidget* showRoot(ScreenFactories screens) {
    GtkWidget* root = createRoot(std::move(screens));
    showInWindow(root, 480, 320);
    return root;
  }
  static GtkWidget* stackOf(GtkWidget* root) { return gtk_bin_get_child(GTK_BIN(root)); }
  std::vector<GtkWidget*> pagesOf(GtkWidget* root) { return view::PageStack::pages(stackOf(root)); }
  GtkWidget* page(const std::string& route, std::size_t build = 0) {
    // at() throws for a build that does not exist, but the lookup by route adds an empty entry for
    // an unknown one. A check that a route was never built must therefore come before asking for
    // its page.
    return builds_[route].at(build).page;
  }
  // Freed pages' addresses come back for new ones: ask the build, not the pointer.
  bool destroyed(const std::string& route, std::size_t build = 0) {
    return builds_[route].at(build).destroyed;
  }

  std::shared_ptr<providers::ProviderContainer> container_;
  // Declared before colorScheme_, whose callback reads it, so it already has its value when the
  // scheme is created.
  bool desktopDark_ = false;
  std::shared_ptr<view::SystemColorScheme> colorScheme_;
  // A deque: the pages' destroy handlers point into it.
  std::map<std::string, std::deque<Build>> builds_;
};

TEST_F(RootViewTest, TheSignInStateMovesTheDeviceBetweenSignInAndTheBoard) {
  signIn(AuthUnauthenticated{});
  GtkWidget* root = showRoot(recordingScreens({"login", "home", "settings"}));
  EXPECT_EQ(pagesOf(root), std::vector{page("login")});

  signIn(signedIn());
  // Stops the test if the board was not built, since page("home") below would throw.
  ASSERT_EQ(builds_["home"].size(), 1u);
  // The stack lists the new page alone at once; the old page's destruction is checked after the
  // transition's time has passed.
  EXPECT_EQ(pagesOf(root), std::vector{page("home")});
  clock_.advance(view::PageStack::transitionDuration);
  EXPECT_TRUE(destroyed("login"));

  // Settings lies on top of the board, which stays alive beneath it.
  router()->push("/home/settings");
  clock_.advance(view::PageStack::transitionDuration);
  EXPECT_EQ(pagesOf(root), (std::vector{page("home"), page("settings")}));
  EXPECT_FALSE(destroyed("home"));
  router()->pop();
  clock_.advance(view::PageStack::transitionDuration);
  EXPECT_EQ(pagesOf(root), std::vector{page("home")});
  EXPECT_TRUE(destroyed("settings"));
  EXPECT_EQ(builds_["home"].size(), 1u) << "the same board, not a new one";

  // Signing out from the settings page takes both pages away.
  router()->push("/home/settings");
  // The clock has not moved since the push, so both pages are sent away while settings is still
  // coming in.
  signIn(AuthUnauthenticated{});
  EXPECT_EQ(router()->location(), "/login");
  ASSERT_EQ(builds_["login"].size(), 2u);
  // Build 1 is the second sign-in page; build 0 was the one shown at the start and is long gone.
  EXPECT_EQ(pagesOf(root), std::vector{page("login", 1)});
  clock_.advance(view::PageStack::transitionDuration);
  EXPECT_TRUE(destroyed("home"));
  EXPECT_TRUE(destroyed("settings", 1));
  EXPECT_FALSE(destroyed("login", 1));

  // Every screen was built with the same graph, router, texts and theme.
  for (const auto& [route, builds] : builds_) {
    for (const Build& build : builds) {
      EXPECT_EQ(build.container, container_.get()) << route;
      EXPECT_EQ(build.router, router()) << route;
      EXPECT_EQ(build.localizations, builds_["login"][0].localizations) << route;
      EXPECT_EQ(build.theme, builds_["login"][0].theme) << route;
    }
  }
}

TEST_F(RootViewTest, ARestoredSessionStartsOnTheBoardAndTheRootOwnsTheGraph) {
  signIn(signedIn());
  // No window holds this root, so the test takes over the floating reference and has to destroy
  // and release the widget itself.
  GtkWidget* root = g_object_ref_sink(createRoot(recordingScreens({"login", "home", "settings"})));
  // count() is used because builds_["login"] would create the entry it is meant to rule out.
  EXPECT_EQ(builds_.count("login"), 0u) << "sign-in is never built";
  EXPECT_EQ(pagesOf(root), std::vector{page("home")});

  EXPECT_TRUE(gtk_style_context_has_class(gtk_widget_get_style_context(root), "pellora"));
  EXPECT_EQ(container_->read(messengerKeyProvider)->area(), root);
  EXPECT_EQ(appLocalizationsScope.of(page("home")), builds_["home"][0].localizations);
  EXPECT_STREQ(g_get_application_name(), "Pellora");

  router()->push("/home/settings");
  EXPECT_EQ(view::PageStack::top(stackOf(root)), page("settings"));

  // A weak pointer watches the container without keeping it alive.
  const std::weak_ptr<providers::ProviderContainer> graph = container_;
  // Fetched before the reset below, which takes away the fixture's way to the router.
  const auto keptRouter = router();
  // From here on the fixture no longer owns the container, so destroying the root has to release
  // the last reference.
  container_.reset();
  gtk_widget_destroy(root);
  EXPECT_TRUE(destroyed("home"));
  EXPECT_TRUE(graph.expired()) << "the graph goes with the root";
  keptRouter->go("/home");  // the router outlives the root; nothing follows it any more
  // Still the one board from the start: the navigation above did not reach a screen factory.
  EXPECT_EQ(builds_["home"].size(), 1u);
  g_object_unref(root);
}

TEST_F(RootViewTest, APaletteChangeRestylesOverTheThemeTransitionWithoutMoving) {
  signIn(signedIn());
  GtkWidget* root = showRoot(recordingScreens({"home"}));
  GtkWidget* button = builds_["home"][0].button;
  // The same object is handed to the screens for good and changes its value, so it can be kept
  // across palette changes.
  const std::shared_ptr<CurrentTheme> theme = builds_["home"][0].theme;
  waitFrames(root);
  const Argb blue = AppTheme::light(AppPalette::blue).filledButton.backgroundColor;
  const Argb warm = AppTheme::light(AppPalette::warm).filledButton.backgroundColor;
  // Confirms the starting colour; without it the later checks could not tell a blend from a wrong
  // start.
  ASSERT_EQ(pellora::testing::cssBackgroundOf(button), blue);

  choose(AppPalette::warm);
  // Two things are told apart here: the theme value switches immediately, while the button's CSS
  // colour still has to travel from blue to warm.
  EXPECT_EQ(theme->value(), AppTheme::light(AppPalette::warm)) << "custom widgets are told at once";
  EXPECT_EQ(pellora::testing::cssBackgroundOf(button), blue)
      << "the blend starts from the colour shown";
  bool sawBlend = false;
  EXPECT_TRUE(testing::runUntil([&] {
    const Argb now = pellora::testing::cssBackgroundOf(button);
    // Any colour that is neither end counts as a blend. The flag is carried over from poll to
    // poll, because the last one sees the final colour.
    sawBlend = sawBlend || (now != blue && now != warm);
    return now == warm;
  }));
  EXPECT_TRUE(sawBlend) << "the colour jumped instead of blending";

  choose(ThemeMode::dark);
  // The mode changes and the palette stays: dark is combined with the warm palette chosen before.
  EXPECT_EQ(theme->value(), AppTheme::dark(AppPalette::warm));
  EXPECT_EQ(router()->location(), "/home");
  EXPECT_EQ(builds_["home"].size(), 1u);
  EXPECT_FALSE(destroyed("home"));
}

TEST_F(RootViewTest, TheSystemModeFollowsTheDesktopAndTheOthersIgnoreIt) {
  // Run to completion before the root is created and before the desktop's setting changes.
  testing::runTask(colorScheme_->start());
  signIn(AuthUnauthenticated{});
  GtkWidget* root = g_object_ref_sink(createRoot(recordingScreens({"login"})));
  const std::shared_ptr<CurrentTheme> theme = builds_["login"].back().theme;
  const auto desktopTurns = [this](bool dark) {
    // The flag is set before the signal, so a listener that queries during the notification gets
    // the new value. The signal is sent by hand because the GTK property itself is left alone.
    desktopDark_ = dark;
    g_object_notify(G_OBJECT(gtk_settings_get_default()), "gtk-application-prefer-dark-theme");
  };
  EXPECT_FALSE(theme->value().isDark());

  desktopTurns(true);
  EXPECT_EQ(theme->value(), AppTheme::dark(AppPalette::blue));
  choose(ThemeMode::light);
  EXPECT_EQ(theme->value(), AppTheme::light(AppPalette::blue));
  // Goes to light and back so that the desktop really changes under the fixed mode, and leaves it
  // dark for the switch to the system mode below.
  desktopTurns(false);
  desktopTurns(true);
  EXPECT_EQ(theme->value(), AppTheme::light(AppPalette::blue));
  choose(ThemeMode::system);
  // Choosing the system mode takes up the desktop's present value without waiting for another
  // notification.
  EXPECT_EQ(theme->value(), AppTheme::dark(AppPalette::blue));

  gtk_widget_destroy(root);
  g_object_unref(root);
}

// The same fixture with Hungarian as the stored language.
class RootViewLocaleTest : public RootViewTest {
 protected:
  RootViewLocaleTest() : RootViewTest(view::Locale("hu")) {}
};

TEST_F(RootViewLocaleTest, AStoredLanguageWinsOverTheDesktops) {
  signIn(AuthUnauthenticated{});
  GtkWidget* root = g_object_ref_sink(createRoot(recordingScreens({"login"})));  // desktop en_GB
  // createRoot() passes en_GB as the desktop's language, so a Hungarian text can come only from
  // the stored choice.
  EXPECT_EQ(builds_["login"][0].localizations->signIn(), "Bejelentkezés");
  gtk_widget_destroy(root);
  g_object_unref(root);
}

TEST(AppLocale, WithoutAStoredLanguageTheDesktopsDecides) {
  struct Case {
    std::vector<view::Locale> desktop;
    const char* signIn;
  };
  // The desktop's list is tried beyond its first entry: German followed by Hungarian gives
  // Hungarian. German alone and an empty list both end in English.
  const Case cases[] = {
      {{view::Locale("hu", "HU")}, "Bejelentkezés"},
      {{view::Locale("en", "GB")}, "Sign in"},
      {{view::Locale("de"), view::Locale("hu")}, "Bejelentkezés"},
      {{view::Locale("de")}, "Sign in"},
      {{}, "Sign in"},
  };
  for (const auto& c : cases) {
    // The empty list needs its own label, since front() on it is undefined.
    EXPECT_EQ(loadAppLocalizations(std::nullopt, c.desktop)->signIn(), c.signIn)
        << (c.desktop.empty() ? "none" : c.desktop.front().toString());
  }
  // Unsupported German is stored and Hungarian is on the desktop, yet the result is English: the
  // desktop's list is not consulted once a language is stored.
  EXPECT_EQ(loadAppLocalizations(view::Locale("de"), std::vector{view::Locale("hu")})->signIn(),
            "Sign in")
      << "a stored language is resolved on its own";
}

}  // namespace
}  // namespace pellora
