#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace pellora {

// How a newly ready number is announced besides the overlay: not at all, with a chime, or with a
// chime and the number spoken. Stored by name.
enum class Announcement { silent, chime, voice };

struct AnnouncementChoice {
  using Value = Announcement;
  static constexpr std::string_view key = "settings_announcement";
  static constexpr Value defaultValue = Announcement::chime;
  static constexpr std::array<std::pair<Value, std::string_view>, 3> names{{
      {Announcement::silent, "silent"},
      {Announcement::chime, "chime"},
      {Announcement::voice, "voice"},
  }};
};

}  // namespace pellora
