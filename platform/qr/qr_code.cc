#include "qr/qr_code.h"

#include <qrencode.h>

#include <memory>
#include <string>

namespace pellora::qr {

std::optional<QrCode> QrCode::encode(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string copy(text);
  // Version 0 asks for the smallest version that fits. A text with a NUL byte cannot go through
  // the mode-optimizing C-string call; it goes in whole as 8-bit data.
  QRcode* raw =
      copy.find('\0') == std::string::npos
          ? QRcode_encodeString(copy.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1)
          : QRcode_encodeData(static_cast<int>(copy.size()),
                              reinterpret_cast<const unsigned char*>(copy.data()), 0, QR_ECLEVEL_L);
  // Null with errno ERANGE when the text is too long for version 40.
  if (!raw) return std::nullopt;
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(raw, QRcode_free);
  std::vector<bool> dark(static_cast<std::size_t>(code->width * code->width));
  for (std::size_t i = 0; i < dark.size(); ++i) dark[i] = (code->data[i] & 1) != 0;
  return QrCode(code->version, code->width, std::move(dark));
}

}  // namespace pellora::qr
