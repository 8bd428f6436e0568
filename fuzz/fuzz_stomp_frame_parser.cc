// Feeds arbitrary bytes to the STOMP frame parser, once whole and once in pieces, and checks
// that the pieces make no difference: the socket delivers frames split anywhere.
#include "stomp/stomp_frame_parser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

using pellora::stomp::StompFrameParser;
using pellora::stomp::StompParseEvent;

bool sameEvent(const StompParseEvent& a, const StompParseEvent& b) {
  return a.kind == b.kind && a.frame == b.frame;
}

void drain(StompFrameParser& parser, std::vector<StompParseEvent>& events) {
  while (auto event = parser.next()) events.push_back(std::move(*event));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // First byte: header escaping and a small frame limit now and then, so the limit paths run.
  // Second byte: the piece length.
  const bool escaping = data[0] & 1;
  const std::size_t maxFrameSize =
      (data[0] & 2) ? 16 + (data[0] >> 2) * 4 : StompFrameParser::kDefaultMaxFrameSize;
  const std::size_t piece = 1 + data[1] % 32;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  StompFrameParser whole(maxFrameSize);
  whole.setHeaderEscaping(escaping);
  std::vector<StompParseEvent> wholeEvents;
  whole.feed(bytes);
  drain(whole, wholeEvents);

  StompFrameParser split(maxFrameSize);
  split.setHeaderEscaping(escaping);
  std::vector<StompParseEvent> splitEvents;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    split.feed(bytes.substr(at, piece));
    drain(split, splitEvents);
  }

  if (whole.failed() != split.failed() || wholeEvents.size() != splitEvents.size()) {
    __builtin_trap();
  }
  for (std::size_t i = 0; i < wholeEvents.size(); ++i) {
    if (!sameEvent(wholeEvents[i], splitEvents[i])) __builtin_trap();
    // What the client does with every frame it receives.
    (void)wholeEvents[i].frame.textBody();
    (void)wholeEvents[i].frame.header("content-type");
  }
  return 0;
}
