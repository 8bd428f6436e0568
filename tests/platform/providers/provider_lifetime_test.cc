// Keep-alive and auto-dispose lifetimes, the disposal shortly after the last subscriber leaves,
// fresh values after disposal, and teardown of the container.
#include "support/virtual_clock.h"
#include "test_providers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellora::providers {
namespace {

using fixtures::CounterNotifier;
using fixtures::Thing;
using pellora::testing::pumpMainContext;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A plain provider that counts its builds and disposals.
struct Counted {
  // Counts builds by provider name and supplies the number in each value's name, so "board1" and
  // "board2" tell a first build from a rebuild.
  std::map<std::string, int> builds;
  std::vector<std::string> disposed;
  Provider<Thing> make(const std::string& name, Lifetime lifetime) {
    // The factory and its dispose callback capture this, so a Counted must outlive the containers
    // that use its providers. The tests declare it before the container, which makes it the later
    // one to be destroyed. The name is copied because the parameter is only a reference.
    return Provider<Thing>{name, lifetime, [this, name](Ref& ref) {
                             int count = ++builds[name];
                             auto value = std::make_shared<Thing>(name + std::to_string(count));
                             // Holding the value in the callback keeps its name readable at
                             // disposal, even if nobody else has a reference by then.
                             ref.onDispose([this, value] { disposed.push_back(value->name); });
                             return value;
                           }};
  }
};

TEST(ProviderLifetime, KeepAliveLivesUntilTheContainerEndsNewestDisposedFirst) {
  std::vector<std::string> disposed;
  Provider<Thing> base{"base", Lifetime::keepAlive, [&](Ref& ref) {
                         ref.onDispose([&] { disposed.push_back("base"); });
                         return std::make_shared<Thing>("base");
                       }};
  // Returns the very object of base, so the two providers share one value but have separate
  // dispose callbacks. Since top depends on base, its callback has to run first.
  Provider<Thing> top{"top", Lifetime::keepAlive, [&](Ref& ref) {
                        ref.onDispose([&] { disposed.push_back("top"); });
                        return ref.watch(base);
                      }};
  std::optional<ProviderContainer> container(std::in_place);
  {
    // Subscribes and leaves at once. For an auto-dispose provider this would start a disposal;
    // here it must have no effect.
    auto subscription = container->watch(top, [] {});
  }
  // Gives a scheduled disposal the chance to run. Without the pump, the checks below would pass
  // even if one were pending.
  pumpMainContext();
  EXPECT_TRUE(container->exists(top));
  EXPECT_TRUE(container->exists(base));
  EXPECT_THAT(disposed, IsEmpty());
  container.reset();
  EXPECT_THAT(disposed, ElementsAre("top", "base"));
}

TEST(ProviderLifetime, AutoDisposeHappensShortlyAfterTheLastSubscriberLeaves) {
  Counted counted;
  const Provider<Thing> board = counted.make("board", Lifetime::autoDispose);
  ProviderContainer container;
  auto first = container.watch(board, [] {});
  // Two subscribers share one build. The value read next is held to the end, to show that disposal
  // ends the container's entry and not the object.
  auto second = container.watch(board, [] {});
  auto value = container.read(board);

  first.close();
  pumpMainContext();
  EXPECT_TRUE(container.exists(board));  // one subscriber is left

  second.close();
  // Closing the last subscription only schedules the disposal on the main context. The entry stays
  // readable until that context is pumped.
  EXPECT_TRUE(container.exists(board));  // not at the instant of unsubscription
  EXPECT_THAT(counted.disposed, IsEmpty());
  pumpMainContext();
  EXPECT_FALSE(container.exists(board));
  EXPECT_THAT(counted.disposed, ElementsAre("board1"));
  EXPECT_EQ(value->name, "board1");  // a holder's object survives, disposed

  EXPECT_EQ(container.read(board)->name, "board2");  // a later access builds a fresh value
}

TEST(ProviderLifetime, ANewSubscriberBeforeTheDisposalKeepsTheValue) {
  Counted counted;
  const Provider<Thing> board = counted.make("board", Lifetime::autoDispose);
  ProviderContainer container;
  auto leaving = container.watch(board, [] {});
  auto value = container.read(board);
  // The order matters: closing first leaves board without subscribers for a moment and a disposal
  // pending. The new watch arrives before the pump, so the pending disposal must spare the value.
  leaving.close();
  auto arriving = container.watch(board, [] {});
  pumpMainContext();
  EXPECT_TRUE(container.exists(board));
  EXPECT_EQ(container.read(board), value);
  EXPECT_EQ(counted.builds["board"], 1);
  EXPECT_THAT(counted.disposed, IsEmpty());
}

TEST(ProviderLifetime, AReadWithoutSubscribersIsDisposedAfterwards) {
  Counted counted;
  const Provider<Thing> useCase = counted.make("useCase", Lifetime::autoDispose);
  // A read does not subscribe, so user keeps the object through its shared_ptr but does not keep
  // the entry of useCase in the container.
  Provider<Thing> user{"user", Lifetime::keepAlive,
                       [&](Ref& ref) { return ref.read(useCase); }};  // as the controllers do
  ProviderContainer container;
  auto held = container.read(user);
  EXPECT_TRUE(container.exists(useCase));
  pumpMainContext();
  EXPECT_FALSE(container.exists(useCase));
  EXPECT_THAT(counted.disposed, ElementsAre("useCase1"));
  EXPECT_EQ(held->name, "useCase1");  // what was read stays usable

  // A read from outside any factory behaves the same way: it builds a fresh value, which goes at
  // the next pump because nobody subscribed.
  EXPECT_EQ(container.read(useCase)->name, "useCase2");
  pumpMainContext();
  EXPECT_FALSE(container.exists(useCase));
}

TEST(ProviderLifetime, DisposalReleasesTheProvidersItSubscribedTo) {
  Counted counted;
  const Provider<Thing> channel = counted.make("channel", Lifetime::autoDispose);
  const Provider<Thing> shared = counted.make("shared", Lifetime::autoDispose);
  Provider<Thing> feed{
      "feed", Lifetime::autoDispose, [&](Ref& ref) {
        // Both the watch and the listen belong to feed, and its disposal has to end both. The
        // values themselves are not used.
        ref.watch(channel);
        ref.listen(shared, [](const std::shared_ptr<Thing>&, const std::shared_ptr<Thing>&) {});
        return std::make_shared<Thing>("feed");
      }};
  // Built before feed, so shared already has a lasting subscriber when feed comes and goes.
  Provider<Thing> keeper{"keeper", Lifetime::keepAlive,
                         [&](Ref& ref) { return ref.watch(shared); }};
  ProviderContainer container;
  container.read(keeper);
  {
    auto screen = container.watch(feed, [] {});
  }
  // A single pump covers the whole chain: feed goes, which leaves channel without subscribers, and
  // channel goes too.
  pumpMainContext();
  EXPECT_FALSE(container.exists(feed));
  EXPECT_FALSE(container.exists(channel));  // its only subscriber went
  EXPECT_TRUE(container.exists(shared));    // the keep-alive keeper still watches it
  EXPECT_THAT(counted.disposed, ElementsAre("channel1"));
}

class SessionNotifier : public CounterNotifier {
 public:
  // Static because the container creates the controllers and the test has to count and log across
  // several of them. The values persist in the process, so the test resets them before use.
  static inline int created = 0;
  static inline std::vector<std::string> log;
  SessionNotifier() { ++created; }
  // Gives out a non-owning handle, so the test can see when the controller is destroyed without
  // keeping it alive.
  std::weak_ptr<SessionNotifier> handle() { return weakSelf(this); }

 protected:
  int build(Ref& ref) override {
    // The number is the count of controllers made so far, so "build 2" proves that a second object
    // was created and not that the first was built again.
    log.push_back("build " + std::to_string(created));
    ref.onDispose([] { log.push_back("dispose"); });
    return 0;
  }
};

TEST(ProviderLifetime, ADisposedControllerIsReplacedByAFreshOne) {
  SessionNotifier::created = 0;
  SessionNotifier::log.clear();
  NotifierProvider<SessionNotifier> session{"session", Lifetime::autoDispose};
  ProviderContainer container;
  std::weak_ptr<SessionNotifier> firstHandle;
  {
    auto screen = container.watch(session, [] {});
    // This reference must end with the inner scope as well. If it were held longer, the weak
    // handle would not expire after the disposal.
    auto controller = container.notifier(session);
    firstHandle = controller->handle();
    controller->set(7);
    EXPECT_EQ(container.read(session), 7);
  }
  pumpMainContext();
  EXPECT_THAT(SessionNotifier::log, ElementsAre("build 1", "dispose"));
  EXPECT_TRUE(firstHandle.expired());  // the container held the only reference

  auto screen = container.watch(session, [] {});
  auto controller = container.notifier(session);
  EXPECT_EQ(SessionNotifier::created, 2);
  // The 7 set on the first controller is gone, because state lives with the controller and is not
  // carried over to its replacement.
  EXPECT_EQ(container.read(session), 0);  // a fresh build step
  EXPECT_TRUE(controller->mounted());
  EXPECT_THAT(SessionNotifier::log, ElementsAre("build 1", "dispose", "build 2"));
}

TEST(ProviderLifetime, AControllerHeldPastItsDisposalLearnsItIsUnmounted) {
  NotifierProvider<CounterNotifier> transient{"transient", Lifetime::autoDispose};
  ProviderContainer container;
  std::vector<int> heard;
  // Asking for the controller builds the provider but does not subscribe, so the next pump
  // disposes it although this reference still exists.
  auto controller = container.notifier(transient);  // a read: disposed afterwards
  pumpMainContext();
  EXPECT_FALSE(controller->mounted());
  controller->set(5);  // ignored, and nobody hears of it
  auto subscription =
      container.listen(transient, [&](const int&, const int& next) { heard.push_back(next); });
  // The old controller is still held here, so its address cannot be reused and the inequality does
  // prove a new object. The 5 set after disposal does not reach it, and its state is 0.
  EXPECT_NE(container.notifier(transient), controller);
  EXPECT_EQ(container.read(transient), 0);
  EXPECT_THAT(heard, IsEmpty());
}

TEST(ProviderLifetime, SubscriptionHandlesMayOutliveTheContainer) {
  Counted counted;
  const Provider<Thing> board = counted.make("board", Lifetime::autoDispose);
  NotifierProvider<CounterNotifier> counter{"counter", Lifetime::keepAlive};
  // Optionals let the test destroy each handle at a chosen moment after the container has gone.
  std::optional<ProviderSubscription> watching;
  std::optional<ProviderSubscription> listening;
  ProviderSubscription pendingClosed;
  std::shared_ptr<CounterNotifier> controller;
  {
    // The inner scope ends the container while the handles and the controller declared outside it
    // live on.
    ProviderContainer container;
    watching.emplace(container.watch(board, [] {}));
    listening.emplace(container.listen(counter, [](const int&, const int&) {}));
    pendingClosed = container.watch(board, [] {});
    controller = container.notifier(counter);
    watching->close();
    pendingClosed.close();  // a disposal is pending when the container goes
    (void)container.read(board);
  }
  // Teardown disposes board itself, without waiting for the main context to be pumped.
  EXPECT_THAT(counted.disposed, ElementsAre("board1"));
  EXPECT_TRUE(listening->closed());
  controller->set(3);  // harmless
  // The container's end has already closed this handle, so this is a second close and must do
  // nothing.
  listening->close();
  listening.reset();
  watching.reset();
  pumpMainContext();  // the cancelled idle callback does not run
  // Still a single entry: the disposal that was pending at teardown does not run a second time.
  EXPECT_THAT(counted.disposed, ElementsAre("board1"));
}

}  // namespace
}  // namespace pellora::providers
