#pragma once

#include "http/form_encoding.h"

#include <optional>
#include <string_view>

namespace pellora::devserver {

// The reverse of http::formEncode: pairs split at "&" and the first "=", "+" read as a blank and
// "%XX" as one byte. Nothing for a malformed "%" escape. A pair without "=" is a name with an
// empty value; empty pairs ("a=1&&b=2") are skipped, as browsers do.
std::optional<http::FormFields> formDecode(std::string_view body);

}  // namespace pellora::devserver
