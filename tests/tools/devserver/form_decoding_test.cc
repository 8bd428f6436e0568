/*
 * Checks that formDecode reads back what http::formEncode writes and gives no result for a broken
 * percent escape.
 */
#include "form_decoding.h"

#include "http/form_encoding.h"

#include <gtest/gtest.h>

namespace pellora::devserver {
namespace {

TEST(DevServerFormDecodingTest, UndoesTheBoardsEncoding) {
  const http::FormFields fields{{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                {"scope", "openid profile email"},
                                {"odd", "a+b&c=d%~ é"},
                                {"empty", ""}};
  EXPECT_EQ(formDecode(http::formEncode(fields)), fields);
  // The empty piece between two ampersands is skipped, and a name without an equals sign gets an
  // empty value.
  EXPECT_EQ(formDecode("a&&b=1"), (http::FormFields{{"a", ""}, {"b", "1"}}));
}

TEST(DevServerFormDecodingTest, RefusesBrokenEscapes) {
  EXPECT_FALSE(formDecode("a=%4"));
  EXPECT_FALSE(formDecode("a=%zz"));
  EXPECT_FALSE(formDecode("%=1"));
}

}  // namespace
}  // namespace pellora::devserver
