// Not a test: the program's sign-in side over the desktop secret store of whatever session bus
// DBUS_SESSION_BUS_ADDRESS names, run as a process of its own by secret_store_faults_test (a
// process holds on to the first session bus it meets, so each bus needs a new process). The
// token store is the production one; only the identity provider is an in-process server.
//
//   secret_store_probe STEP...
//
// Steps, each printing one line "STEP: OUTCOME":
//   seed      stores a session valid for an hour; "ok" or "error"
//   restore   the start's restore; the published state and the route
//   write     writes an entry of its own; "ok" or "error"
//   read      reads that entry; its text, "none" or "error"
//   remove    removes that entry; "ok" or "error"
//   abandon   writes the entry twice, dropping the second write before it ran; the text read
//   delete    deletes every stored entry, as a sign-out does; "ok" or "error"
//   sign-in   a whole sign-in, approved at once; the published state and the screen's message
//   sign-out  the board's sign-out; the published state and the route
#include "core/router/app_router_provider.h"
#include "core/storage/secure_storage_service_provider.h"
#include "features/auth/data/auth_remote_data_source.h"
#include "features/auth/data/auth_remote_data_source_provider.h"
#include "features/auth/presentation/auth_failure_message.h"
#include "features/auth/presentation/auth_notifier.h"
#include "http/http_client.h"
#include "http_test_server.h"
#include "l10n/app_localizations.h"
#include "providers/providers.h"
#include "run_task.h"
#include "secret_store/desktop_secret_store.h"
#include "view/locale.h"
#include "virtual_clock.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace pellora {
namespace {

using namespace std::chrono_literals;
using pellora::testing::Reply;
using pellora::testing::runUntil;

constexpr const char* kDevicePath = "/device";
constexpr const char* kTokenPath = "/token";
constexpr const char* kOwnKey = "fault_probe_entry";

// Far beyond what any step needs: a step that hangs is for the test to find and end.
constexpr auto kLimit = std::chrono::minutes(5);

template <class T>
T finish(async::Task<T> task) {
  return pellora::testing::runTask(std::move(task), kLimit);
}

void say(const std::string& step, const std::string& outcome) {
  std::printf("%s: %s\n", step.c_str(), outcome.c_str());
  std::fflush(stdout);
}

class Probe {
 public:
  Probe() {
    idp_.script(kDevicePath,
                {Reply::json(200, R"({"device_code":"secret-device","user_code":"WDJB-MJHT",)"
                                  R"("verification_uri":"https://id.example/device",)"
                                  R"("expires_in":600,"interval":1})")});
    idp_.script(kTokenPath,
                {Reply::json(200, R"({"access_token":"secret-access-probe",)"
                                  R"("refresh_token":"secret-refresh-probe","expires_in":3600})")});
    container_ = std::make_unique<providers::ProviderContainer>(
        std::vector<providers::Override>{authRemoteDataSourceProvider.overrideWithValue(
            std::make_shared<AuthRemoteDataSource>(std::make_shared<http::HttpClient>(30s, 30s),
                                                   idp_.url(kDevicePath), idp_.url(kTokenPath)))});
    router_ = container_->read(appRouterProvider);
  }

  void run(const std::string& step) {
    const auto storage = container_->read(secureStorageServiceProvider);
    if (step == "seed") {
      say(step, outcomeOf([&] {
            finish(storage->writeAccessToken("secret-access-seeded"));
            finish(storage->writeRefreshToken("secret-refresh-seeded"));
            finish(storage->writeExpiry(clock_.now() + 1h));
            finish(storage->writeIdToken(std::nullopt));
          }));
    } else if (step == "restore") {
      finish(container_->notifier(authProvider)->initialize());
      say(step, state() + " on " + router_->location());
    } else if (step == "write") {
      say(step, outcomeOf([&] { finish(store()->write(kOwnKey, "probe-text")); }));
    } else if (step == "read") {
      std::string text = "error";
      try {
        text = finish(store()->read(kOwnKey)).value_or("none");
      } catch (const std::exception&) {
      }
      say(step, text);
    } else if (step == "remove") {
      say(step, outcomeOf([&] { finish(store()->remove(kOwnKey)); }));
    } else if (step == "abandon") {
      // The store runs one operation at a time: one dropped while it waits for its turn must
      // neither run nor hold up the ones after it.
      auto first = store()->write(kOwnKey, "first");
      first.start();
      {
        auto second = store()->write(kOwnKey, "second");
        second.start();
      }
      std::string text = "error";
      try {
        runUntil([&] { return first.done(); }, kLimit);
        first.result();
        text = finish(store()->read(kOwnKey)).value_or("none");
      } catch (const std::exception&) {
      }
      say(step, text);
    } else if (step == "delete") {
      say(step, outcomeOf([&] { finish(storage->deleteAll()); }));
    } else if (step == "sign-in") {
      signIn();
    } else if (step == "sign-out") {
      finish(container_->notifier(authProvider)->logout());
      say(step, state() + " on " + router_->location());
    } else {
      say(step, "unknown step");
    }
  }

 private:
  std::shared_ptr<secret_store::SecretStore> store() { return secret_store::desktopSecretStore(); }

  template <class Work>
  static std::string outcomeOf(Work work) {
    try {
      work();
      return "ok";
    } catch (const std::exception&) {
      return "error";
    }
  }

  std::string state() { return container_->read(authProvider).toString(); }

  void signIn() {
    const auto notifier = container_->notifier(authProvider);
    async::spawn(notifier->startLogin());
    const auto current = [&] { return container_->read(authProvider); };
    if (!runUntil([&] { return current().is<AuthAwaitingActivation>(); }, kLimit)) {
      say("sign-in", "no code: " + state());
      return;
    }
    clock_.advance(1s);
    runUntil([&] { return !current().is<AuthAwaitingActivation>(); }, kLimit);
    const AuthState result = current();
    std::string line = result.toString() + " on " + router_->location();
    if (result.is<AuthError>()) {
      line += ", showing \"" + messageFor(*result.as<AuthError>().failure, *english_) + "\"";
    }
    say("sign-in", line);
  }

  pellora::testing::VirtualClock clock_;
  pellora::testing::HttpTestServer idp_;
  std::unique_ptr<providers::ProviderContainer> container_;
  std::shared_ptr<Router> router_;
  std::shared_ptr<const AppLocalizations> english_ = lookupAppLocalizations(view::Locale("en"));
};

}  // namespace
}  // namespace pellora

int main(int argc, char** argv) {
  pellora::Probe probe;
  for (int i = 1; i < argc; ++i) probe.run(argv[i]);
  return 0;
}
