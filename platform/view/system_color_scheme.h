#pragma once

#include "async/date_time.h"
#include "async/gobject_ptr.h"
#include "async/one_shot.h"
#include "async/stream.h"
#include "async/task.h"

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::view {

// What the freedesktop Settings portal says in org.freedesktop.appearance "color-scheme".
enum class PortalColorScheme { noPreference, dark, light };

// Decodes the portal's value: a uint32, 1 dark, 2 light, 0 no preference. Older portals wrap it
// in one more variant. Any other number or type is no preference.
PortalColorScheme portalColorSchemeFromValue(GVariant* value);

// Whether a GTK theme name names a dark variant ("Adwaita-dark", or "Adwaita:dark" as GTK_THEME
// writes it).
bool isDarkThemeName(std::string_view themeName);

// GTK's own answer: dark when the application prefers the dark variant or the theme in use is a
// dark one. None when GTK has no settings (no display open).
std::optional<bool> gtkPrefersDark();

// The order of the answers: the portal when it states a scheme, else GTK, else light.
bool desktopIsDark(PortalColorScheme portal, std::optional<bool> gtkDark);

struct SystemColorSchemeOptions {
  // The portal's well-known bus name (tests use a fake portal under a name of their own).
  std::string portalBusName = "org.freedesktop.portal.Desktop";
  // GTK's answer, asked again on every change of the portal's or GTK's settings.
  std::function<std::optional<bool>()> gtkPrefersDark = view::gtkPrefersDark;
  // How long `start` waits for the portal; a portal that answers later is still followed.
  async::Duration startLimit = std::chrono::milliseconds(300);
};

// "Is the desktop dark", for the theme mode that follows the desktop. It reads the Settings
// portal's color-scheme over the session bus, follows its SettingChanged signal and the
// portal's coming and going, and follows GTK's settings for the fallback.
class SystemColorScheme : public std::enable_shared_from_this<SystemColorScheme> {
 public:
  static std::shared_ptr<SystemColorScheme> create(SystemColorSchemeOptions options = {});
  SystemColorScheme(const SystemColorScheme&) = delete;
  SystemColorScheme& operator=(const SystemColorScheme&) = delete;
  ~SystemColorScheme();

  // Starts following (once; later calls only wait); completes at the portal's first answer, at
  // once when the bus has no portal, and at the latest after `startLimit`. Until then, and
  // without a portal, GTK answers.
  async::Task<void> start();

  bool isDark() const { return dark_; }
  // Every change of isDark(), at the moment it happens.
  async::Stream<bool> changes() const { return changes_.stream(); }

 private:
  explicit SystemColorScheme(SystemColorSchemeOptions options);

  static async::Task<void> joinSessionBus(std::weak_ptr<SystemColorScheme> weak);
  static async::Task<void> readPortal(std::weak_ptr<SystemColorScheme> weak,
                                      async::GObjectPtr<GDBusConnection> connection,
                                      std::string busName, unsigned serial);
  void follow(async::GObjectPtr<GDBusConnection> connection);
  void followGtk();
  void onPortalAppeared();
  void onPortalVanished();
  void onSettingChanged(GVariant* parameters);
  void takePortalAnswer(PortalColorScheme answer);
  void update();
  // The start is over: the first answer is in, or the limit has passed.
  void settle();

  SystemColorSchemeOptions options_;
  bool dark_ = false;
  PortalColorScheme portal_ = PortalColorScheme::noPreference;
  // Counts the portal's answers asked for or received: only the latest may apply.
  unsigned portalSerial_ = 0;
  bool started_ = false;
  async::OneShot<> settled_;
  async::StreamController<bool> changes_;

  async::GObjectPtr<GDBusConnection> connection_;
  guint signalSubscription_ = 0;
  guint nameWatch_ = 0;
  async::GObjectPtr<GObject> gtkSettings_;
  std::vector<gulong> gtkHandlers_;
};

}  // namespace pellora::view
