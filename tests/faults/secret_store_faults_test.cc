// The sign-in side over a desktop secret store that fails: a session bus with no secret service on
// it, and a keyring whose collection is locked (no prompt can be shown: the bus has no display).
// Every operation must end, with an error or with nothing; the device shows the sign-in screen,
// tokens it cannot store are reported as an unknown error, and nothing stored is lost: once the
// keyring is unlocked again, the session it held is back.
//
// Each test starts a D-Bus session bus of its own (and, for the locked keyring, a gnome-keyring
// daemon in a throwaway home), so the throwaway keyring of the test run is never touched. A
// process keeps the first session bus it meets, so the program's side runs in secret_store_probe,
// a new process for every look, with the bus's address in its environment.
#include "file_fixtures.h"
#include "virtual_clock.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace pellora {
namespace {

using namespace std::chrono_literals;
using pellora::testing::runUntil;
using pellora::testing::TemporaryDirectory;
using Lines = std::vector<std::string>;

constexpr const char* kPassword = "fault-test-keyring";
constexpr auto kProbeLimit = 30s;

// A session bus that can start nothing by itself: no service files, so no secret service.
constexpr const char* kBareBusConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

std::optional<std::string> missingProgram() {
  for (const char* program : {"dbus-daemon", "gnome-keyring-daemon"}) {
    gchar* path = g_find_program_in_path(program);
    const bool found = path != nullptr;
    g_free(path);
    if (!found)
      return std::string(program) + " is not installed (apt-get install dbus-daemon gnome-keyring)";
  }
  return std::nullopt;
}

// Ends a child this test started, by its id, and reaps it.
void stop(GPid& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i) g_usleep(10'000);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  g_spawn_close_pid(pid);
  pid = 0;
}

// A throwaway home with a session bus of its own and, on demand, a gnome-keyring daemon whose
// "login" collection is the default one.
class PrivateSession {
 public:
  // `bare`: a bus that activates nothing; otherwise the system's session bus configuration.
  explicit PrivateSession(bool bare) {
    for (const char* dir : {"home", "run"}) g_mkdir(home_.path(dir).c_str(), 0700);
    address_ = "unix:path=" + home_.path("run/bus");
    environment_ = g_get_environ();
    for (const auto& [name, value] :
         {std::pair<const char*, std::string>{"HOME", home_.path("home")},
          {"XDG_DATA_HOME", home_.path("home/.local/share")},
          {"XDG_CONFIG_HOME", home_.path("home/.config")},
          {"XDG_CACHE_HOME", home_.path("home/.cache")},
          {"XDG_RUNTIME_DIR", home_.path("run")},
          {"DBUS_SESSION_BUS_ADDRESS", address_}}) {
      environment_ = g_environ_setenv(environment_, name, value.c_str(), TRUE);
    }
    // No display: a prompt nobody could answer is never shown.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_STARTER_ADDRESS"}) {
      environment_ = g_environ_unsetenv(environment_, name);
    }

    suppressDismissedPromptLeak();

    std::string config = "--session";
    if (bare) {
      pellora::testing::writeFile(home_.path("bus.conf"), kBareBusConfig);
      config = "--config-file=" + home_.path("bus.conf");
    }
    bus_ = spawn({"dbus-daemon", "--nofork", config, "--address=" + address_}, nullptr);
    connection_ = connectWhenListening();
  }

  ~PrivateSession() {
    if (connection_) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    stop(keyring_);
    stop(bus_);
    g_strfreev(environment_);
  }

  bool ready() const { return connection_ != nullptr; }

  // Starts the keyring daemon, which creates (or opens) "login" with the password, unlocks it and
  // makes it the default collection.
  ::testing::AssertionResult startKeyring() {
    int input = -1;
    keyring_ =
        spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, &input);
    if (keyring_ <= 0) return ::testing::AssertionFailure() << "gnome-keyring-daemon did not start";
    const std::string password = kPassword;
    const bool written =
        write(input, password.data(), password.size()) == static_cast<ssize_t>(password.size());
    close(input);
    if (!written) return ::testing::AssertionFailure() << "no password for the keyring";
    // Nothing may call the secret service before the daemon owns its name: the bus would start
    // a second daemon, without the unlocked collection.
    if (!runUntil([this] { return ownsSecretService() && !collection().empty() && !isLocked(); },
                  10s)) {
      return ::testing::AssertionFailure() << "the keyring's default collection is not open";
    }
    return ::testing::AssertionSuccess();
  }
  // Locks the default collection through the Secret Service.
  ::testing::AssertionResult lock() {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.freedesktop.Secret.Service", "Lock",
        g_variant_new("(@ao)", g_variant_new_objv(collectionPaths().data(), 1)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
      const std::string message = error->message;
      g_error_free(error);
      return ::testing::AssertionFailure() << "Lock failed: " << message;
    }
    g_variant_unref(reply);
    if (!isLocked()) return ::testing::AssertionFailure() << "the collection is not locked";
    return ::testing::AssertionSuccess();
  }
  // The user unlocks it again: a new daemon opens the collection with the password, as at login.
  ::testing::AssertionResult unlockByRestart() {
    stop(keyring_);
    if (!runUntil([this] { return !ownsSecretService(); }, 5s)) {
      return ::testing::AssertionFailure() << "the old daemon kept its name";
    }
    return startKeyring();
  }

  // Runs the probe with `steps` on this bus; its lines, and "hung" when it had to be killed.
  Lines probe(const std::vector<std::string>& steps) {
    std::vector<std::string> argv{PELLORA_SECRET_STORE_PROBE};
    argv.insert(argv.end(), steps.begin(), steps.end());
    int output = -1;
    int errors = -1;
    GPid pid = spawnWithOutput(argv, &output, &errors);
    if (pid <= 0) return {"did not start"};
    std::optional<gint> status;
    g_child_watch_add(
        pid,
        [](GPid, gint waitStatus, gpointer result) {
          *static_cast<std::optional<gint>*>(result) = waitStatus;
        },
        &status);
    const auto exited = [&] { return status.has_value(); };
    const bool ended = runUntil(exited, kProbeLimit);
    if (!ended) {
      kill(pid, SIGKILL);
      runUntil(exited, 5s);
    }
    const std::string text = drain(output);
    const std::string diagnostics = drain(errors);
    g_spawn_close_pid(pid);
    Lines lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    if (!ended) {
      lines.push_back("hung");
    } else if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
      lines.push_back("ended with wait status " + std::to_string(*status) + ":\n" + diagnostics);
    }
    return lines;
  }

 private:
  GPid spawn(const std::vector<std::string>& argv, int* input) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    GPid pid = 0;
    GError* error = nullptr;
    const auto flags =
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                 G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    if (!g_spawn_async_with_pipes(nullptr, args.data(), environment_, flags, nullptr, nullptr, &pid,
                                  input, nullptr, nullptr, &error)) {
      ADD_FAILURE() << argv[0] << ": " << error->message;
      g_error_free(error);
      return 0;
    }
    return pid;
  }
  GPid spawnWithOutput(const std::vector<std::string>& argv, int* output, int* errors) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    GPid pid = 0;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, args.data(), environment_, G_SPAWN_DO_NOT_REAP_CHILD,
                                  nullptr, nullptr, &pid, nullptr, output, errors, &error)) {
      ADD_FAILURE() << argv[0] << ": " << error->message;
      g_error_free(error);
      return 0;
    }
    return pid;
  }
  static std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(fd);
    return text;
  }

  // libsecret 0.20 keeps the result of every unlock prompt that ends dismissed, as it does with a
  // locked keyring and no display. GDBus's reader thread made that value, so LeakSanitizer sees
  // no libsecret frame to match: the processes started here get a suppression of their own for
  // it, on top of the run's.
  void suppressDismissedPromptLeak() {
    std::string options = g_environ_getenv(environment_, "LSAN_OPTIONS")
                              ? g_environ_getenv(environment_, "LSAN_OPTIONS")
                              : "";
    std::string suppressions = "leak:g_dbus_message_new_from_blob\n";
    const std::string key = "suppressions=";
    if (const auto at = options.find(key); at != std::string::npos) {
      const auto end = options.find(':', at);
      const std::string file = options.substr(at + key.size(), end - at - key.size());
      suppressions = pellora::testing::readFile(file).value_or("") + "\n" + suppressions;
      options.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
    }
    const std::string file = home_.path("lsan.supp");
    pellora::testing::writeFile(file, suppressions);
    options = key + file + (options.empty() ? "" : ":" + options);
    environment_ = g_environ_setenv(environment_, "LSAN_OPTIONS", options.c_str(), TRUE);
  }

  GDBusConnection* connectWhenListening() {
    GDBusConnection* connection = nullptr;
    runUntil(
        [&] {
          connection = g_dbus_connection_new_for_address_sync(
              address_.c_str(),
              static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
              nullptr, nullptr, nullptr);
          return connection != nullptr;
        },
        10s);
    return connection;
  }

  GVariant* call(const char* destination, const char* path, const char* interface,
                 const char* method, GVariant* parameters) {
    return g_dbus_connection_call_sync(connection_, destination, path, interface, method,
                                       parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000,
                                       nullptr, nullptr);
  }
  bool ownsSecretService() {
    GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"));
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
  }
  // The default collection's object path; empty while there is none.
  std::string collection() {
    GVariant* reply =
        call("org.freedesktop.secrets", "/org/freedesktop/secrets",
             "org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"));
    if (!reply) return {};
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    std::string collection = path && std::string(path) != "/" ? path : "";
    g_variant_unref(reply);
    return collection;
  }
  std::vector<const gchar*> collectionPaths() {
    collectionPath_ = collection();
    return {collectionPath_.c_str()};
  }
  bool isLocked() {
    GVariant* reply =
        call("org.freedesktop.secrets", collection().c_str(), "org.freedesktop.DBus.Properties",
             "Get", g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"));
    if (!reply) return false;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool locked = g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return locked;
  }

  TemporaryDirectory home_;
  std::string address_;
  gchar** environment_ = nullptr;
  GPid bus_ = 0;
  GPid keyring_ = 0;
  GDBusConnection* connection_ = nullptr;
  std::string collectionPath_;
};

const std::vector<std::string> kSteps{"restore", "write",   "read",    "remove",
                                      "delete",  "sign-in", "sign-out"};
constexpr const char* kSignedOut = "AuthState.unauthenticated() on /login";
constexpr const char* kSignedIn = "AuthState.authenticated(tokens: AuthTokens(...)) on /home";
constexpr const char* kNotStored =
    "AuthState.error(failure: UnknownFailure) on /login, showing \"An unknown error occurred.\"";

TEST(SecretStoreFaultsTest, WithoutASecretServiceEveryOperationFailsAndTheDeviceShowsSignIn) {
  if (const auto missing = missingProgram()) GTEST_SKIP() << *missing;
  PrivateSession session(/*bare=*/true);
  ASSERT_TRUE(session.ready()) << "no private bus";
  EXPECT_EQ(session.probe(kSteps), (Lines{
                                       std::string("restore: ") + kSignedOut,
                                       "write: error",
                                       "read: error",
                                       "remove: error",
                                       "delete: error",
                                       std::string("sign-in: ") + kNotStored,
                                       std::string("sign-out: ") + kSignedOut,
                                   }));
}

TEST(SecretStoreFaultsTest, ALockedKeyringRefusesChangesWithoutHangingAndKeepsTheSession) {
  if (const auto missing = missingProgram()) GTEST_SKIP() << *missing;
  PrivateSession session(/*bare=*/false);
  ASSERT_TRUE(session.ready()) << "no private bus";
  ASSERT_TRUE(session.startKeyring());
  ASSERT_EQ(session.probe({"seed", "restore"}),
            (Lines{"seed: ok", std::string("restore: ") + kSignedIn}));

  ASSERT_TRUE(session.lock());
  // Nothing can be read: no session, so the sign-in screen. Nothing can be written or deleted, and
  // each of those says so, the new tokens of a sign-in included; no step waits for ever.
  EXPECT_EQ(session.probe(kSteps), (Lines{
                                       std::string("restore: ") + kSignedOut,
                                       "write: error",
                                       "read: none",
                                       "remove: ok",  // there is no such entry
                                       "delete: error",
                                       std::string("sign-in: ") + kNotStored,
                                       std::string("sign-out: ") + kSignedOut,
                                   }));

  // Unlocked again: the session stored before is whole, and a sign-out now deletes it.
  ASSERT_TRUE(session.unlockByRestart());
  EXPECT_EQ(session.probe({"restore", "abandon", "sign-out", "restore"}),
            (Lines{std::string("restore: ") + kSignedIn, "abandon: first",
                   std::string("sign-out: ") + kSignedOut, std::string("restore: ") + kSignedOut}));
}

}  // namespace
}  // namespace pellora
