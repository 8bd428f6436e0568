/*
 * Checks how a reply body is classified by its Content-Type: first the test for JSON media types,
 * then the decoding that relies on the same distinction. A decoded body offers JSON, text or
 * neither, and the tests look at both sides.
 */
#include "http/http_body.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using pellora::http::decodeBody;
using pellora::http::isJsonMediaType;

TEST(HttpBodyTest, JsonMediaTypesIgnoreParametersAndCase) {
  struct Case {
    const char* contentType;
    bool json;
  };
  // What counts is the part before the semicolon, trimmed and compared without regard to case. A
  // "+json" suffix needs a type in front of it, and the match must be exact, so
  // "application/jsonp" fails. JSON named in a parameter of text/html does not count.
  const Case cases[] = {
      {"application/json", true},
      {"application/json;charset=UTF-8", true},
      {"Application/JSON ; charset=utf-8", true},
      {"text/json", true},
      {"application/problem+json", true},
      {"application/vnd.api+JSON; q=1", true},
      {"+json", false},
      {"application/jsonp", false},
      {"application/json-seq", false},
      {"text/plain", false},
      {"text/html; profile=application/json", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contentType);
    EXPECT_EQ(isJsonMediaType(c.contentType), c.json);
  }
}

TEST(HttpBodyTest, DecodesJsonRepliesAndKeepsEverythingElseAsText) {
  const auto object = decodeBody("application/json; charset=UTF-8", R"({"error":"slow_down"})");
  ASSERT_NE(object.json(), nullptr);
  ASSERT_NE(object.jsonObject(), nullptr);
  EXPECT_EQ(object.json()->at("error"), "slow_down");
  EXPECT_FALSE(object.text());

  // An array is valid JSON but no object, so jsonObject() gives null while json() does not. Code
  // that looks up members has to check the former.
  const auto array = decodeBody("text/json", "[1,2]");
  ASSERT_NE(array.json(), nullptr);
  EXPECT_EQ(array.jsonObject(), nullptr);

  // An empty body is neither JSON nor text, even when the type promises JSON.
  const auto empty = decodeBody("application/json", "");
  EXPECT_EQ(empty.json(), nullptr);
  EXPECT_FALSE(empty.text());

  const auto html = decodeBody("text/html", "<h1>Bad gateway</h1>");
  EXPECT_EQ(html.json(), nullptr);
  EXPECT_EQ(html.text(), "<h1>Bad gateway</h1>");

  // Text that only looks like JSON stays text when the reply does not say it is JSON.
  EXPECT_EQ(decodeBody("", "{}").json(), nullptr);

  // A reply that says JSON but is not keeps its text, so it is not lost.
  const auto broken = decodeBody("application/json", "{\"error\":");
  EXPECT_EQ(broken.json(), nullptr);
  EXPECT_EQ(broken.text(), "{\"error\":");
}
