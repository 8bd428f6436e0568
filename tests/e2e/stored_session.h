#pragma once

#include "async/date_time.h"

#include <optional>

namespace pellora::testing {

// The board's own entries in the desktop keyring, as a signed-in board leaves them. The tests
// that use them run only in the throwaway keyring of scripts/with-keyring (see
// inThrowawayKeyring), never in a developer's real one.
bool inThrowawayKeyring();
void storeSession(async::DateTime expiry);
void clearStoredSession();
// The expiry of the stored access token, if there is one.
std::optional<async::DateTime> storedExpiry();
// Whether any of the board's entries is in the keyring (their values are never looked at).
bool hasStoredEntries();

}  // namespace pellora::testing
