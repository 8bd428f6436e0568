#pragma once

#include "async/task.h"
#include "providers/providers.h"
#include "view/locale.h"

#include <optional>

namespace pellora {

// The language the user asked for; none lets the desktop's languages decide. Read once at start
// and never changed while the program runs.
class LocaleNotifier : public providers::Notifier<std::optional<view::Locale>> {
 public:
  // Takes the stored language code, unchanged, as the locale's language (no country).
  async::Task<void> initialize();

 protected:
  std::optional<view::Locale> build(providers::Ref&) override { return std::nullopt; }
};

inline const providers::NotifierProvider<LocaleNotifier> localeProvider{
    "localeProvider", providers::Lifetime::keepAlive};

}  // namespace pellora
