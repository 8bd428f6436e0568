#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellora::stomp {

// STOMP 1.2 header escaping: backslash, line feed, carriage return and colon become "\\", "\n",
// "\r" and "\c".
std::string escapeHeader(std::string_view text);
// The reverse; nothing for an undefined escape sequence or a trailing backslash.
std::optional<std::string> unescapeHeader(std::string_view text);

}  // namespace pellora::stomp
