#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pellora::testing {

// Compares a stored text with the expected one without ever printing either: in these tests the
// texts stand for tokens, and no token may reach the test output.
inline ::testing::AssertionResult sameSecret(const std::optional<std::string>& actual,
                                             const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  if (!actual) return ::testing::AssertionFailure() << "no entry, expected one";
  return ::testing::AssertionFailure()
         << "a different text (" << actual->size() << " bytes, expected " << expected.size() << ")";
}

}  // namespace pellora::testing
