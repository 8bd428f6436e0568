/*
 * Builds the sign-in repository from the remote data source and the secure storage, each read from
 * its own provider, and hands it out as the interface type.
 */
#include "features/auth/data/auth_repository_provider.h"

#include "core/storage/secure_storage_service_provider.h"
#include "features/auth/data/auth_remote_data_source_provider.h"
#include "features/auth/data/auth_repository_impl.h"

namespace pellora {

// Kept alive because the repository holds session state: a second instance would have its own
// generation counter, signed-out flag and sessionEnded listeners.
const providers::Provider<AuthRepository> authRepositoryProvider{
    "authRepositoryProvider", providers::Lifetime::keepAlive,
    [](providers::Ref& ref) -> std::shared_ptr<AuthRepository> {
      return std::make_shared<AuthRepositoryImpl>(ref.read(authRemoteDataSourceProvider),
                                                  ref.read(secureStorageServiceProvider));
    }};

}  // namespace pellora
