#pragma once

#include "async/task.h"
#include "core/theme/app_palette.h"
#include "providers/providers.h"

namespace pellora {

// The colour palette in force. Changes show at once; the save follows.
class PaletteNotifier : public providers::Notifier<AppPalette> {
 public:
  // Takes the stored palette, if any; the state stays `blue` otherwise.
  async::Task<void> initialize();
  // Publishes `palette`, then completes once it has been saved.
  async::Task<void> setPalette(AppPalette palette);

 protected:
  AppPalette build(providers::Ref&) override { return AppPalette::blue; }

 private:
  // Counts the setter's calls: a stored value read before a later choice must not undo it.
  int changes_ = 0;
};

inline const providers::NotifierProvider<PaletteNotifier> paletteProvider{
    "paletteProvider", providers::Lifetime::keepAlive};

}  // namespace pellora
