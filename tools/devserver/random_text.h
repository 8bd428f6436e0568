#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pellora::devserver {

// Codes and tokens come from the kernel's random source (getrandom, the same bytes as
// /dev/urandom). A development server could make do with GLib's generator, but its codes look
// exactly like production ones, and copying weak randomness from a tool into a product is how
// such things start.
std::string randomBytes(std::size_t count);

// Base64url without padding: the alphabet of JWT segments.
std::string base64Url(std::string_view bytes);

// `bytes` random bytes as base64url text.
std::string randomToken(std::size_t bytes);

// "XXXX-XXXX" from the 20 consonants that RFC 8628 suggests for user codes: no vowels (no words
// by accident) and no letters that read like digits.
std::string randomUserCode();

}  // namespace pellora::devserver
