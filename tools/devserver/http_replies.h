#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

typedef struct _SoupServerMessage SoupServerMessage;

namespace pellora::devserver {

// The content type real servers give JSON, parameter and all.
inline constexpr std::string_view kJsonContentType = "application/json;charset=UTF-8";

void replyJson(SoupServerMessage* message, unsigned status, const nlohmann::ordered_json& body);
void replyHtml(SoupServerMessage* message, unsigned status, const std::string& html);
// A JSON {"error": ...} reply for the control API and for methods a path does not take.
void replyError(SoupServerMessage* message, unsigned status, std::string_view error);

std::string_view requestMethod(SoupServerMessage* message);
std::string requestBody(SoupServerMessage* message);
// Whether the request's media type is `mediaType`, whatever its parameters and letter case.
bool requestHasMediaType(SoupServerMessage* message, std::string_view mediaType);

}  // namespace pellora::devserver
