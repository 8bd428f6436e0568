/*
 * Checks how a StompFrame answers for its headers and its text body, and which bytes
 * StompFrameWriter makes of a frame. The last test joins writer and parser: with escaping turned
 * on at both ends, a frame has to come back equal to the one written.
 */
#include "stomp/stomp_frame.h"
#include "stomp/stomp_frame_parser.h"
#include "stomp/stomp_frame_writer.h"
#include "stomp/stomp_header_escaping.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using pellora::stomp::StompFrame;
using pellora::stomp::StompFrameParser;
using pellora::stomp::StompFrameWriter;
using namespace std::string_literals;

TEST(StompFrameTest, TextBodyOnlyWithADeclaredNonOctetStreamType) {
  struct Case {
    // An absent type and an empty one are different cases: the first gives no text, the second
    // does.
    std::optional<std::string> contentType;
    std::string body;
    std::optional<std::string> text;
  };
  // The octet-stream type is recognised whatever its letter case and with parameters behind it. In
  // the last row the NUL stays in the text, while the byte ff, which is not valid UTF-8, becomes
  // the three bytes of the replacement character.
  const Case cases[] = {
      {std::nullopt, "{}", std::nullopt},
      {"application/octet-stream", "{}", std::nullopt},
      {"Application/Octet-Stream; x=1", "{}", std::nullopt},
      {"application/json", R"({"ready":[2]})", R"({"ready":[2]})"},
      {"text/plain;charset=utf-8", "caf\xc3\xa9", "caf\xc3\xa9"},
      {"", "empty type is still a type", "empty type is still a type"},
      {"text/plain", "a\0b\xff"s, "a\0b\xef\xbf\xbd"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contentType.value_or("(none)"));
    StompFrame frame{"MESSAGE", {{"subscription", "sub-0"}}, c.body};
    // The header is added only when the row has one, which keeps "no header" apart from "header
    // with an empty value".
    if (c.contentType) frame.headers.emplace_back("content-type", *c.contentType);
    EXPECT_EQ(frame.textBody(), c.text);
  }
}

TEST(StompFrameTest, TheFirstOfRepeatedHeadersCounts) {
  const StompFrame frame{"MESSAGE", {{"a", "1"}, {"b", "2"}, {"a", "3"}}, {}};
  EXPECT_EQ(frame.header("a"), "1");
  EXPECT_EQ(frame.header("c"), std::nullopt);
}

TEST(StompFrameWriterTest, EscapesHeadersOnlyWhenAskedAndNeverInConnect) {
  const StompFrame subscribe{"SUBSCRIBE", {{"destination", "/a:b\\c\nd\re"}, {"id", "sub-0"}}, {}};
  const StompFrame connect{
      "CONNECT", {{"Authorization", "Bearer a:b\\c"}, {"heart-beat", "5000,5000"}}, {}};
  const StompFrame connected{"CONNECTED", {{"server", "x:y"}}, {}};
  StompFrameWriter writer;
  // Escaping is off in a new writer, so colon, backslash, line feed and carriage return go out as
  // they are.
  EXPECT_EQ(writer.write(subscribe), "SUBSCRIBE\ndestination:/a:b\\c\nd\re\nid:sub-0\n\n\0"s);
  writer.setHeaderEscaping(true);
  EXPECT_EQ(writer.write(subscribe), "SUBSCRIBE\ndestination:/a\\cb\\\\c\\nd\\re\nid:sub-0\n\n\0"s);
  // Escaping is still on here; the command alone makes the writer leave these headers as they are,
  // and the same holds for CONNECTED below.
  EXPECT_EQ(writer.write(connect),
            "CONNECT\nAuthorization:Bearer a:b\\c\nheart-beat:5000,5000\n\n\0"s);
  EXPECT_EQ(writer.write(connected), "CONNECTED\nserver:x:y\n\n\0"s);
  // The NUL inside the body is written like any other byte, and the closing NUL follows it. The
  // content-length in the output is the frame's own header.
  EXPECT_EQ(writer.write({"SEND", {{"content-length", "3"}}, "a\0b"s}),
            "SEND\ncontent-length:3\n\na\0b\0"s);
}

TEST(StompFrameWriterTest, WhatTheWriterEscapesTheParserReadsBack) {
  // All four characters that have an escape occur here, two of them in a header name, so names
  // must be escaped as well as values.
  const StompFrame frame{
      "MESSAGE", {{"we:ird\\name", "line\nfeed\rreturn:colon\\slash"}, {"plain", "x"}}, {}};
  StompFrameWriter writer;
  writer.setHeaderEscaping(true);
  StompFrameParser parser;
  parser.setHeaderEscaping(true);
  parser.feed(writer.write(frame));
  const auto read = parser.next();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->frame, frame);
  // A backslash with nothing behind it is no complete escape, so the whole value is refused.
  EXPECT_EQ(pellora::stomp::unescapeHeader("trailing\\"), std::nullopt);
}
