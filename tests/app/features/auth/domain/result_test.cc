/*
 * Checks that folding a result calls just the handler that fits it and returns what that handler
 * gives, for a failure and for a success.
 */
#include "features/auth/domain/result.h"

#include <gtest/gtest.h>

#include <string>

namespace pellora {
namespace {

TEST(ResultTest, FoldRunsOnlyTheFailureHandlerOnAFailure) {
  const auto failure = NetworkFailure::make();
  const auto result = Result<int>::failure(failure);
  int successCalls = 0;

  const std::string folded = result.fold(
      [&](const std::shared_ptr<const AuthFailure>& f) {
        // Compares pointers, so a copy of the failure would not pass.
        EXPECT_EQ(f, failure) << "the very failure value comes out";
        return std::string("failed");
      },
      [&](int) {
        ++successCalls;
        return std::string("succeeded");
      });

  EXPECT_EQ(folded, "failed");
  EXPECT_EQ(successCalls, 0);
  EXPECT_TRUE(result.isFailure());
}

TEST(ResultTest, FoldRunsOnlyTheSuccessHandlerOnASuccess) {
  const auto result = Result<int>::success(42);
  int failureCalls = 0;

  // The two handlers return different numbers: 42 + 1 = 43 shows that the success handler got the
  // value, while -1 would show the wrong one ran.
  const int folded = result.fold(
      [&](const auto&) {
        ++failureCalls;
        return -1;
      },
      [](int value) { return value + 1; });

  EXPECT_EQ(folded, 43);
  EXPECT_EQ(failureCalls, 0);
  EXPECT_TRUE(result.isSuccess());
}

}  // namespace
}  // namespace pellora
