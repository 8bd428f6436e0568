#include "stomp/stomp_frame.h"

#include <glib.h>

namespace pellora::stomp {

namespace {

// The media type of a content-type value, without parameters or surrounding blanks, so that
// "Application/Octet-Stream; x=y" is still a byte body.
bool isOctetStream(std::string_view contentType) {
  contentType = contentType.substr(0, contentType.find(';'));
  const auto first = contentType.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  const auto last = contentType.find_last_not_of(" \t");
  const std::string_view type = contentType.substr(first, last - first + 1);
  constexpr std::string_view octetStream = "application/octet-stream";
  return type.size() == octetStream.size() &&
         g_ascii_strncasecmp(type.data(), octetStream.data(), type.size()) == 0;
}

}  // namespace

std::optional<std::string_view> StompFrame::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::optional<std::string> StompFrame::textBody() const {
  const auto contentType = header("content-type");
  if (!contentType || isOctetStream(*contentType)) return std::nullopt;
  // NUL is valid text here (GLib's validator stops at it); each invalid byte becomes U+FFFD.
  std::string text;
  text.reserve(body.size());
  const char* next = body.data();
  const char* const end = next + body.size();
  while (next < end) {
    const gchar* stop = nullptr;
    g_utf8_validate_len(next, static_cast<gsize>(end - next), &stop);
    text.append(next, stop);
    if (stop == end) break;
    text.append(*stop == '\0' ? std::string_view("\0", 1) : std::string_view("\xEF\xBF\xBD"));
    next = stop + 1;
  }
  return text;
}

}  // namespace pellora::stomp
