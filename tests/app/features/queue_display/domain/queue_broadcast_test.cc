/*
 * Pins down how a queue broadcast crosses the JSON boundary and behaves as a value. Tables of
 * named cases go through fromJson, which must either give an equal value or throw
 * QueueBroadcastFormatError with a message naming what was wrong. The encoding side is checked as
 * exact text and then fed back through fromJson, so the two directions have to agree. Equality
 * carries most of these checks, so it has its own table, together with hashing.
 */
#include "features/queue_display/domain/queue_broadcast.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace pellora {
namespace {

using nlohmann::json;

// The two ends differ as floating point: -2^63 is exactly a double, while 2^63 - 1 is not and
// rounds up to 2^63. That is why a float at the lower end is accepted below and one at the upper
// end is rejected.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

struct DecodeCase {
  const char* name;
  json input;
  // Fields left out of the designated initializer stay at their defaults, so an expected value
  // lists just what the input should have set.
  QueueBroadcast expected;
};

TEST(QueueBroadcastTest, FromJsonDecodesTheWireForm) {
  const std::vector<DecodeCase> cases = {
      {"empty object", json::object(), QueueBroadcast()},
      {"nulls take the defaults",
       json::parse(R"({"preparing": null, "ready": null, "newlyReadyNumber": null})"),
       QueueBroadcast()},
      {"order and duplicates are kept",
       json::parse(R"({"preparing": [3, 1, 2, 1], "ready": [9, 9], "newlyReadyNumber": 9})"),
       QueueBroadcast({.preparing = {3, 1, 2, 1}, .ready = {9, 9}, .newlyReadyNumber = 9})},
      {"zero, negatives and the same number in both lists",
       json::parse(R"({"preparing": [0, -4, 7], "ready": [7], "newlyReadyNumber": -4})"),
       QueueBroadcast({.preparing = {0, -4, 7}, .ready = {7}, .newlyReadyNumber = -4})},
      {"fractions truncate toward zero",
       json::parse(R"({"preparing": [12.9, -3.5, -0.5], "newlyReadyNumber": 7.0})"),
       QueueBroadcast({.preparing = {12, -3, 0}, .newlyReadyNumber = 7})},
      {"the ends of the signed 64-bit range",
       json::parse(R"({"preparing": [9223372036854775807, -9223372036854775808]})"),
       QueueBroadcast({.preparing = {kMax, kMin}})},
      {"-2^63 as a float is still in range", json{{"ready", {-9223372036854775808.0}}},
       QueueBroadcast({.ready = {kMin}})},
      {"other keys are ignored", json::parse(R"({"ready": [5], "restaurantId": "x", "extra": {}})"),
       QueueBroadcast({.ready = {5}})},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QueueBroadcast::fromJson(c.input), c.expected);
  }
}

// An input that must throw, with a piece of text the error has to contain: the key at fault, or
// "object" when the input is no JSON object.
struct RejectCase {
  json input;
  std::string namedInMessage;
};

TEST(QueueBroadcastTest, FromJsonRejectsWronglyTypedOrUnrepresentableFields) {
  // JSON text has no spelling for NaN or infinity, so these inputs are built as json values
  // instead of being parsed.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // The integers 2^63 and 2^64 - 1 parse as unsigned 64-bit numbers. A bare cast to signed would
  // turn them into kMin and -1 without any error, so the range has to be checked before
  // converting.
  const std::vector<RejectCase> cases = {
      {json::parse(R"({"preparing": "12"})"), "preparing"},
      {json::parse(R"({"preparing": 12})"), "preparing"},
      {json::parse(R"({"ready": {"0": 1}})"), "ready"},
      {json::parse(R"({"preparing": [1, "2"]})"), "preparing"},
      {json::parse(R"({"ready": [1, null]})"), "ready"},
      {json::parse(R"({"ready": [true]})"), "ready"},
      {json::parse(R"({"ready": [[1]]})"), "ready"},
      {json::parse(R"({"newlyReadyNumber": "7"})"), "newlyReadyNumber"},
      {json::parse(R"({"newlyReadyNumber": false})"), "newlyReadyNumber"},
      {json::parse(R"({"newlyReadyNumber": [7]})"), "newlyReadyNumber"},
      // Numbers that do not fit a signed 64-bit integer.
      {json::parse(R"({"newlyReadyNumber": 9223372036854775808})"), "newlyReadyNumber"},
      {json::parse(R"({"newlyReadyNumber": 18446744073709551615})"), "newlyReadyNumber"},
      {json::parse(R"({"preparing": [1e19]})"), "preparing"},
      {json::parse(R"({"preparing": [-1e19]})"), "preparing"},
      {json::parse(R"({"ready": [9223372036854775807.0]})"), "ready"},  // rounds to 2^63
      {json{{"newlyReadyNumber", nan}}, "newlyReadyNumber"},
      {json{{"ready", {1, infinity}}}, "ready"},
      {json{{"ready", {-infinity}}}, "ready"},
      // Not an object at all.
      {json::array({1, 2}), "object"},
      {json(), "object"},
      {json("preparing"), "object"},
  };
  for (const RejectCase& c : cases) {
    // dump() writes non-finite numbers as null, so the trace of the {1, infinity} case reads the
    // same as that of [1, null].
    SCOPED_TRACE(c.input.dump());
    try {
      const QueueBroadcast decoded = QueueBroadcast::fromJson(c.input);
      // Reached only when nothing was thrown. The failure is not fatal, so the remaining cases
      // still run; an exception of another type would leave the loop and fail the test.
      ADD_FAILURE() << "decoded to " << decoded;
    } catch (const QueueBroadcastFormatError& error) {
      EXPECT_NE(std::string(error.what()).find(c.namedInMessage), std::string::npos)
          << error.what();
    }
  }
}

TEST(QueueBroadcastTest, ToJsonWritesAllThreeKeysInOrder) {
  // Compared as text because key order is part of the contract. A plain nlohmann::json object
  // sorts its keys, which would put newlyReadyNumber first and fail here.
  EXPECT_EQ(QueueBroadcast().toJson().dump(),
            R"({"preparing":[],"ready":[],"newlyReadyNumber":null})");
  EXPECT_EQ(
      QueueBroadcast({.preparing = {12, 15}, .ready = {9}, .newlyReadyNumber = 9}).toJson().dump(),
      R"({"preparing":[12,15],"ready":[9],"newlyReadyNumber":9})");
}

TEST(QueueBroadcastTest, JsonRoundTripGivesAnEqualValue) {
  const std::vector<QueueBroadcast> values = {
      QueueBroadcast(),
      QueueBroadcast({.preparing = {3, 1, 2}, .ready = {kMax, kMin, 0}, .newlyReadyNumber = kMin}),
      QueueBroadcast({.ready = {-7}, .newlyReadyNumber = 0}),
  };
  for (const QueueBroadcast& value : values) {
    SCOPED_TRACE(value.toString());
    // Without text in between, this checks that the types toJson chooses are ones fromJson takes;
    // the limits kMax and kMin must survive the printed digits as well.
    EXPECT_EQ(QueueBroadcast::fromJson(value.toJson()), value);
    // Through text, as a message body travels.
    EXPECT_EQ(QueueBroadcast::fromJson(json::parse(value.toJson().dump())), value);
  }
}

TEST(QueueBroadcastTest, EqualityIsElementWiseInOrderAndEqualValuesHashEqual) {
  struct Case {
    const char* name;
    QueueBroadcast a;
    QueueBroadcast b;
    bool equal;
  };
  // Both sides of the first case are built from their own vectors, so they can be equal only by
  // comparing the numbers.
  const std::vector<Case> cases = {
      {"same numbers in separate lists", QueueBroadcast({.preparing = {1, 2}, .ready = {3}}),
       QueueBroadcast({.preparing = std::vector<std::int64_t>{1, 2}, .ready = {3}}), true},
      {"order matters", QueueBroadcast({.preparing = {1, 2}}),
       QueueBroadcast({.preparing = {2, 1}}), false},
      {"a prefix is not equal", QueueBroadcast({.ready = {1, 2}}), QueueBroadcast({.ready = {1}}),
       false},
      {"lists are not interchangeable", QueueBroadcast({.preparing = {1}}),
       QueueBroadcast({.ready = {1}}), false},
      {"absent number differs from zero", QueueBroadcast(), QueueBroadcast({.newlyReadyNumber = 0}),
       false},
      {"numbers differ", QueueBroadcast({.newlyReadyNumber = 4}),
       QueueBroadcast({.newlyReadyNumber = 5}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    // Hashes are compared for equal values alone, since unequal values are allowed to collide.
    if (c.equal) {
      EXPECT_EQ(hashValue(c.a), hashValue(c.b));
      EXPECT_EQ(std::hash<QueueBroadcast>{}(c.a), std::hash<QueueBroadcast>{}(c.b));
    }
  }
}

TEST(QueueBroadcastTest, TextFormWritesListsAndAMissingNumberAsNull) {
  EXPECT_EQ(QueueBroadcast({.preparing = {12, 15}, .ready = {9}, .newlyReadyNumber = 9}).toString(),
            "QueueBroadcast(preparing: [12, 15], ready: [9], newlyReadyNumber: 9)");
  EXPECT_EQ(QueueBroadcast({.ready = {-1, 0}}).toString(),
            "QueueBroadcast(preparing: [], ready: [-1, 0], newlyReadyNumber: null)");
}

}  // namespace
}  // namespace pellora
