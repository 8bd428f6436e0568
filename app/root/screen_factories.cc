/*
 * The keys must equal the names in the router's matchedRoutes(), since RoutedPages looks screens
 * up by them and throws without one.
 */
#include "root/screen_factories.h"

#include "features/auth/presentation/login_screen.h"
#include "features/queue_display/presentation/queue_display_screen.h"
#include "features/settings/presentation/settings_screen.h"

namespace pellora {

ScreenFactories appScreenFactories() {
  return {
      {"login", LoginScreen::create},
      {"home", QueueDisplayScreen::create},
      {"settings", SettingsScreen::create},
  };
}

}  // namespace pellora
