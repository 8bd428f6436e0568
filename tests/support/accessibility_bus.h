#pragma once

#include "file_fixtures.h"

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pellora::testing {

// An AT-SPI bus of the test's own (a dbus-daemon with the accessibility configuration and the
// AT-SPI registry on it), for the accessibility bridge of GTK in this process and for screen
// reader stand-ins. Constructing it points this process at it (AT_SPI_BUS_ADDRESS, and the
// bridge switched on): before gtk_init. Destroying it stops both daemons.
class AccessibilityBus {
 public:
  AccessibilityBus();
  ~AccessibilityBus();
  AccessibilityBus(const AccessibilityBus&) = delete;
  AccessibilityBus& operator=(const AccessibilityBus&) = delete;

  bool running() const { return !address_.empty() && registry_ != nullptr; }
  const std::string& address() const { return address_; }

 private:
  TemporaryDirectory directory_{"pellora-a11y-XXXXXX"};
  std::string address_;
  GSubprocess* bus_ = nullptr;
  GSubprocess* registry_ = nullptr;
};

// tests/support/atspi_probe run on an AccessibilityBus: its output lines as they come, read on
// a thread of its own while the test keeps its main loop running (the probe calls into it).
class AtspiProbe {
 public:
  AtspiProbe(const std::string& executable, const AccessibilityBus& bus,
             const std::vector<std::string>& arguments);
  ~AtspiProbe();
  AtspiProbe(const AtspiProbe&) = delete;
  AtspiProbe& operator=(const AtspiProbe&) = delete;

  std::vector<std::string> lines() const;
  // Pumps the main loop until a line satisfies `match` (true) or `limit` passes (false).
  bool waitForLine(const std::function<bool(const std::string&)>& match,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Pumps the main loop until the probe has ended.
  bool waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  GSubprocess* process_ = nullptr;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  bool ended_ = false;
};

// The fields of a tab-separated line.
std::vector<std::string> fieldsOf(const std::string& line);

}  // namespace pellora::testing
