#pragma once

#include "view/locale.h"

#include <memory>

namespace pellora::view {

// Loads the localized resources of type T for a locale; the root view holds one per kind of
// resource and asks it again only when the resolved locale changes or shouldReload says so.
template <typename T>
class LocalizationsDelegate {
 public:
  virtual ~LocalizationsDelegate() = default;
  virtual bool isSupported(const Locale& locale) const = 0;
  // Called only for supported locales; the result is ready at once.
  virtual std::shared_ptr<const T> load(const Locale& locale) const = 0;
  // Whether the resources must be loaded again after the root view replaced `old` by this one.
  virtual bool shouldReload(const LocalizationsDelegate& old) const = 0;
};

}  // namespace pellora::view
