#pragma once

#include "providers/providers.h"
#include "view/messenger_key.h"

#include <memory>

namespace pellora {

// The key of the root's message area: code far from the root reaches the area through it.
inline const providers::Provider<view::MessengerKey> messengerKeyProvider{
    "messengerKeyProvider", providers::Lifetime::keepAlive,
    [](providers::Ref&) { return std::make_shared<view::MessengerKey>(); }};

}  // namespace pellora
