#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellora::stomp {

using StompHeader = std::pair<std::string, std::string>;
// Headers in the order they appear on the wire; a name may repeat.
using StompHeaders = std::vector<StompHeader>;

// One STOMP frame. It has no text form on purpose: a CONNECT frame carries the access token.
struct StompFrame {
  std::string command;
  StompHeaders headers;
  // Raw bytes; may hold NULs when the frame had a content-length.
  std::string body;

  // The first value of header `name`: when a header repeats, the first one counts.
  std::optional<std::string_view> header(std::string_view name) const;

  // The body as UTF-8 text, or nothing when the frame has no content-type or declares
  // application/octet-stream (its body then stays bytes). Invalid UTF-8 sequences become U+FFFD.
  std::optional<std::string> textBody() const;

  bool operator==(const StompFrame&) const = default;
};

// Receives the MESSAGE frames of one subscription.
using MessageHandler = std::function<void(const StompFrame& message)>;

}  // namespace pellora::stomp
