#pragma once

#include "features/auth/domain/auth_repository.h"
#include "providers/providers.h"

namespace pellora {

// The sign-in repository over the identity-provider client and the token store. Defined where
// the implementation is known, so that code using the interface does not pull in the data layer.
extern const providers::Provider<AuthRepository> authRepositoryProvider;

}  // namespace pellora
