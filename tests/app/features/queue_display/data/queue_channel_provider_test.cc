/*
 * Checks that the queue board gets its numbers through the provider graph and that a second visit
 * reuses the channel. A published message travels from the server through the channel and the
 * repository into the notifier's state, which the test reads back from the container. Closing the
 * listener must end the connection, and listening again must open a new one.
 */
#include "queue_channel_fixture.h"

#include "core/storage/secure_storage_service_provider.h"
#include "features/auth/data/auth_repository_provider.h"
#include "features/queue_display/data/queue_display_remote_data_source_provider.h"
#include "features/queue_display/presentation/queue_display_notifier.h"
#include "providers/providers.h"

#include <gtest/gtest.h>

#include <memory>

using namespace pellora;
using namespace pellora::testing;

TEST_F(QueueChannelTest, BoardIsFedThroughTheGraphAndComingBackReusesTheChannel) {
  // The real repository and channel providers; only the sign-in side, the store and the socket
  // address are replaced.
  providers::ProviderContainer container({
      authRepositoryProvider.overrideWithValue(auth),
      secureStorageServiceProvider.overrideWithValue(tokenStore),
      queueDisplayRemoteDataSourceProvider.overrideWith([this](providers::Ref& ref) {
        // Takes its repository and store from the graph, so the two overrides above are what the
        // channel really uses.
        return std::make_shared<QueueDisplayRemoteDataSource>(
            ref.read(authRepositoryProvider), ref.read(secureStorageServiceProvider), server.url(),
            [this](const std::string& line) { console.push_back(line); });
      }),
  });
  // Reads the provider anew at each call, so the waits below see later states.
  const auto state = [&] { return container.read(queueDisplayProvider); };
  auto board = container.listen(queueDisplayProvider,
                                [](const QueueDisplayState&, const QueueDisplayState&) {});
  ASSERT_TRUE(waitForSubscription(0));
  // Holding this pointer keeps the object alive, so a channel created later cannot get the same
  // address and pass the comparison below by chance.
  const auto channelObject = container.read(queueDisplayRemoteDataSourceProvider);

  server.publish(kDestination, R"({"preparing":[4,5],"ready":[2],"newlyReadyNumber":2})");
  ASSERT_TRUE(waitFor([&] { return !state().ready().empty(); }));
  EXPECT_EQ(state(),
            QueueDisplayState({.preparing = {4, 5}, .ready = {2}, .activeOverlayNumber = 2}));

  // Leaving the board ends the session.
  board.close();
  ASSERT_TRUE(waitFor([&] { return !server.isOpen(0); }));
  EXPECT_EQ(server.rawFrames(0).back(), kDisconnectFrame);

  // Coming back: a new board on the same channel object, which connects afresh.
  board = container.listen(queueDisplayProvider,
                           [](const QueueDisplayState&, const QueueDisplayState&) {});
  ASSERT_TRUE(waitForSubscription(1));
  EXPECT_EQ(masked(server.rawFrames(1)),
            (std::vector<std::string>{connectFrame(), kSubscribeFrame}));
  EXPECT_EQ(container.read(queueDisplayRemoteDataSourceProvider), channelObject);
  // The new board starts empty although the channel is the old one. The wait below depends on
  // that: a leftover ready number would satisfy it before the new message came.
  EXPECT_EQ(state(), QueueDisplayState());
  server.publish(kDestination, R"({"ready":[6]})");
  ASSERT_TRUE(waitFor([&] { return !state().ready().empty(); }));
  EXPECT_EQ(state(), QueueDisplayState({.ready = {6}}));
  EXPECT_TRUE(console.empty());
}
