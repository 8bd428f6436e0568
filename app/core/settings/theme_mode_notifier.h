#pragma once

#include "async/task.h"
#include "core/settings/theme_mode.h"
#include "providers/providers.h"

namespace pellora {

// The theme mode in force. Changes show at once; the save follows.
class ThemeModeNotifier : public providers::Notifier<ThemeMode> {
 public:
  // Takes the stored mode, if any; the state stays `system` otherwise.
  async::Task<void> initialize();
  // Publishes `mode`, then completes once it has been saved.
  async::Task<void> setThemeMode(ThemeMode mode);

 protected:
  ThemeMode build(providers::Ref&) override { return ThemeMode::system; }

 private:
  // Counts the setter's calls: a stored value read before a later choice must not undo it.
  int changes_ = 0;
};

inline const providers::NotifierProvider<ThemeModeNotifier> themeModeProvider{
    "themeModeProvider", providers::Lifetime::keepAlive};

}  // namespace pellora
