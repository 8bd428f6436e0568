#pragma once

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pellora::http {

// The decoded body of a reply: a JSON value when the reply says it is JSON, otherwise its text.
// An empty JSON reply has neither.
class HttpBody {
 public:
  HttpBody() = default;
  static HttpBody fromJson(nlohmann::json value);
  static HttpBody fromText(std::string text);

  // The decoded JSON value, or null when the body is text or empty.
  const nlohmann::json* json() const { return json_.get(); }
  // The JSON value when it is an object, else null.
  const nlohmann::json* jsonObject() const;
  const std::optional<std::string>& text() const { return text_; }

 private:
  std::shared_ptr<const nlohmann::json> json_;
  std::optional<std::string> text_;
};

// True for "application/json", "text/json" and any "+json" type, whatever the parameters and
// the letter case ("Application/JSON; charset=UTF-8" is JSON).
bool isJsonMediaType(std::string_view contentType);

// Decodes `bytes` by the reply's Content-Type header (empty when it had none). A body that claims
// to be JSON but does not parse is kept as text, so the reply is never lost and whoever expects
// an object sees that it has none.
HttpBody decodeBody(std::string_view contentType, std::string bytes);

}  // namespace pellora::http
