/*
 * Draws random bytes from the kernel and turns them into text, either unpadded base64url or a
 * hyphenated user code. Tokens and user codes both start from randomBytes, so a failed kernel call
 * reaches their callers as an exception. Nothing is kept between calls.
 */
#include "random_text.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace pellora::devserver {

namespace {

constexpr std::string_view kUserCodeLetters = "BCDFGHJKLMNPQRSTVWXZ";

}  // namespace

std::string randomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    // getrandom may deliver fewer bytes than asked, so each pass requests only the remainder.
    const ssize_t got = getrandom(bytes.data() + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random bytes from the kernel");
    }
    filled += static_cast<std::size_t>(got);
  }
  return bytes;
}

std::string base64Url(std::string_view bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // Rounds up without padding: 32 bytes need (128 + 2) / 3 = 43 characters.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One leftover byte gives two characters, two give three, with zeros for the missing bits:
    // 0xFF alone becomes "_w".
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    if (rest == 2) out += alphabet[(n >> 6) & 63];
  }
  return out;
}

std::string randomToken(std::size_t bytes) {
  return base64Url(randomBytes(bytes));
}

std::string randomUserCode() {
  std::string code;
  while (code.size() < 9) {
    // Rejected bytes can leave the code short, hence the outer loop. Byte 45 gives 45 % 20 = 5, an
    // H.
    for (const unsigned char byte : randomBytes(8)) {
      // 240 is the largest multiple of 20 below 256: higher bytes would favour the first letters.
      if (byte >= 240) continue;
      if (code.size() == 4) code += '-';
      code += kUserCodeLetters[byte % kUserCodeLetters.size()];
      if (code.size() == 9) break;
    }
  }
  return code;
}

}  // namespace pellora::devserver
