#pragma once

#include <gtest/gtest.h>

#include <glib.h>

#include <string>

namespace pellora::testing {

// Tests against the real keyring need a session bus with a secret service on it; scripts/test
// provides one (scripts/with-keyring). Without a bus, libsecret would try to autolaunch one and
// fail or hang, so such tests skip instead.
inline bool sessionBusConfigured() {
  return g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
}
inline constexpr const char* noSessionBusReason =
    "no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS unset): run under scripts/with-keyring";

// A schema name of the running test case alone, so cases running in parallel against the same
// keyring never see each other's entries.
inline std::string testSchemaName() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string("app.pellora.Test.") + test->test_suite_name() + "." + test->name();
}

}  // namespace pellora::testing
