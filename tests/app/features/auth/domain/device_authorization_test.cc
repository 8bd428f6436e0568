/*
 * Checks equality, hashing and the text form of a device authorization. A draft with changeable
 * fields and full defaults builds the values, so each test changes only what it is about. The text
 * form matters because it may be printed and must not show the device code.
 */
#include "features/auth/domain/device_authorization.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pellora {
namespace {

using async::DateTime;

// The defaults have to differ from every change made in the equality test, or that change would go
// unnoticed.
struct Draft {
  std::string deviceCode = "device-code";
  std::string userCode = "WDJB-MJHT";
  std::string verificationUri = "https://id.example/device";
  std::optional<std::string> verificationUriComplete =
      "https://id.example/device?user_code=WDJB-MJHT";
  DateTime expiresAt = DateTime::local(2026, 3, 14, 12, 10, 0);
  std::int64_t intervalSeconds = 5;

  DeviceAuthorization build() const {
    return {deviceCode, userCode,       verificationUri, verificationUriComplete,
            expiresAt,  intervalSeconds};
  }
};

TEST(DeviceAuthorizationTest, EqualFieldsGiveEqualValuesWithEqualHashes) {
  const DeviceAuthorization a = Draft{}.build();
  const DeviceAuthorization b = Draft{}.build();

  EXPECT_EQ(a, b);
  EXPECT_EQ(hashValue(a), hashValue(b));
  // std::hash has to give the same number as hashValue, so that hashed containers agree with
  // direct use.
  EXPECT_EQ(std::hash<DeviceAuthorization>{}(a), hashValue(b));
}

TEST(DeviceAuthorizationTest, EachFieldTakesPartInEquality) {
  struct Case {
    const char* change;
    std::function<void(Draft&)> apply;
  };
  // The optional address is tried both absent and with another text, since the two take different
  // ways through a comparison.
  const std::vector<Case> cases = {
      {"deviceCode", [](Draft& d) { d.deviceCode = "other"; }},
      {"userCode", [](Draft& d) { d.userCode = "other"; }},
      {"verificationUri", [](Draft& d) { d.verificationUri = "other"; }},
      {"verificationUriComplete absent", [](Draft& d) { d.verificationUriComplete.reset(); }},
      {"verificationUriComplete", [](Draft& d) { d.verificationUriComplete = "other"; }},
      {"expiresAt one microsecond later",
       [](Draft& d) { d.expiresAt = d.expiresAt + async::Duration(1); }},
      {"expiresAt same instant in UTC",
       [](Draft& d) {
         d.expiresAt = DateTime::fromMicrosecondsSinceEpoch(d.expiresAt.microsecondsSinceEpoch(),
                                                            /*isUtc=*/true);
       }},
      {"intervalSeconds", [](Draft& d) { d.intervalSeconds = 10; }},
  };
  const DeviceAuthorization base = Draft{}.build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    // Every case starts from a new draft, so a difference can come only from the one change
    // applied.
    Draft changed;
    c.apply(changed);
    EXPECT_NE(changed.build(), base);
  }
}

TEST(DeviceAuthorizationTest, TextFormHidesTheDeviceCodeAndWritesNullForAMissingAddress) {
  Draft draft;
  // A text that appears in no other field, so finding it could only mean that the code was written
  // out.
  draft.deviceCode = "DEVICE-CODE-5e6f";
  draft.verificationUriComplete.reset();
  // The last argument is in microseconds: 250000 is a quarter of a second, which the text shows as
  // .250.
  draft.expiresAt = DateTime::local(2026, 3, 14, 12, 10, 0, 250000);
  const std::string text = draft.build().toString();

  EXPECT_EQ(text.find("DEVICE-CODE-5e6f"), std::string::npos) << text;
  EXPECT_NE(text.find("deviceCode: ***,"), std::string::npos) << text;
  EXPECT_NE(text.find("verificationUriComplete: null,"), std::string::npos) << text;
  EXPECT_NE(text.find("expiresAt: 2026-03-14 12:10:00.250,"), std::string::npos) << text;
}

}  // namespace
}  // namespace pellora
