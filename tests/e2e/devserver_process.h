#pragma once

#include "program_process.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pellora::testing {

// A pellora-devserver child process on a fixed port of 127.0.0.1, the one the board under test
// was built for, and what a browser or a kitchen does with it over HTTP.
class DevServerProcess {
 public:
  // `environment` is added to the test's own, as for ProgramProcess.
  DevServerProcess(std::string executable, std::uint16_t port, std::vector<std::string> options,
                   std::map<std::string, std::string> environment = {});

  // Whether it printed its ready line within the limit.
  bool waitUntilListening(std::chrono::milliseconds limit);
  ProgramProcess& process() { return *process_; }
  std::string url(const std::string& path) const;

  struct Reply {
    unsigned status = 0;
    std::string body;
  };
  // POSTs a JSON body to the control API (path below /control).
  Reply control(const std::string& path, const std::string& json = "{}");
  // GETs a path below /control (its state, faults and sessions).
  Reply inspect(const std::string& path);
  // Opens the address a person reads from the QR code and presses Approve in the form it shows.
  Reply approveInBrowser(const std::string& verificationAddress);

 private:
  Reply send(const std::string& method, const std::string& address, const std::string& mediaType,
             const std::string& body);

  std::string executable_;
  std::uint16_t port_;
  std::unique_ptr<ProgramProcess> process_;
};

}  // namespace pellora::testing
