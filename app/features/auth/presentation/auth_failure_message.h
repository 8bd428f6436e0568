#pragma once

#include "features/auth/domain/auth_failure.h"
#include "l10n/app_localizations.h"

#include <string>

namespace pellora {

// The text the sign-in screen shows for a failure, in the active language. Every kind has one.
std::string messageFor(const AuthFailure& failure, const AppLocalizations& localizations);

}  // namespace pellora
