#pragma once

#include "faults.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::devserver {

struct DevServerOptions {
  // 0 picks a free port (tests).
  std::uint16_t port = 8080;
  // The realm's defaults: device codes live 10 minutes, clients poll every 5 seconds, access
  // tokens live 5 minutes.
  std::chrono::seconds codeLifetime{600};
  std::chrono::seconds pollInterval{5};
  std::chrono::seconds tokenLifetime{300};
  bool receiptOnDisconnect = true;
  // The kitchen simulator's period; none: no simulator.
  std::optional<std::chrono::seconds> simulatePeriod;
  bool autoApprove = false;
  // Where issued tokens and orders are kept across restarts; none: forgotten at exit.
  std::optional<std::string> stateFile;
  // What the server does wrong from the start (the control API switches them later).
  Faults faults;
};

struct CommandLine {
  DevServerOptions options;
  bool help = false;
};

inline constexpr std::chrono::seconds kDefaultSimulatePeriod{4};

// Reads the arguments after the program name. Throws std::invalid_argument with a message for
// people on anything it does not understand.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments);

std::string usage();

}  // namespace pellora::devserver
