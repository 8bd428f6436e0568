/*
 * Binds the generic stored-choice notifier to the number-size names, behind one keep-alive
 * provider that other code reads.
 */
#pragma once

#include "core/settings/number_size.h"
#include "core/settings/stored_choice_notifier.h"

namespace pellora {

using NumberSizeNotifier = StoredChoiceNotifier<NumberSizeChoice>;

inline const providers::NotifierProvider<NumberSizeNotifier> numberSizeProvider{
    "numberSizeProvider", providers::Lifetime::keepAlive};

}  // namespace pellora
