#pragma once

// The reactive provider graph: declarations, controllers and the container that owns the values.
//
//   inline const Provider<AuthRepository> authRepositoryProvider{
//       "authRepositoryProvider", Lifetime::keepAlive,
//       [](Ref& ref) -> std::shared_ptr<AuthRepository> {
//         return std::make_shared<AuthRepositoryImpl>(ref.read(authRemoteDataSourceProvider),
//                                                     ref.read(secureStorageServiceProvider));
//       }};
//
//   class AuthNotifier : public Notifier<AuthState> {
//    public:
//     async::Task<void> startLogin() {
//       auto self = weakSelf(this);               // checked after every wait
//       auto useCase = ref().read(requestDeviceAuthorizationUseCaseProvider);
//       setState(AuthLoading{});
//       auto result = co_await useCase->call();
//       if (!async::alive(self)) co_return;       // gone or disposed: stop silently
//       ...
//     }
//    protected:
//     AuthState build(Ref&) override { return AuthInitial{}; }
//   };
//   inline const NotifierProvider<AuthNotifier> authProvider{"authProvider", Lifetime::keepAlive};
//
//   // in a screen
//   auto sub = container.listen(authProvider,
//                               [this](const AuthState& previous, const AuthState& next) {
//                                 show(next);
//                               });
//   container.notifier(authProvider)->startLogin();
#include "providers/lifetime.h"
#include "providers/notifier.h"
#include "providers/provider.h"
#include "providers/provider_container.h"
#include "providers/provider_cycle_error.h"
#include "providers/provider_subscription.h"
#include "providers/ref.h"
