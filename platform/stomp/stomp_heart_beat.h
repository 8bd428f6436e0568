#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace pellora::stomp {

// The heart-beats of one session, settled from what we offered in CONNECT and what the server
// answered in CONNECTED. A zero period means "none".
struct HeartBeatPlan {
  // How often we send a line feed.
  std::chrono::milliseconds sendEvery{0};
  // How often we look at when the server last sent anything; more than twice this period of
  // silence ends the connection.
  std::chrono::milliseconds checkEvery{0};

  bool operator==(const HeartBeatPlan&) const = default;
};

// `serverHeader` is CONNECTED's "heart-beat" value "sx,sy" (absent or unreadable means "0,0").
// We send when both we (`outgoing`) and the server (sy) want it, at the slower of the two
// periods; we watch when both we (`incoming`) and the server (sx) want it, likewise.
HeartBeatPlan planHeartBeats(std::optional<std::string_view> serverHeader,
                             std::chrono::milliseconds outgoing,
                             std::chrono::milliseconds incoming);

}  // namespace pellora::stomp
