/*
 * Checks the immutable state behind the queue board: two number lists and an optional overlay
 * number. New states are derived with copyWith, which takes a set of changes and leaves its source
 * as it was. The tests cover which fields a change touches, that lists taken from a broadcast are
 * shared and not copied, and that equality and hashing go by content.
 */
#include "features/queue_display/domain/queue_display_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellora {
namespace {

TEST(QueueDisplayStateTest, CopyWithReplacesGivenFieldsAndKeepsTheRest) {
  // Every case starts from this one const state, so no case can depend on the result of an earlier
  // one.
  const QueueDisplayState showing9({.preparing = {1, 2}, .ready = {9}, .activeOverlayNumber = 9});
  struct Case {
    const char* name;
    QueueDisplayState::Changes changes;
    QueueDisplayState expected;
  };
  // The overlay has three outcomes: left out keeps 9, an explicit std::nullopt clears it, and 2
  // replaces it. Changes therefore has to tell an unset field from one set to nothing. The same
  // goes for lists, where an empty OrderNumbers empties the column.
  const std::vector<Case> cases = {
      {"nothing given keeps everything", {}, showing9},
      {"new lists keep the overlay",
       {.preparing = OrderNumbers{3}, .ready = OrderNumbers{1, 2, 9}},
       QueueDisplayState({.preparing = {3}, .ready = {1, 2, 9}, .activeOverlayNumber = 9})},
      {"absent clears the overlay",
       {.activeOverlayNumber = std::nullopt},
       QueueDisplayState({.preparing = {1, 2}, .ready = {9}})},
      {"a number replaces the overlay",
       {.activeOverlayNumber = 2},
       QueueDisplayState({.preparing = {1, 2}, .ready = {9}, .activeOverlayNumber = 2})},
      {"an empty list replaces a column",
       {.ready = OrderNumbers{}},
       QueueDisplayState({.preparing = {1, 2}, .activeOverlayNumber = 9})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(showing9.copyWith(c.changes), c.expected);
  }
}

TEST(QueueDisplayStateTest, TakingTheListsOfABroadcastSharesThem) {
  const QueueBroadcast broadcast({.preparing = {4, 5}, .ready = {6}, .newlyReadyNumber = 6});

  const QueueDisplayState state = QueueDisplayState().copyWith(
      {.preparing = broadcast.preparing(), .ready = broadcast.ready()});

  // Comparing the lists with == would pass for copies too, so storage identity is asked for
  // directly.
  EXPECT_TRUE(state.preparing().sharesStorageWith(broadcast.preparing()));
  EXPECT_TRUE(state.ready().sharesStorageWith(broadcast.ready()));
}

TEST(QueueDisplayStateTest, EqualityIsByValueAndEqualStatesHashEqual) {
  struct Case {
    const char* name;
    QueueDisplayState a;
    QueueDisplayState b;
    bool equal;
  };
  // Zero counts as a shown overlay, distinct from none, so presence must take part in the
  // comparison and not just the number.
  const std::vector<Case> cases = {
      {"different list objects with the same numbers",
       QueueDisplayState({.preparing = std::vector<std::int64_t>{1, 2}, .ready = {3}}),
       QueueDisplayState({.preparing = {1, 2}, .ready = std::vector<std::int64_t>{3}}), true},
      {"the initial state", QueueDisplayState(), QueueDisplayState({.preparing = {}, .ready = {}}),
       true},
      {"order matters", QueueDisplayState({.ready = {1, 2}}), QueueDisplayState({.ready = {2, 1}}),
       false},
      {"overlay shown or not", QueueDisplayState({.activeOverlayNumber = 0}), QueueDisplayState(),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    // Unequal states may share a hash, so nothing is claimed about theirs.
    if (c.equal) {
      EXPECT_EQ(hashValue(c.a), hashValue(c.b));
      EXPECT_EQ(std::hash<QueueDisplayState>{}(c.a), std::hash<QueueDisplayState>{}(c.b));
    }
  }
}

TEST(QueueDisplayStateTest, TextFormWritesListsAndAMissingOverlayAsNull) {
  EXPECT_EQ(QueueDisplayState().toString(),
            "QueueDisplayState(preparing: [], ready: [], activeOverlayNumber: null)");
  EXPECT_EQ(QueueDisplayState({.preparing = {3, -1}, .activeOverlayNumber = 3}).toString(),
            "QueueDisplayState(preparing: [3, -1], ready: [], activeOverlayNumber: 3)");
}

}  // namespace
}  // namespace pellora
