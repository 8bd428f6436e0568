/*
 * Binds the generic stored-choice notifier to the announcement names, keeping its default until
 * initialize() reads the saved entry.
 */
#pragma once

#include "core/settings/announcement.h"
#include "core/settings/stored_choice_notifier.h"

namespace pellora {

using AnnouncementNotifier = StoredChoiceNotifier<AnnouncementChoice>;

inline const providers::NotifierProvider<AnnouncementNotifier> announcementProvider{
    "announcementProvider", providers::Lifetime::keepAlive};

}  // namespace pellora
