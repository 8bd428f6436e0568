/*
 * Keeps one flag, whether the desktop is dark, up to date from two sources: the Settings portal on
 * the session bus and GTK's settings. start() connects the GTK handlers first, then joins the bus
 * in a task of its own; once connected, a signal subscription and a name watch bring in the
 * portal's answers. These and GTK's notifications meet in update(), which works the flag out again
 * and reports it only when it differs. Reads and signals can overtake each other, so portalSerial_
 * tells which answer is current. The GLib callbacks and the background tasks hold the object
 * weakly.
 */
#include "view/system_color_scheme.h"

#include "async/alive.h"
#include "async/clock.h"
#include "async/gio_call.h"
#include "async/glib_error.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace pellora::view {
namespace {

constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
// GLib gets this and the key through data(), which works because a view of a whole literal is
// followed by its terminating null; a view of part of a string would not do.
constexpr std::string_view appearanceNamespace = "org.freedesktop.appearance";
constexpr std::string_view colorSchemeKey = "color-scheme";
// A portal that hangs must not hold a read forever; `startLimit` keeps start-up short anyway.
constexpr int callTimeoutMs = 5000;

// Gives back one reference, so a VariantPtr must be built from a reference that is owned; a
// borrowed value needs g_variant_ref first.
struct VariantUnref {
  void operator()(GVariant* value) const noexcept {
    if (value) g_variant_unref(value);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

using Weak = std::weak_ptr<SystemColorScheme>;

// User data of GLib callbacks: a weak handle, freed by GLib when the callback is removed.
gpointer weakHandle(const Weak& weak) {
  // Each registration needs a handle of its own, because each frees its handle when it is removed.
  return new Weak(weak);
}
void freeWeakHandle(gpointer data) {
  delete static_cast<Weak*>(data);
}
std::shared_ptr<SystemColorScheme> lockHandle(gpointer data) {
  return static_cast<Weak*>(data)->lock();
}

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  // Must come first: with a shorter text, the start position computed below would lie before its
  // beginning.
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                    [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
}

async::Task<async::GObjectPtr<GDBusConnection>> sessionBus() {
  auto call = async::gioCall(
      nullptr,
      [](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        g_bus_get(G_BUS_TYPE_SESSION, cancellable, callback, data);
      },
      [](GObject*, GAsyncResult* result, GError** error) {
        return async::adopt(g_bus_get_finish(result, error));
      });
  auto connection = co_await call;
  co_return connection;
}

// The arguments are taken by value so that the coroutine's frame owns them during the wait; the
// lambda below refers to them there.
async::Task<VariantPtr> callSettings(async::GObjectPtr<GDBusConnection> connection,
                                     std::string busName, std::string method) {
  auto call = async::gioCall(
      nullptr,
      [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        // The call consumes the floating request variant. A reply of another type than "(v)"
        // arrives as an error, so decodeReply can rely on child 0.
        g_dbus_connection_call(
            connection.get(), busName.c_str(), portalPath, settingsInterface, method.c_str(),
            g_variant_new("(ss)", appearanceNamespace.data(), colorSchemeKey.data()),
            G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, cancellable, callback,
            data);
      },
      [](GObject* source, GAsyncResult* result, GError** error) {
        return VariantPtr(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error));
      });
  auto reply = co_await call;
  co_return reply;
}

PortalColorScheme decodeReply(GVariant* reply) {
  const VariantPtr value(g_variant_get_child_value(reply, 0));
  return portalColorSchemeFromValue(value.get());
}

// Throws when the portal has no such setting or cannot be asked.
async::Task<PortalColorScheme> askPortal(async::GObjectPtr<GDBusConnection> connection,
                                         std::string busName) {
  try {
    // Passes a second reference, since the fallback below still needs the connection.
    const auto reply = co_await callSettings(async::retain(connection.get()), busName, "ReadOne");
    co_return decodeReply(reply.get());
  } catch (const async::GlibError& e) {
    // Only a missing method leads on to Read; a timeout, for instance, is rethrown instead of
    // costing a second wait. The second call stands after the handler because co_await is not
    // allowed inside one.
    if (e.domain != G_DBUS_ERROR || e.code != G_DBUS_ERROR_UNKNOWN_METHOD) throw;
  }
  // Portals before version 2 of the interface have only Read.
  const auto reply = co_await callSettings(std::move(connection), busName, "Read");
  co_return decodeReply(reply.get());
}

}  // namespace

PortalColorScheme portalColorSchemeFromValue(GVariant* value) {
  if (!value) return PortalColorScheme::noPreference;
  VariantPtr current(g_variant_ref(value));
  // Peels off however many variants there are: <<uint32 1>> takes two rounds and then decodes as
  // dark. Each round gets a new reference to the inner value before reset drops the outer one.
  while (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT)) {
    current.reset(g_variant_get_variant(current.get()));
  }
  if (!g_variant_is_of_type(current.get(), G_VARIANT_TYPE_UINT32)) {
    return PortalColorScheme::noPreference;
  }
  switch (g_variant_get_uint32(current.get())) {
    case 1:
      return PortalColorScheme::dark;
    case 2:
      return PortalColorScheme::light;
    default:
      return PortalColorScheme::noPreference;
  }
}

bool isDarkThemeName(std::string_view themeName) {
  return endsWithIgnoringCase(themeName, "-dark") || endsWithIgnoringCase(themeName, ":dark");
}

std::optional<bool> gtkPrefersDark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return std::nullopt;
  gboolean preferDark = FALSE;
  gchar* themeName = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name",
               &themeName, nullptr);
  // g_object_get returns a copy of the name. themeInUse may point into it, so the owner has to
  // live until the return.
  const async::GCharPtr ownedName(themeName);
  // GTK_THEME replaces the theme of the settings.
  const char* themeInUse = g_getenv("GTK_THEME");
  if (!themeInUse) themeInUse = themeName ? themeName : "";
  return preferDark || isDarkThemeName(themeInUse);
}

bool desktopIsDark(PortalColorScheme portal, std::optional<bool> gtkDark) {
  switch (portal) {
    case PortalColorScheme::dark:
      return true;
    case PortalColorScheme::light:
      return false;
    case PortalColorScheme::noPreference:
      break;
  }
  return gtkDark.value_or(false);
}

std::shared_ptr<SystemColorScheme> SystemColorScheme::create(SystemColorSchemeOptions options) {
  // std::make_shared cannot reach the private constructor. The object must be in a shared_ptr,
  // because start() and the callbacks use shared_from_this() and weak_from_this().
  return std::shared_ptr<SystemColorScheme>(new SystemColorScheme(std::move(options)));
}

// options_ is declared before dark_, so the function it holds is ready when called here. portal_
// comes later and is not initialised yet, hence the constant. isDark() thus has GTK's answer even
// before start().
SystemColorScheme::SystemColorScheme(SystemColorSchemeOptions options)
    : options_(std::move(options)),
      dark_(desktopIsDark(PortalColorScheme::noPreference, options_.gtkPrefersDark())) {}

SystemColorScheme::~SystemColorScheme() {
  // A zero id means follow() never ran, and then connection_ is null as well.
  if (signalSubscription_) {
    g_dbus_connection_signal_unsubscribe(connection_.get(), signalSubscription_);
  }
  if (nameWatch_) g_bus_unwatch_name(nameWatch_);
  for (const gulong handler : gtkHandlers_)
    g_signal_handler_disconnect(gtkSettings_.get(), handler);
}

async::Task<void> SystemColorScheme::start() {
  // Keeps the object alive through the wait: the timer's lambda and the code after co_await use a
  // bare this.
  const auto self = shared_from_this();
  if (!started_) {
    started_ = true;
    followGtk();
    // Gets a weak pointer, so a bus that is slow to connect does not keep the object alive.
    async::spawn(joinSessionBus(weak_from_this()));
  }
  if (settled_.isCompleted()) co_return;
  const auto limit = async::Timer::after(options_.startLimit, [this] { settle(); });
  co_await settled_.wait();
}

async::Task<void> SystemColorScheme::joinSessionBus(std::weak_ptr<SystemColorScheme> weak) {
  async::GObjectPtr<GDBusConnection> connection;
  try {
    auto bus = co_await sessionBus();
    connection = std::move(bus);
  } catch (const std::exception&) {
    // No session bus: GTK's answer is all there is.
  }
  const auto self = async::alive(weak);
  if (!self) co_return;
  if (!connection) {
    // Ends the wait in start() at once instead of letting it run to the limit.
    self->settle();
    co_return;
  }
  self->follow(std::move(connection));
}

void SystemColorScheme::follow(async::GObjectPtr<GDBusConnection> connection) {
  connection_ = std::move(connection);
  // Subscribed before the name watch, which triggers the first read, so a change made during that
  // read is not missed. The namespace is matched against the signal's first argument; the key is
  // left for onSettingChanged to check.
  signalSubscription_ = g_dbus_connection_signal_subscribe(
      connection_.get(), options_.portalBusName.c_str(), settingsInterface, "SettingChanged",
      portalPath, appearanceNamespace.data(), G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
         GVariant* parameters, gpointer data) {
        if (const auto self = lockHandle(data)) self->onSettingChanged(parameters);
      },
      weakHandle(weak_from_this()), freeWeakHandle);
  // Also starts the portal when the bus can; without one the first answer is "vanished".
  nameWatch_ = g_bus_watch_name_on_connection(
      connection_.get(), options_.portalBusName.c_str(), G_BUS_NAME_WATCHER_FLAGS_AUTO_START,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        if (const auto self = lockHandle(data)) self->onPortalAppeared();
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        if (const auto self = lockHandle(data)) self->onPortalVanished();
      },
      weakHandle(weak_from_this()), freeWeakHandle);
}

void SystemColorScheme::followGtk() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings || gtkSettings_) return;
  gtkSettings_ = async::retain(G_OBJECT(settings));
  for (const char* signal :
       {"notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name"}) {
    gtkHandlers_.push_back(g_signal_connect_data(
        settings, signal, G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
          if (const auto self = lockHandle(data)) self->update();
        }),
        weakHandle(weak_from_this()), [](gpointer data, GClosure*) { freeWeakHandle(data); },
        GConnectFlags{}));
  }
}

void SystemColorScheme::onPortalAppeared() {
  // The read carries the number it was started with, so raising the counter here also outdates any
  // earlier read.
  async::spawn(readPortal(weak_from_this(), async::retain(connection_.get()),
                          options_.portalBusName, ++portalSerial_));
}

void SystemColorScheme::onPortalVanished() {
  ++portalSerial_;  // a read still under way has lost its portal
  // Forgets the last scheme, so GTK decides again until the portal returns.
  takePortalAnswer(PortalColorScheme::noPreference);
}

async::Task<void> SystemColorScheme::readPortal(std::weak_ptr<SystemColorScheme> weak,
                                                async::GObjectPtr<GDBusConnection> connection,
                                                std::string busName, unsigned serial) {
  // A portal without this setting, or one that fails, states no preference.
  PortalColorScheme answer = PortalColorScheme::noPreference;
  try {
    const auto value = co_await askPortal(std::move(connection), std::move(busName));
    answer = value;
  } catch (const std::exception&) {
  }
  const auto self = async::alive(weak);
  // Example: a read starts with serial 1, the portal vanishes (2) and comes back (3). The late
  // answer to read 1 no longer matches and is dropped, while read 3 applies.
  if (!self || self->portalSerial_ != serial) co_return;
  self->takePortalAnswer(answer);
}

void SystemColorScheme::onSettingChanged(GVariant* parameters) {
  // g_variant_get needs a value that fits its format string, so the type is checked first.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* settingNamespace = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  // "&s" lends strings that live inside parameters, while "v" returns a new reference, which
  // ownedValue releases.
  g_variant_get(parameters, "(&s&sv)", &settingNamespace, &key, &value);
  const VariantPtr ownedValue(value);
  if (settingNamespace != appearanceNamespace || key != colorSchemeKey) return;
  ++portalSerial_;  // newer than any answer to a read still under way
  takePortalAnswer(portalColorSchemeFromValue(value));
}

void SystemColorScheme::takePortalAnswer(PortalColorScheme answer) {
  portal_ = answer;
  // Before settle(), so that whoever waits in start() finds isDark() already based on this answer.
  update();
  settle();
}

void SystemColorScheme::update() {
  const bool dark = desktopIsDark(portal_, options_.gtkPrefersDark());
  if (dark == dark_) return;
  // Stored before the event goes out, so a listener that calls isDark() sees the new value.
  dark_ = dark;
  changes_.add(dark);
}

void SystemColorScheme::settle() {
  // Several paths end here, among them the time limit and each later portal answer, but the
  // one-shot is completed only once.
  if (!settled_.isCompleted()) settled_.complete();
}

}  // namespace pellora::view
