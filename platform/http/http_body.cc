/*
 * Decides by media type whether a reply's bytes become a parsed JSON value or stay text, with text
 * also the fallback when parsing fails.
 */
#include "http/http_body.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include <utility>

namespace pellora::http {

HttpBody HttpBody::fromJson(nlohmann::json value) {
  HttpBody body;
  // The value is const and shared, so copying a body does not copy the JSON tree.
  body.json_ = std::make_shared<const nlohmann::json>(std::move(value));
  return body;
}

HttpBody HttpBody::fromText(std::string text) {
  HttpBody body;
  body.text_ = std::move(text);
  return body;
}

const nlohmann::json* HttpBody::jsonObject() const {
  return json_ && json_->is_object() ? json_.get() : nullptr;
}

bool isJsonMediaType(std::string_view contentType) {
  // Without a ";" `find` gives npos, and `substr` then takes the whole header.
  auto type = contentType.substr(0, contentType.find(';'));
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (!type.empty() && isBlank(type.front())) type.remove_prefix(1);
  while (!type.empty() && isBlank(type.back())) type.remove_suffix(1);
  std::string lower(type);
  for (char& c : lower) c = g_ascii_tolower(c);
  // The size test refuses a bare "+json", which has no subtype before the suffix.
  return lower == "application/json" || lower == "text/json" ||
         (lower.size() > 5 && lower.ends_with("+json"));
}

HttpBody decodeBody(std::string_view contentType, std::string bytes) {
  if (!isJsonMediaType(contentType)) return HttpBody::fromText(std::move(bytes));
  if (bytes.empty()) return HttpBody();
  // Parsing only reads `bytes`, so they are still intact to be moved into the text when the result
  // is discarded.
  auto value = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return HttpBody::fromText(std::move(bytes));
  return HttpBody::fromJson(std::move(value));
}

}  // namespace pellora::http
