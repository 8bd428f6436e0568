/*
 * Builds everything the sign-in screen needs around an in-process HTTP server, so tests exercise
 * real requests, parsing and state changes without a network. A test scripts the device endpoint,
 * creates the screen from context(), and then follows progress through state(), deviceRequests()
 * and currentBody(). The container, the repository and the server are shared by all of these, so a
 * state read here is the one the screen is driving.
 */
#pragma once

#include "core/router/app_routes.h"
#include "core/router/router.h"
#include "core/screen_context.h"
#include "core/storage/secure_storage_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/current_theme.h"
#include "core/theme/theme_style_provider.h"
#include "features/auth/data/auth_remote_data_source.h"
#include "features/auth/data/auth_repository_impl.h"
#include "features/auth/data/auth_repository_provider.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/auth/presentation/login_screen.h"
#include "http/http_client.h"
#include "http_test_server.h"
#include "l10n/app_localizations.h"
#include "providers/providers.h"
#include "secret_store/in_memory_secret_store.h"
#include "view/cross_fade_switcher.h"
#include "view/locale.h"
#include "widget_queries.h"

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace pellora::testing {

// The sign-in screen's world: the real controller over the real repository, whose identity
// provider is an in-process server and whose secret store lives in memory.
struct LoginWorld {
  static constexpr const char* devicePath =
      "/realms/restaurant/protocol/openid-connect/auth/device";
  static constexpr const char* tokenPath = "/realms/restaurant/protocol/openid-connect/token";
  static constexpr const char* userCode = "WDJB-MJHT";

  explicit LoginWorld(const char* language = "en", Theme theme = AppTheme::light(AppPalette::blue))
      : localizations(lookupAppLocalizations(view::Locale(language))),
        theme(std::make_shared<CurrentTheme>(std::move(theme))) {
    // By default a poll is told that approval is still pending, so a sign-in that has its code
    // keeps waiting. The device endpoint gets no reply here; a test scripts it before showing the
    // screen.
    server.script(tokenPath, {Reply::json(400, R"({"error":"authorization_pending"})")});
  }

  // Derived from the running server's own URL, so the reply and the assertions agree on the
  // address.
  std::string verificationUri() const { return server.url("/device"); }
  std::string verificationUriComplete() const {
    return server.url("/device") + "?user_code=" + userCode;
  }

  // The device endpoint's reply for a code valid for `expiresIn` seconds. A long poll interval
  // keeps the controller from polling while a test moves the clock.
  std::string deviceReply(long expiresIn, bool withCompleteAddress = true,
                          long interval = 5000) const {
    // Joined by hand without escaping, which works because neither the user code nor the addresses
    // contain a quote or a backslash.
    std::string json = R"({"device_code":"secret-device-code","user_code":")" +
                       std::string(userCode) + R"(","verification_uri":")" + verificationUri() +
                       "\"";
    // Without a complete address the field is left out altogether, not sent empty or null.
    // deviceReply(65, false) thus ends with the plain address, "expires_in":65 and
    // "interval":5000.
    if (withCompleteAddress) {
      json += R"(,"verification_uri_complete":")" + verificationUriComplete() + "\"";
    }
    json += ",\"expires_in\":" + std::to_string(expiresIn) +
            ",\"interval\":" + std::to_string(interval) + "}";
    return json;
  }

  std::size_t deviceRequests() const {
    std::size_t count = 0;
    // The comparison adds 1 or 0. Polls go to the token path and are not counted, so the total is
    // the number of codes asked for.
    for (const auto& request : server.requests()) count += request.path == devicePath;
    return count;
  }

  ScreenContext context() const { return {container, router, localizations, theme}; }
  AuthState state() const { return container->read(authProvider); }

  // Must stay ahead of the repository, whose initializer asks the server for its URLs, just as the
  // repository must precede the container that is given it. Members are destroyed in reverse, so
  // the server goes last.
  HttpTestServer server;
  std::shared_ptr<AuthRepositoryImpl> repository = std::make_shared<AuthRepositoryImpl>(
      std::make_shared<AuthRemoteDataSource>(
          std::make_shared<http::HttpClient>(std::chrono::seconds(30), std::chrono::seconds(30)),
          server.url(devicePath), server.url(tokenPath)),
      std::make_shared<SecureStorageService>(
          std::make_shared<secret_store::InMemorySecretStore>()));
  // The override makes whatever reads the repository provider from this container, the controller
  // included, use the repository above.
  std::shared_ptr<providers::ProviderContainer> container =
      std::make_shared<providers::ProviderContainer>(
          std::vector<providers::Override>{authRepositoryProvider.overrideWithValue(repository)});
  std::shared_ptr<Router> router =
      std::make_shared<Router>(AppRoutes::table(), std::string(AppRoutes::login), nullptr);
  std::shared_ptr<const AppLocalizations> localizations;
  std::shared_ptr<CurrentTheme> theme;
};

// The name of the body the screen shows now: "loading", "device-code-card" or "error".
inline std::string currentBody(GtkWidget* screen) {
  // There may be no current body, and GTK cannot name a null widget. The placeholder matches no
  // real body, so a loop waiting for one simply keeps waiting.
  GtkWidget* current = view::CrossFadeSwitcher::current(findByName(screen, "login-body"));
  return current ? gtk_widget_get_name(current) : "<none>";
}

}  // namespace pellora::testing
