/*
 * Runs a separate accessibility bus for tests, and a probe process whose output the tests read.
 * The bus object starts dbus-daemon, takes the address from its output, starts the registry on it
 * and puts the address into this process's environment. A probe gets the same address; a thread
 * collects its lines under a mutex while the test waits for them with runUntil. A process that
 * cannot be started leaves a null pointer behind and throws nothing.
 */
#include "accessibility_bus.h"

#include "virtual_clock.h"

#include <csignal>
#include <sstream>

namespace pellora::testing {
namespace {

constexpr char kBusConfiguration[] = "/usr/share/defaults/at-spi2/accessibility.conf";
constexpr char kRegistry[] = "/usr/libexec/at-spi2-registryd";

// Clears the caller's pointer, so a second call, or one for a process that never started, does
// nothing. The wait has no limit and relies on the process ending on SIGTERM.
void stop(GSubprocess*& process) {
  if (!process) return;
  g_subprocess_send_signal(process, SIGTERM);
  g_subprocess_wait(process, nullptr, nullptr);
  g_clear_object(&process);
}

// Whether the registry has taken its name on the bus within a few seconds.
bool registryAnswers(const std::string& address) {
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!connection) return false;
  bool owned = false;
  // At most 250 tries with 20 ms after each, so about 5 s besides the calls themselves. A call
  // that fails counts as a name not yet taken.
  for (int i = 0; i < 250 && !owned; ++i) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.a11y.atspi.Registry"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) {
      gboolean has = FALSE;
      g_variant_get(reply, "(b)", &has);
      g_variant_unref(reply);
      owned = has;
    }
    if (!owned) g_usleep(20000);
  }
  g_object_unref(connection);
  return owned;
}

}  // namespace

AccessibilityBus::AccessibilityBus() {
  const std::string listen = "--address=unix:path=" + directory_.path() + "/bus";
  // With --nofork the daemon stays our direct child, so stop() signals and waits for the right
  // process. --print-address=1 sends the address to the pipe read below.
  bus_ = g_subprocess_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                        G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                          nullptr, "dbus-daemon",
                          (std::string("--config-file=") + kBusConfiguration).c_str(),
                          listen.c_str(), "--nofork", "--print-address=1", nullptr);
  if (!bus_) return;
  // The daemon prints its address once it listens.
  GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(bus_));
  // Blocks until there is a line or the output ends, so a daemon that exits early gives null and
  // address_ stays empty.
  gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
  g_object_unref(out);
  if (!line) return;
  address_ = line;
  g_free(line);

  // Started here rather than by the bus: its own activation asks for a session manager.
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
      G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  g_subprocess_launcher_setenv(launcher, "AT_SPI_BUS_ADDRESS", address_.c_str(), TRUE);
  registry_ = g_subprocess_launcher_spawn(launcher, nullptr, kRegistry, nullptr);
  g_object_unref(launcher);

  // Also set for this process, so that what connects from here later uses this bus; NO_AT_BRIDGE
  // would keep GTK's accessibility bridge off.
  g_setenv("AT_SPI_BUS_ADDRESS", address_.c_str(), TRUE);
  g_unsetenv("NO_AT_BRIDGE");
  // A registry that does not answer in time is stopped, which leaves registry_ null just as a
  // failed spawn does.
  if (registry_ && !registryAnswers(address_)) stop(registry_);
}

AccessibilityBus::~AccessibilityBus() {
  // The registry is a client of the bus, so it ends before the daemon.
  stop(registry_);
  stop(bus_);
}

AtspiProbe::AtspiProbe(const std::string& executable, const AccessibilityBus& bus,
                       const std::vector<std::string>& arguments) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
      G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  g_subprocess_launcher_setenv(launcher, "AT_SPI_BUS_ADDRESS", bus.address().c_str(), TRUE);
  std::vector<const gchar*> argv{executable.c_str()};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  process_ = g_subprocess_launcher_spawnv(launcher, argv.data(), nullptr);
  g_object_unref(launcher);
  if (!process_) {
    // There is no reader thread to set this, and without it waitForExit() would use up its whole
    // limit.
    ended_ = true;
    return;
  }
  GInputStream* out = g_subprocess_get_stdout_pipe(process_);
  reader_ = std::thread([this, out] {
    GDataInputStream* lines = g_data_input_stream_new(out);
    // The pipe belongs to process_, so releasing this wrapper must not close it.
    g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(lines), FALSE);
    while (gchar* line = g_data_input_stream_read_line_utf8(lines, nullptr, nullptr, nullptr)) {
      // Locked only once a line has been read, so lines() is not held up while the probe is
      // silent.
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
      g_free(line);
    }
    g_object_unref(lines);
    std::lock_guard lock(mutex_);
    ended_ = true;
  });
}

// The kill comes first because it closes the probe's output, which ends the reader's blocking
// read; otherwise the join could hang. The process is released last, as the thread reads from a
// pipe it owns.
AtspiProbe::~AtspiProbe() {
  if (process_) {
    g_subprocess_force_exit(process_);
    g_subprocess_wait(process_, nullptr, nullptr);
  }
  if (reader_.joinable()) reader_.join();
  g_clear_object(&process_);
}

std::vector<std::string> AtspiProbe::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

// Each check goes through the lines from the first one, so a line that arrived before the call
// matches too.
bool AtspiProbe::waitForLine(const std::function<bool(const std::string&)>& match,
                             std::chrono::milliseconds limit) {
  return runUntil(
      [&] {
        for (const std::string& line : lines()) {
          if (match(line)) return true;
        }
        return false;
      },
      limit);
}

// For a probe that started, this waits for the end of its output, by which time its last line has
// been stored.
bool AtspiProbe::waitForExit(std::chrono::milliseconds limit) {
  return runUntil(
      [this] {
        std::lock_guard lock(mutex_);
        return ended_;
      },
      limit);
}

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, '\t')) fields.push_back(field);
  // getline gives nothing after a final tab: "a", tab, "b", tab yields two fields, and the empty
  // third is added here. An empty line has no fields.
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

}  // namespace pellora::testing
