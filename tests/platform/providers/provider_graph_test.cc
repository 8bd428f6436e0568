// Creation on demand, notification on change only, watch-recompute, cycles, re-entrant
// notification and overrides.
#include "test_providers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pellora::providers {
namespace {

using fixtures::CounterNotifier;
using fixtures::Thing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Declarations as the application writes them: global and immutable.
inline const Provider<Thing> sourceProvider{"sourceProvider", Lifetime::keepAlive,
                                            [](Ref&) { return std::make_shared<Thing>("source"); }};
// Uses a plain read of sourceProvider, so one access to this provider creates both. An override of
// sourceProvider in a container shows through here without this factory being touched.
inline const Provider<Thing> derivedProvider{
    "derivedProvider", Lifetime::keepAlive, [](Ref& ref) -> std::shared_ptr<Thing> {
      return std::make_shared<Thing>("derived from " + ref.read(sourceProvider)->name);
    }};
// The declaration itself carries no count. Each container builds its own CounterNotifier from it,
// so tests that move the count do not disturb one another.
inline const NotifierProvider<CounterNotifier> counterProvider{"counterProvider",
                                                               Lifetime::keepAlive};

// A cycle: cycleAProvider -> cycleBProvider -> cycleAProvider.
extern const Provider<Thing> cycleBProvider;
// The lambda names cycleBProvider ahead of its definition, which the extern declaration makes
// legal. The lookup happens only when the factory runs, after both globals have been constructed.
inline const Provider<Thing> cycleAProvider{"cycleAProvider", Lifetime::keepAlive,
                                            [](Ref& ref) { return ref.read(cycleBProvider); }};
inline const Provider<Thing> cycleBProvider{"cycleBProvider", Lifetime::keepAlive,
                                            [](Ref& ref) { return ref.read(cycleAProvider); }};

TEST(ProviderGraph, CreatesOnDemandInDependencyOrderAndOnce) {
  // Each factory logs its own name, so this vector shows both the order of creation and any second
  // run.
  std::vector<std::string> created;
  Provider<Thing> a{"a", Lifetime::keepAlive, [&](Ref&) {
                      created.push_back("a");
                      return std::make_shared<Thing>("a");
                    }};
  Provider<Thing> b{"b", Lifetime::keepAlive, [&](Ref& ref) {
                      // The dependency is fetched before the push, so the log records completion:
                      // reading c enters c, b and a, and they finish as a, b, c.
                      auto value = std::make_shared<Thing>("b over " + ref.read(a)->name);
                      created.push_back("b");
                      return value;
                    }};
  Provider<Thing> c{"c", Lifetime::keepAlive, [&](Ref& ref) {
                      auto value = std::make_shared<Thing>("c over " + ref.watch(b)->name);
                      created.push_back("c");
                      return value;
                    }};
  ProviderContainer container;
  // Declaring providers and making a container builds nothing. Only an access does.
  EXPECT_FALSE(container.exists(a));

  auto first = container.read(c);
  EXPECT_EQ(first->name, "c over b over a");
  EXPECT_THAT(created, ElementsAre("a", "b", "c"));
  // Compares shared_ptr values, so it demands the same object and not merely an equal name. The
  // unchanged log below confirms that no factory ran again.
  EXPECT_EQ(container.read(c), first);
  EXPECT_EQ(container.read(a), container.read(a));
  EXPECT_THAT(created, ElementsAre("a", "b", "c"));

  // Global declarations work the same way.
  EXPECT_EQ(container.read(derivedProvider)->name, "derived from source");
  EXPECT_EQ(container.read(counterProvider), 0);
  EXPECT_EQ(container.notifier(counterProvider), container.notifier(counterProvider));
}

TEST(ProviderGraph, NotifiesOnlyWhenTheStateDiffers) {
  ProviderContainer container;
  std::vector<std::pair<int, int>> seen;
  int views = 0;
  // The returned handle has to be kept, because letting it go ends the subscription. A listen
  // callback receives the old and new state, while the watch callback below is only told that
  // something changed.
  auto listening = container.listen(counterProvider, [&](const int& previous, const int& next) {
    seen.emplace_back(previous, next);
  });
  auto watching = container.watch(counterProvider, [&] { ++views; });
  auto counter = container.notifier(counterProvider);

  counter->set(0);  // equal: nobody hears of it
  EXPECT_THAT(seen, IsEmpty());
  // From 0, set(3) notifies with (0, 3), the second set(3) is silent, and increment notifies with
  // (3, 4). That makes two pairs and two calls of the watch callback.
  counter->set(3);
  counter->set(3);
  counter->increment();
  EXPECT_THAT(seen, ElementsAre(std::pair(0, 3), std::pair(3, 4)));
  EXPECT_EQ(views, 2);
  EXPECT_EQ(container.read(counterProvider), 4);

  listening.close();
  EXPECT_TRUE(listening.closed());
  // The closed listener stays at two entries while the watch callback goes from 2 to 3, so closing
  // one subscription leaves the others on the same provider alone.
  counter->set(5);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(views, 3);

  std::vector<std::pair<int, int>> immediate;
  // With fireImmediately the callback runs before listen returns. There is no change to report, so
  // the current state 5 is passed as both previous and next.
  auto fired = container.listen(
      counterProvider,
      [&](const int& previous, const int& next) { immediate.emplace_back(previous, next); },
      {.fireImmediately = true});
  EXPECT_THAT(immediate, ElementsAre(std::pair(5, 5)));
}

TEST(ProviderGraph, WatchRecomputesTheDependentAfterItsDisposeCallbacks) {
  std::vector<std::string> events;
  int refreshes = 0;
  NotifierProvider<CounterNotifier> counter{"counter", Lifetime::keepAlive};
  Provider<Thing> a{"a", Lifetime::keepAlive, [&](Ref&) {
                      return std::make_shared<Thing>("a" + std::to_string(++refreshes));
                    }};
  Provider<Thing> label{
      "label", Lifetime::keepAlive, [&](Ref& ref) {
        // Watching subscribes label to the counter, so a new count reruns this whole factory. The
        // count comes from the container's own state, 0 on the first build.
        int count = ref.watch(counter);
        ref.read(a);  // read only: no recompute from here
        events.push_back("build " + std::to_string(count));
        // The count is captured by value because it is a local of this factory run. The callback
        // therefore reports the build that registered it, which gives "dispose 0" even though the
        // counter already holds 1.
        ref.onDispose([&events, count] { events.push_back("dispose " + std::to_string(count)); });
        return std::make_shared<Thing>("count " + std::to_string(count));
      }};
  ProviderContainer container;
  std::vector<std::string> heard;
  auto subscription = container.listen(
      label, [&](const std::shared_ptr<Thing>& previous, const std::shared_ptr<Thing>& next) {
        heard.push_back(previous->name + " -> " + next->name);
      });
  auto before = container.read(label);

  // With a listener on label, the recompute is complete when set returns: the old build's dispose
  // callback runs, the factory runs again, and the listener gets the old and new objects. No read
  // or main loop turn is needed in between.
  container.notifier(counter)->set(1);
  EXPECT_THAT(events, ElementsAre("build 0", "dispose 0", "build 1"));
  EXPECT_THAT(heard, ElementsAre("count 0 -> count 1"));
  EXPECT_NE(container.read(label), before);
  EXPECT_EQ(before->name, "count 0");  // the holder's object is untouched

  container.notifier(counter)->set(1);  // equal state: no recompute
  EXPECT_EQ(events.size(), 3u);
  // Two builds of label read a, yet its factory ran once, because a is kept alive and the second
  // read finds the cached object.
  EXPECT_EQ(refreshes, 1);
}

// The build count is a member of the controller, so it would start again at 0 if a change of
// counterProvider made the container create a new object instead of calling build again.
struct DoublingNotifier : Notifier<int> {
  int builds = 0;
  int build(Ref& ref) override {
    ++builds;
    return 2 * ref.watch(counterProvider);
  }
};

TEST(ProviderGraph, ControllerRebuildsOnTheSameObjectWhenAWatchedProviderChanges) {
  NotifierProvider<DoublingNotifier> doubled{"doubled", Lifetime::keepAlive};
  ProviderContainer container;
  std::vector<int> heard;
  auto subscription =
      container.listen(doubled, [&](const int&, const int& next) { heard.push_back(next); });
  auto controller = container.notifier(doubled);

  // The first build doubled 0. This change reruns build on the same controller, giving 2 * 21 = 42
  // and a build count of 2.
  container.notifier(counterProvider)->set(21);
  EXPECT_THAT(heard, ElementsAre(42));
  EXPECT_EQ(container.notifier(doubled), controller);
  EXPECT_EQ(controller->builds, 2);
  EXPECT_TRUE(controller->mounted());
}

TEST(ProviderGraph, RefListenIsOwnedByTheDependent) {
  std::vector<std::string> heard;
  Provider<Thing> logger{
      "logger", Lifetime::keepAlive, [&](Ref& ref) {
        // The handle is not stored here, yet the listener keeps working after the factory returns,
        // since the subscription belongs to logger. Listening does not rerun the factory either,
        // so each change is logged once.
        ref.listen(counterProvider, [&heard](const int& previous, const int& next) {
          heard.push_back(std::to_string(previous) + "->" + std::to_string(next));
        });
        return std::make_shared<Thing>("logger");
      }};
  // Held in an optional so that the container can be destroyed in mid-test while the controller
  // and the log are still in scope.
  std::optional<ProviderContainer> container(std::in_place);
  container->read(logger);
  auto counter = container->notifier(counterProvider);
  counter->set(1);
  counter->set(2);
  EXPECT_THAT(heard, ElementsAre("0->1", "1->2"));
  container.reset();
  counter->set(3);  // the controller outlived its container: a harmless no-op
  EXPECT_FALSE(counter->mounted());
  EXPECT_EQ(heard.size(), 2u);
}

TEST(ProviderGraph, ReportsADependencyCycleByName) {
  ProviderContainer container;
  try {
    (void)container.read(cycleAProvider);
    FAIL() << "expected a ProviderCycleError";
  } catch (const ProviderCycleError& error) {
    EXPECT_STREQ(error.what(),
                 "Provider dependency cycle: cycleAProvider -> cycleBProvider -> cycleAProvider");
    // The path runs from the first provider entered to the one that closes the loop, so the same
    // name stands at both ends.
    EXPECT_THAT(error.path(), ElementsAre("cycleAProvider", "cycleBProvider", "cycleAProvider"));
  }
  // The error unwinds through both factories and must leave no half-built entry for either
  // provider.
  EXPECT_FALSE(container.exists(cycleAProvider));
  EXPECT_FALSE(container.exists(cycleBProvider));
  EXPECT_EQ(container.read(sourceProvider)->name, "source");  // still usable
}

TEST(ProviderGraph, AFailingFactoryKeepsNothingAndIsRetried) {
  int attempts = 0;
  Provider<Thing> flaky{"flaky", Lifetime::keepAlive, [&](Ref&) -> std::shared_ptr<Thing> {
                          // The counter lives outside the factory, so the first run throws and the
                          // second succeeds. The retry is simply the next read, which finds
                          // nothing stored and runs the factory again.
                          if (++attempts == 1) throw std::runtime_error("offline");
                          return std::make_shared<Thing>("online");
                        }};
  ProviderContainer container;
  EXPECT_THROW((void)container.read(flaky), std::runtime_error);
  EXPECT_FALSE(container.exists(flaky));
  EXPECT_EQ(container.read(flaky)->name, "online");
}

TEST(ProviderGraph, NotificationSurvivesSubscribersChangingDuringIt) {
  ProviderContainer container;
  auto counter = container.notifier(counterProvider);
  std::vector<std::string> heard;
  // The three handles start empty and are declared ahead of the listeners, whose lambdas capture
  // them by reference and close or assign them while a notification is running.
  ProviderSubscription late;
  ProviderSubscription victim;
  ProviderSubscription self;

  // The first listener moves the state on once, subscribes a new listener and closes two.
  auto first = container.listen(counterProvider, [&](const int& previous, const int& next) {
    heard.push_back("first " + std::to_string(previous) + "->" + std::to_string(next));
    // Limits the nested change to the first round. Without the condition, the later change to 3
    // would be answered by setting the state back to 2.
    if (next == 1) {
      // A change made inside a notification waits for the current round to finish. That is why
      // "self 0->1" is heard before "first 1->2".
      counter->set(2);
      late = container.listen(counterProvider, [&](const int& p, const int& n) {
        heard.push_back("late " + std::to_string(p) + "->" + std::to_string(n));
      });
      // Closed before its turn in the round already under way, so victim hears nothing at all, not
      // even 0->1.
      victim.close();
    }
  });
  victim =
      container.listen(counterProvider, [&](const int&, const int&) { heard.push_back("victim"); });
  self = container.listen(counterProvider, [&](const int& previous, const int& next) {
    heard.push_back("self " + std::to_string(previous) + "->" + std::to_string(next));
    // Closes its own subscription from inside its callback: self hears 0->1 but not the 1->2 that
    // is already waiting.
    self.close();
  });

  counter->set(1);
  // The remaining listeners hear both changes, in order; the late one subscribed after the change
  // to 2 was made, so it hears only later ones.
  EXPECT_THAT(heard, ElementsAre("first 0->1", "self 0->1", "first 1->2"));
  // Only first and late are still subscribed, and they are called in the order in which they
  // subscribed.
  counter->set(3);
  EXPECT_THAT(heard,
              ElementsAre("first 0->1", "self 0->1", "first 1->2", "first 2->3", "late 2->3"));
}

// Derives from CounterNotifier so that it can stand in where counterProvider expects that type.
// Only the initial state differs; set and increment are inherited.
class FakeCounterNotifier : public CounterNotifier {
 protected:
  int build(Ref&) override { return 99; }
};

TEST(ProviderGraph, OverridesReplaceFactoriesInOneContainer) {
  // Overrides are given at construction, so they are in place before anything is built.
  // derivedProvider is not overridden itself, but its factory reads the replaced source.
  ProviderContainer container({
      sourceProvider.overrideWithValue(std::make_shared<Thing>("fake source")),
      counterProvider.overrideWith([] { return std::make_shared<FakeCounterNotifier>(); }),
  });
  EXPECT_EQ(container.read(derivedProvider)->name, "derived from fake source");
  EXPECT_EQ(container.read(counterProvider), 99);

  // A second container made from the same global declarations still uses the real factory, so an
  // override stays within the container that received it.
  ProviderContainer plain;
  EXPECT_EQ(plain.read(derivedProvider)->name, "derived from source");
}

TEST(ProviderGraph, AssigningStateDuringTheBuildStepIsAnError) {
  // Calls setState while build has yet to return the first state. The read fails with a
  // logic_error, and the controller is not kept.
  struct Eager : Notifier<int> {
    int build(Ref&) override {
      setState(1);
      return 0;
    }
  };
  NotifierProvider<Eager> eager{"eager", Lifetime::keepAlive};
  ProviderContainer container;
  EXPECT_THROW((void)container.read(eager), std::logic_error);
  EXPECT_FALSE(container.exists(eager));
}

}  // namespace
}  // namespace pellora::providers
