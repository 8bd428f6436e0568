/*
 * Converts header text to its escaped form and back in one pass each, so that unescaping an
 * escaped text gives the original again.
 */
#include "stomp/stomp_header_escaping.h"

namespace pellora::stomp {

std::string escapeHeader(std::string_view text) {
  std::string escaped;
  // A lower bound: each escaped character adds one byte more.
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case ':':
        escaped += "\\c";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::optional<std::string> unescapeHeader(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      plain += text[i];
      continue;
    }
    // Steps to the character after the backslash; in a three-byte text ending in one, i becomes 3
    // and there is nothing to read.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        plain += '\\';
        break;
      case 'n':
        plain += '\n';
        break;
      case 'r':
        plain += '\r';
        break;
      case 'c':
        plain += ':';
        break;
      // One unknown sequence refuses the whole text, so no partly decoded value gets out.
      default:
        return std::nullopt;
    }
  }
  return plain;
}

}  // namespace pellora::stomp
