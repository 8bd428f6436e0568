#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace pellora::qr {

// The modules of one QR code: error correction level L, the smallest version that holds the
// text. A square of size() by size() modules without the quiet zone.
class QrCode {
 public:
  // None when no version holds the text (or the text is empty): the caller draws no code.
  static std::optional<QrCode> encode(std::string_view text);

  int version() const { return version_; }
  int size() const { return size_; }
  // Whether the module in column x, row y is dark.
  bool isDark(int x, int y) const { return dark_[static_cast<std::size_t>(y * size_ + x)]; }

  bool operator==(const QrCode&) const = default;

 private:
  QrCode(int version, int size, std::vector<bool> dark)
      : version_(version), size_(size), dark_(std::move(dark)) {}

  int version_;
  int size_;
  std::vector<bool> dark_;
};

}  // namespace pellora::qr
