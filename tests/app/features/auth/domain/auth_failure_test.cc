/*
 * Checks for each kind of auth failure whether its factory gives one shared value or a new one per
 * call, and that kind and text form agree with it. One table, holding a factory for each kind,
 * feeds both tests.
 */
#include "features/auth/domain/auth_failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pellora {
namespace {

using Kind = AuthFailure::Kind;

struct Case {
  std::string name;
  std::function<std::shared_ptr<const AuthFailure>()> obtain;
  Kind kind;
  // True where the factory gives the same object each time, false where every call makes a new
  // one.
  bool shared;
};

const std::vector<Case>& allKinds() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for both tests.
  static const std::vector<Case> cases = {
      {"NetworkFailure", NetworkFailure::make, Kind::network, false},
      {"DeviceCodeExpiredFailure", DeviceCodeExpiredFailure::instance, Kind::deviceCodeExpired,
       true},
      {"AccessDeniedFailure", AccessDeniedFailure::instance, Kind::accessDenied, true},
      {"TokenRefreshFailure", TokenRefreshFailure::instance, Kind::tokenRefresh, true},
      {"StorageFailure", StorageFailure::make, Kind::storage, false},
      {"UnknownFailure", UnknownFailure::make, Kind::unknown, false},
  };
  return cases;
}

TEST(AuthFailureTest, SharedKindsAreOneValueAndTheOthersAreMadeAfresh) {
  for (const Case& c : allKinds()) {
    SCOPED_TRACE(c.name);
    const auto first = c.obtain();
    const auto second = c.obtain();
    EXPECT_EQ(first == second, c.shared);
    // Two fresh failures of the same kind are unequal even as values, so code that wants to know
    // the kind has to compare kind() instead.
    EXPECT_EQ(*first == *second, c.shared) << "equality of the values is identity";
    EXPECT_EQ(*first, *first);
  }
}

TEST(AuthFailureTest, KindAndTextFormNameTheKind) {
  for (const Case& c : allKinds()) {
    SCOPED_TRACE(c.name);
    const auto failure = c.obtain();
    EXPECT_EQ(failure->kind(), c.kind);
    EXPECT_EQ(failure->toString(), c.name);
  }
}

}  // namespace
}  // namespace pellora
