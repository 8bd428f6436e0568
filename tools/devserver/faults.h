#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace pellora::devserver {

// Faults the server plays on purpose, so end-to-end tests and people trying the board can meet
// the failures of real servers. Each starts from its command-line option and can be switched at
// run time through the control API; a switch applies to what happens next (a renewal, a new
// connection, a CONNECT), not to connections that are already stalled or have agreed on
// heart-beats.
struct Faults {
  // Every refresh_token grant is answered 400 invalid_grant; the refresh tokens stay valid.
  bool refuseRenewals = false;
  // WebSocket upgrades are read and never answered.
  bool stallHandshake = false;
  // CONNECT is never answered; nothing else on that connection is either.
  bool stallConnect = false;
  // CONNECTED offers heart-beat:0,0, so neither side sends heart-beats or watches for them.
  bool noHeartBeats = false;
  // Every CONNECT is answered with an ERROR frame and a close, whatever its token.
  bool refuseConnect = false;
};

// {"refuseRenewals": false, "stallHandshake": false, ...}: every fault by name.
nlohmann::ordered_json faultsJson(const Faults& faults);

// Switches the faults that `changes` names (a JSON object of booleans, by the names above) and
// leaves the others. On anything else, gives a message for people and changes nothing.
std::optional<std::string> applyFaultChanges(Faults& faults, const nlohmann::json& changes);

}  // namespace pellora::devserver
