#pragma once

#include <stdexcept>

namespace pellora::view {

// Raised when localized texts are asked for a locale that their delegate cannot load: a
// programming fault, since the toolkit only loads locales that the delegate supports.
class LocalizationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace pellora::view
