/*
 * Pins the exact user-facing text that messageFor gives for each listed authentication failure, by
 * running one table of failures through both the English and the Hungarian localizations.
 */
#include "features/auth/presentation/auth_failure_message.h"

#include "features/auth/domain/auth_failure.h"
#include "l10n/app_localizations.h"
#include "view/locale.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pellora {
namespace {

struct Expected {
  std::shared_ptr<const AuthFailure> failure;
  const char* english;
  const char* hungarian;
};

TEST(MessageForTest, EveryFailureKindHasItsOwnTextInBothLanguages) {
  // Written by hand, so a new failure kind is covered only once it gets a row here. The texts are
  // repeated literally instead of being read from the localizations, which makes a changed
  // translation fail the test.
  const std::vector<Expected> table = {
      {NetworkFailure::make(), "Network error. Please check your internet connection.",
       "Hálózati hiba. Kérjük, ellenőrizze az internetkapcsolatot."},
      {DeviceCodeExpiredFailure::instance(), "The login code expired, please request a new one.",
       "A bejelentkezési kód lejárt, kérj újat."},
      {AccessDeniedFailure::instance(), "The sign-in request was denied.",
       "A bejelentkezést elutasították."},
      {TokenRefreshFailure::instance(), "Your session has expired. Please sign in again.",
       "A munkamenet lejárt. Kérjük, jelentkezzen be újra."},
      {StorageFailure::make(), "Failed to store the authentication data.",
       "Hiba a hitelesítési adatok tárolása során."},
      {UnknownFailure::make(), "An unknown error occurred.", "Ismeretlen hiba történt."},
  };
  const auto english = lookupAppLocalizations(view::Locale("en"));
  const auto hungarian = lookupAppLocalizations(view::Locale("hu"));
  for (const auto& row : table) {
    // All rows share these two assertions, so the failure is streamed into the message to tell
    // which row broke.
    EXPECT_EQ(messageFor(*row.failure, *english), row.english) << *row.failure;
    EXPECT_EQ(messageFor(*row.failure, *hungarian), row.hungarian) << *row.failure;
  }
}

}  // namespace
}  // namespace pellora
