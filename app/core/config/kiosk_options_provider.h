#pragma once

#include "core/config/kiosk_options.h"
#include "providers/provider.h"

#include <memory>

namespace pellora {

// The kiosk options of this run. Not kiosk unless the entry routine, which has the command line,
// overrides it with what the arguments say.
inline const providers::Provider<KioskOptions> kioskOptionsProvider{
    "kioskOptionsProvider", providers::Lifetime::keepAlive,
    [](providers::Ref&) { return std::make_shared<KioskOptions>(); }};

}  // namespace pellora
