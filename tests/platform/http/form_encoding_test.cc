/*
 * Checks form encoding with fixed input and output pairs, first for single strings and then for
 * whole field lists.
 */
#include "http/form_encoding.h"

#include <gtest/gtest.h>

using pellora::http::formEncode;
using pellora::http::formEscape;

TEST(FormEncodingTest, EscapesEveryByteButTheUnreservedOnes) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  // A space becomes a plus sign, so a literal plus has to be escaped as %2B. Other escapes work on
  // UTF-8 bytes, with upper-case hex digits: "á" is the two bytes C3 A1 and gives %C3%A1.
  const Case cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"openid profile email", "openid+profile+email"},
      {"urn:ietf:params:oauth:grant-type:device_code",
       "urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code"},
      {"a+b&c=d/e?f#g%h", "a%2Bb%26c%3Dd%2Fe%3Ff%23g%25h"},
      {"*!'()", "%2A%21%27%28%29"},
      {"\t\n\x7f", "%09%0A%7F"},
      {"árvíztűrő", "%C3%A1rv%C3%ADzt%C5%B1r%C5%91"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formEscape(c.text), c.escaped);
  }
}

TEST(FormEncodingTest, JoinsTheFieldsInTheirOrder) {
  EXPECT_EQ(formEncode({{"client_id", "pellora"}, {"scope", "openid profile email"}}),
            "client_id=pellora&scope=openid+profile+email");
  // Names are escaped like values, and an empty value keeps its equals sign.
  EXPECT_EQ(formEncode({{"a b", "="}, {"empty", ""}}), "a+b=%3D&empty=");
  EXPECT_EQ(formEncode({}), "");
}
