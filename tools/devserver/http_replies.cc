/*
 * Thin wrappers around libsoup's server messages that set a status and a typed body for replies,
 * and give the request's method, body and media type as C++ strings or answers.
 */
#include "http_replies.h"

#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

namespace pellora::devserver {

void replyJson(SoupServerMessage* message, unsigned status, const nlohmann::ordered_json& body) {
  const std::string text = body.dump();
  soup_server_message_set_status(message, status, nullptr);
  // Copy mode gives libsoup its own bytes, since text ends with this call. The content type passes
  // through a std::string because a string_view promises no terminating NUL.
  soup_server_message_set_response(message, std::string(kJsonContentType).c_str(), SOUP_MEMORY_COPY,
                                   text.data(), text.size());
}

void replyHtml(SoupServerMessage* message, unsigned status, const std::string& html) {
  soup_server_message_set_status(message, status, nullptr);
  soup_server_message_set_response(message, "text/html;charset=UTF-8", SOUP_MEMORY_COPY,
                                   html.data(), html.size());
}

void replyError(SoupServerMessage* message, unsigned status, std::string_view error) {
  replyJson(message, status, {{"error", error}});
}

std::string_view requestMethod(SoupServerMessage* message) {
  return soup_server_message_get_method(message);
}

std::string requestBody(SoupServerMessage* message) {
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  return std::string(body->data ? body->data : "", static_cast<std::size_t>(body->length));
}

bool requestHasMediaType(SoupServerMessage* message, std::string_view mediaType) {
  // libsoup returns the type without its parameters, or null when there is no usable header, which
  // counts as no match.
  const char* type = soup_message_headers_get_content_type(
      soup_server_message_get_request_headers(message), nullptr);
  return type && g_ascii_strcasecmp(type, std::string(mediaType).c_str()) == 0;
}

}  // namespace pellora::devserver
