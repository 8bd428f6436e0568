#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellora::http {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded: letters, digits and "-", ".", "_", "~" stay, a blank becomes
// "+", every other byte of the UTF-8 text becomes "%XX" (uppercase hex). libsoup's own encoder
// escapes "~", so it is not used.
std::string formEscape(std::string_view text);

// "name=value" pairs, both sides escaped, joined by "&", in the given order.
std::string formEncode(const FormFields& fields);

}  // namespace pellora::http
