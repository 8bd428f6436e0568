/*
 * Ties each sign-in use case to authRepositoryProvider. AuthNotifier reads one of these providers,
 * calls the use case and awaits the task. The wrappers come and go, but the repository behind them
 * is kept alive, so they all work on the same session state.
 */
#pragma once

#include "features/auth/data/auth_repository_provider.h"
#include "features/auth/domain/use_cases/logout_use_case.h"
#include "features/auth/domain/use_cases/poll_device_token_use_case.h"
#include "features/auth/domain/use_cases/request_device_authorization_use_case.h"
#include "features/auth/domain/use_cases/restore_session_use_case.h"
#include "providers/providers.h"

namespace pellora {

// Stateless wrappers read at the moment an operation runs and released afterwards.
inline const providers::Provider<RestoreSessionUseCase> restoreSessionUseCaseProvider{
    "restoreSessionUseCaseProvider", providers::Lifetime::autoDispose, [](providers::Ref& ref) {
      return std::make_shared<RestoreSessionUseCase>(ref.read(authRepositoryProvider));
    }};

// Being inline makes this one object for the whole program; a plain const in a header would be a
// separate provider in every file that includes it.
inline const providers::Provider<RequestDeviceAuthorizationUseCase>
    requestDeviceAuthorizationUseCaseProvider{
        "requestDeviceAuthorizationUseCaseProvider", providers::Lifetime::autoDispose,
        [](providers::Ref& ref) {
          return std::make_shared<RequestDeviceAuthorizationUseCase>(
              ref.read(authRepositoryProvider));
        }};

// A poll may outlast the provider's hold on the wrapper, so AuthNotifier keeps the shared_ptr in a
// local across its co_await.
inline const providers::Provider<PollDeviceTokenUseCase> pollDeviceTokenUseCaseProvider{
    "pollDeviceTokenUseCaseProvider", providers::Lifetime::autoDispose, [](providers::Ref& ref) {
      return std::make_shared<PollDeviceTokenUseCase>(ref.read(authRepositoryProvider));
    }};

inline const providers::Provider<LogoutUseCase> logoutUseCaseProvider{
    "logoutUseCaseProvider", providers::Lifetime::autoDispose, [](providers::Ref& ref) {
      return std::make_shared<LogoutUseCase>(ref.read(authRepositoryProvider));
    }};

}  // namespace pellora
