/*
 * Turns Faults into JSON and applies JSON changes to it, with both directions driven by one table
 * that pairs a name with a pointer to its flag. A flag added to Faults can be neither shown nor
 * switched by name until it has a row there.
 */
#include "faults.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace pellora::devserver {

namespace {

// The one list of names, for the JSON in both directions.
constexpr std::array<std::pair<const char*, bool Faults::*>, 5> kFaults = {{
    {"refuseRenewals", &Faults::refuseRenewals},
    {"stallHandshake", &Faults::stallHandshake},
    {"stallConnect", &Faults::stallConnect},
    {"noHeartBeats", &Faults::noHeartBeats},
    {"refuseConnect", &Faults::refuseConnect},
}};

}  // namespace

nlohmann::ordered_json faultsJson(const Faults& faults) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const auto& [name, member] : kFaults) json[name] = faults.*member;
  return json;
}

std::optional<std::string> applyFaultChanges(Faults& faults, const nlohmann::json& changes) {
  if (!changes.is_object()) return "expected a JSON object of faults to switch";
  // Changes gather in a copy that replaces the original only after the last entry has passed, so
  // {"stallConnect": true, "typo": true} leaves stallConnect as it was. An empty object is
  // accepted and changes nothing.
  Faults changed = faults;
  for (const auto& [name, value] : changes.items()) {
    const auto fault = std::find_if(kFaults.begin(), kFaults.end(),
                                    [&](const auto& entry) { return name == entry.first; });
    if (fault == kFaults.end()) return "no fault named '" + name + "'";
    if (!value.is_boolean()) return name + " takes true or false";
    changed.*(fault->second) = value.get<bool>();
  }
  faults = changed;
  return std::nullopt;
}

}  // namespace pellora::devserver
