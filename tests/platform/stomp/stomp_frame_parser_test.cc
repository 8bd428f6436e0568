/*
 * Feeds byte strings to StompFrameParser and compares what it gives back with lists of short
 * readable strings. The helper parse runs a fresh parser over a list of pieces and describe turns
 * each item into text, so a table row needs nothing but input, expected text and settings. The
 * splitting test reuses parse to show that the places where a stream is cut do not matter. The
 * last test drives a parser by hand, because it has to change the escaping between two calls of
 * next().
 */
#include "stomp/stomp_frame_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using pellora::stomp::StompFrameParser;
using pellora::stomp::StompParseEvent;
using namespace std::string_literals;

namespace {

// "COMMAND a=1;b=2 |body|", "heart-beat", "malformed" or "protocol error"; NUL shows as "\0".
std::string describe(const StompParseEvent& event) {
  // Only a frame goes on to the text below; the other kinds return here without looking at
  // event.frame.
  switch (event.kind) {
    case StompParseEvent::Kind::heartBeat:
      return "heart-beat";
    case StompParseEvent::Kind::malformedFrame:
      return "malformed";
    case StompParseEvent::Kind::protocolError:
      return "protocol error";
    case StompParseEvent::Kind::frame:
      break;
  }
  // The space after the command and the one before the bar are both written even without headers,
  // so a bare frame A reads "A  ||" with two spaces.
  std::string text = event.frame.command + " ";
  // Headers keep their order and repetitions, so a lost, merged or reordered header changes the
  // text.
  for (std::size_t i = 0; i < event.frame.headers.size(); ++i) {
    if (i > 0) text += ";";
    text += event.frame.headers[i].first + "=" + event.frame.headers[i].second;
  }
  text += " |";
  // A NUL becomes the two characters backslash and 0, which makes a NUL kept in the body visible
  // in the expected strings and in failure messages.
  for (const char c : event.frame.body) text += c == '\0' ? "\\0"s : std::string(1, c);
  return text + "|";
}

// Feeds the pieces one after the other, taking out everything complete after each.
std::vector<std::string> parse(const std::vector<std::string>& pieces, bool escaping = false,
                               std::size_t maxFrameSize = StompFrameParser::kDefaultMaxFrameSize) {
  // A new parser for each call keeps half-read input and a protocol error from reaching the next
  // case.
  StompFrameParser parser(maxFrameSize);
  parser.setHeaderEscaping(escaping);
  std::vector<std::string> events;
  for (const auto& piece : pieces) {
    // Items are taken out before the next piece is fed, so a frame cut in two has to survive a
    // next() that finds nothing complete.
    parser.feed(piece);
    while (auto event = parser.next()) events.push_back(describe(*event));
  }
  return events;
}

// One row of the table. The last two fields have defaults; a row that sets the size limit must
// also spell out escaping, because the values are given in order.
struct Case {
  const char* name;
  std::vector<std::string> pieces;
  std::vector<std::string> expected;
  bool escaping = false;
  std::size_t maxFrameSize = StompFrameParser::kDefaultMaxFrameSize;
};

}  // namespace

// Two kinds of failure are told apart here. A malformed frame costs only itself, and the parser
// goes on with the frame after it. A protocol error ends the stream: rows with a good frame A
// behind the error expect nothing more.
TEST(StompFrameParserTest, ReadsFramesHeartBeatsAndBadInput) {
  // The limit counts head, body and closing NUL: "A\n\n" is 3 bytes, "123456" 6 and the NUL 1,
  // which just fits 10, while a seventh body byte fails before any NUL arrives. A skipped frame
  // still honours its content-length: in the broken header row the body "a\0b" is skipped as a
  // whole, otherwise "b" would show up as a second malformed item. In the wrap-around row the head
  // has 39 bytes and the NUL 1, and the number given is 2^64 less 40, so a plain sum would come to
  // 0.
  const std::vector<Case> cases = {
      {"frame without body",
       {"RECEIPT\nreceipt-id:disconnect-0\n\n\0"s},
       {"RECEIPT receipt-id=disconnect-0 ||"}},
      {"broker message: content-length, NUL, then a line feed",
       {"MESSAGE\nsubscription:sub-0\nx-broker:node-1\ncontent-length:5\n\nhello\0\n"s},
       {"MESSAGE subscription=sub-0;x-broker=node-1;content-length=5 |hello|", "heart-beat"}},
      {"two frames and heart-beats in one piece",
       {"\nA\n\n\0\n\nB\n\n\0"s},
       {"heart-beat", "A  ||", "heart-beat", "heart-beat", "B  ||"}},
      {"CR LF lines and heart-beats",
       {"\r\nMESSAGE\r\na:1\r\n\r\nx\0"s},
       {"heart-beat", "MESSAGE a=1 |x|"}},
      {"CR LF heart-beat split between pieces", {"\r", "\n"}, {"heart-beat"}},
      {"content-length keeps NULs in the body",
       {"MESSAGE\ncontent-length:3\n\na\0b\0"s},
       {"MESSAGE content-length=3 |a\\0b|"}},
      {"without content-length the body ends at the first NUL",
       {"MESSAGE\n\nab\0cd\n\n\0"s},
       {"MESSAGE  |ab|", "cd  ||"}},
      {"a content-length that is no number falls back to the NUL",
       {"MESSAGE\ncontent-length:12x\n\nhi\0"s},
       {"MESSAGE content-length=12x |hi|"}},
      {"content-length larger than what arrived waits for the rest",
       {"MESSAGE\ncontent-length:10\n\n01234", "56789\0"s},
       {"MESSAGE content-length=10 |0123456789|"}},
      {"no NUL where content-length ends the body: the stream is lost",
       {"MESSAGE\ncontent-length:2\n\nabc\0A\n\n\0"s},
       {"protocol error"}},
      {"nothing after a protocol error",
       {"MESSAGE\ncontent-length:0\n\nX", "A\n\n\0"s},
       {"protocol error"}},
      {"repeated headers in order, values keep their colons",
       {"MESSAGE\na:1\na:2\nurl:ws://h:1/p\nempty:\n\n\0"s},
       {"MESSAGE a=1;a=2;url=ws://h:1/p;empty= ||"}},
      {"unknown command passes through", {"PING\nwhatever:1\n\n\0"s}, {"PING whatever=1 ||"}},
      {"escaped headers decoded",
       {"MESSAGE\nk\\cey:a\\nb\\\\c\\rd\n\n\0"s},
       {"MESSAGE k:ey=a\nb\\c\rd ||"},
       true},
      {"escapes kept as they are without escaping",
       {"MESSAGE\nk\\cey:a\\nb\n\n\0"s},
       {"MESSAGE k\\cey=a\\nb ||"},
       false},
      {"undefined escape skips the frame only",
       {"MESSAGE\nk:\\t\n\nx\0A\n\n\0"s},
       {"malformed", "A  ||"},
       true},
      {"header line without colon skips the frame only",
       {"MESSAGE\nbroken header\ncontent-length:3\n\na\0b\0A\n\n\0"s},
       {"malformed", "A  ||"}},
      {"garbage up to a NUL skips only the garbage",
       {"\x01\x02\xff garbage\0A\n\n\0"s},
       {"malformed", "A  ||"}},
      {"frame of exactly the limit", {"A\n\n123456\0"s}, {"A  |123456|"}, false, 10},
      {"body beyond the limit", {"A\n\n1234567"s}, {"protocol error"}, false, 10},
      {"head beyond the limit", {"A\nheader:12345"s}, {"protocol error"}, false, 10},
      // Found by fuzzing: the limit held only when the head arrived without its NUL.
      {"head beyond the limit, cut short by a NUL",
       {"A\nheader:12345\0"s},
       {"protocol error"},
       false,
       10},
      {"head within the limit, cut short by a NUL", {"A\nheader:\0"s}, {"malformed"}, false, 10},
      {"content-length beyond the limit fails before the body arrives",
       {"A\ncontent-length:100\n\n"s},
       {"protocol error"},
       false,
       64},
      {"content-length too large for any number",
       {"A\ncontent-length:99999999999999999999999\n\n"s},
       {"protocol error"}},
      // 2^64 less the head and its NUL: added to the head, the end would wrap to the frame before.
      {"content-length that wraps around past the head",
       {"B\n\n\0A\ncontent-length:18446744073709551576\n\n"s},
       {"B  ||", "protocol error"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole lists are compared, so an extra item fails a case just as a missing or a wrong one
    // does.
    EXPECT_EQ(parse(c.pieces, c.escaping, c.maxFrameSize), c.expected);
  }
}

// Network reads may end at any byte, so the parser has to keep its place inside a line end, a
// header, an escape or a counted body.
TEST(StompFrameParserTest, AnySplitOfTheStreamGivesTheSameItems) {
  // The stream mixes LF and CR LF lines, an escaped header, a body of 9 counted bytes with a NUL
  // as its sixth, and a body that ends at its first NUL.
  const std::string stream =
      "\nMESSAGE\nsubscription:sub-0\ncontent-type:application/json\nnote:a\\cb\n"
      "content-length:9\n\n{\"n\":\0 1}\0\n\r\nRECEIPT\r\nreceipt-id:disconnect-0\r\n\r\n\0"s +
      "ERROR\nmessage:bad\n\nno length here\0\n"s;
  // The uncut reading is checked against a written list first; only then can it serve as the
  // measure for the cut ones.
  const auto whole = parse({stream}, true);
  ASSERT_EQ(whole, (std::vector<std::string>{
                       "heart-beat",
                       "MESSAGE subscription=sub-0;content-type=application/json;note=a:b;"
                       "content-length=9 |{\"n\":\\0 1}|",
                       "heart-beat", "heart-beat", "RECEIPT receipt-id=disconnect-0 ||",
                       "ERROR message=bad |no length here|", "heart-beat"}));
  // Both ends are included, so the first and the last round feed an empty piece, which must
  // neither add an item nor disturb the rest.
  for (std::size_t at = 0; at <= stream.size(); ++at) {
    SCOPED_TRACE(at);
    EXPECT_EQ(parse({stream.substr(0, at), stream.substr(at)}, true), whole);
  }
  std::vector<std::string> bytes;
  // Each string is built from a count and a character, so a NUL gives a piece of length 1 and not
  // an empty one.
  for (const char c : stream) bytes.emplace_back(1, c);
  EXPECT_EQ(parse(bytes, true), whole);
}

// CONNECTED decides whether the frames behind it are escaped, even within the same piece.
TEST(StompFrameParserTest, EscapingCanBeTurnedOnBetweenFramesOfOnePiece) {
  StompFrameParser parser;
  // Both frames are in the parser before the first next(), so header decoding must wait until a
  // frame is taken out. Decoding during feed() would read the second frame with the old setting.
  parser.feed("CONNECTED\nversion:1.2\nserver:a\\cb\n\n\0MESSAGE\nnote:a\\cb\n\n\0"s);
  auto connected = parser.next();
  ASSERT_TRUE(connected.has_value());
  EXPECT_EQ(connected->frame.header("server"), "a\\cb");
  // This has to come between the two next() calls: the first frame keeps its backslash sequence,
  // and the second turns the same bytes into a colon.
  parser.setHeaderEscaping(true);
  auto message = parser.next();
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->frame.header("note"), "a:b");
}
