#pragma once

#include "async/date_time.h"
#include "http/http_body.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace pellora {

// Typed reads of the members of an identity provider reply. Each throws AuthReplyFormatError
// naming the member when it is missing (for required ones), null (ditto), of the wrong type or
// out of range. Optional members that are absent or null give no value.

// The reply body as a JSON object.
const nlohmann::json& replyObject(const http::HttpBody& body);

std::string requiredText(const nlohmann::json& reply, const char* member);
std::optional<std::string> optionalText(const nlohmann::json& reply, const char* member);

// A number of seconds; a fractional part is dropped (toward zero). Numbers outside the signed
// 64-bit range are out of range.
std::int64_t requiredSeconds(const nlohmann::json& reply, const char* member);
std::optional<std::int64_t> optionalSeconds(const nlohmann::json& reply, const char* member);

// `now` plus `seconds` of `member`; out of range when it leaves the years a date-time can show
// (1 to 9999), so every expiry can be written as a date.
async::DateTime expiryAfter(async::DateTime now, std::int64_t seconds, const char* member);

}  // namespace pellora
