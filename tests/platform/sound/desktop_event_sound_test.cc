#include "sound/desktop_event_sound.h"

#include "call_duration.h"
#include "sound_server.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellora::sound {
namespace {

using namespace std::chrono_literals;
using pellora::testing::MonitorRecorder;
using pellora::testing::runUntil;
using pellora::testing::SoundServer;
using Clock = std::chrono::steady_clock;

constexpr char kChime[] = PELLORA_CHIME_FILE;
constexpr char kModule[] = PELLORA_MODULE_DIR "/libpellora_canberra.so";
constexpr char kEvent[] = "pellora-test";

class DesktopEventSoundTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.running()) << "pulseaudio did not start"; }

  std::unique_ptr<DesktopEventSound> makeSound(const std::string& module = kModule) {
    return std::make_unique<DesktopEventSound>(
        DesktopEventSound::Options{"Pellora test", "app.pellora.Test", 5000ms,
                                   [this](const std::string& line) { lines.push_back(line); },
                                   [this] { ++failures; }, module});
  }

  // Plays and returns how long the call itself took.
  std::chrono::microseconds timedPlay(EventSound& sound, const std::string& file) {
    return testing::durationOf([&] { sound.play(kEvent, file); });
  }

  pellora::testing::VirtualClock clock;
  SoundServer server;
  std::vector<std::string> lines;
  int failures = 0;
};

TEST_F(DesktopEventSoundTest, ChimeSoundsOnTheServerWithinHalfASecondAndOnlyOnce) {
  MonitorRecorder recorder(server);
  ASSERT_TRUE(recorder.recording());
  const auto sound = makeSound();
  // The very first play: the connection is made on the way, and still in time.
  const auto start = Clock::now();
  EXPECT_LT(timedPlay(*sound, kChime), testing::callThatNeverWaits)
      << "the caller never waits for the server";
  ASSERT_TRUE(runUntil([&] { return recorder.firstSoundAfter(start).has_value(); }, 3s))
      << "no sound on the sink";
  EXPECT_LE(*recorder.firstSoundAfter(start) - start, 500ms);
  pellora::testing::waitRealTime(1500ms);
  // 650 ms of two tones dying away; a second play would double it.
  EXPECT_GE(recorder.loudTimeAfter(start), 400ms);
  EXPECT_LE(recorder.loudTimeAfter(start), 800ms);
  EXPECT_TRUE(lines.empty()) << lines.front();

  // Again on the open connection.
  const auto again = Clock::now();
  sound->play(kEvent, kChime);
  ASSERT_TRUE(runUntil([&] { return recorder.firstSoundAfter(again).has_value(); }, 3s));
  EXPECT_LE(*recorder.firstSoundAfter(again) - again, 500ms);
}

TEST_F(DesktopEventSoundTest, NoServerOrNoPlayableFileIsSilenceAndOneLine) {
  const std::string notSound = server.directory() + "/not-a-sound.wav";
  std::ofstream(notSound) << "RIFF? no, just text";
  const struct {
    const char* name;
    bool serverUp;
    std::string file;
    const char* told;
  } cases[] = {
      {"a file that is not there", true, server.directory() + "/missing.wav", "cannot play"},
      {"a file that is no sound", true, notSound, "cannot play"},
      // Last: the server stays down.
      {"no sound server", false, kChime, "cannot connect to the sound server"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    failures = 0;
    if (!c.serverUp) server.stop();
    std::optional<MonitorRecorder> recorder;
    if (c.serverUp) recorder.emplace(server);
    const auto start = Clock::now();
    const auto sound = makeSound();
    for (int i = 0; i < 3; ++i) EXPECT_LT(timedPlay(*sound, c.file), testing::callThatNeverWaits);
    ASSERT_TRUE(runUntil([&] { return !lines.empty(); }, 3s)) << "nothing told";
    clock.advance(10s);  // no late "does not answer" either
    pellora::testing::waitRealTime(300ms);
    ASSERT_EQ(lines.size(), 1u) << lines.back();
    EXPECT_NE(lines[0].find(c.told), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find('\n'), std::string::npos);
    // Told once, but every failed play counts (the board's vitals). Plays that wait behind
    // another are replaced by the newest, so the three above made one or more attempts.
    EXPECT_GE(failures, 1);
    const int before = failures;
    sound->play(kEvent, c.file);
    EXPECT_TRUE(runUntil([&] { return failures == before + 1; }, 3s));
    EXPECT_EQ(lines.size(), 1u);
    if (recorder) {
      EXPECT_FALSE(recorder->firstSoundAfter(start)) << "nothing plays";
    }
  }
}

// The library comes with the program's module: one that cannot be loaded is one line and silence,
// every chime counted as failed, and no second attempt to load it.
TEST_F(DesktopEventSoundTest, ModuleThatCannotBeLoadedIsSilenceAndOneLine) {
  MonitorRecorder recorder(server);
  ASSERT_TRUE(recorder.recording());
  const std::string notAModule = server.directory() + "/libpellora_canberra.so";
  std::ofstream(notAModule) << "not a shared object";
  const struct {
    const char* name;
    std::string module;
  } cases[] = {
      {"no such file", server.directory() + "/missing/libpellora_canberra.so"},
      {"not a shared object", notAModule},
      {"a shared object without the entry point",
       std::string(PELLORA_MODULE_DIR) + "/libpellora_speechd.so"},
      {"a path that is not absolute", "libpellora_canberra.so"},
  };
  const auto start = Clock::now();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    failures = 0;
    const auto sound = makeSound(c.module);
    sound->prepare();
    for (int i = 0; i < 3; ++i) {
      sound->play(kEvent, kChime);
      ASSERT_TRUE(runUntil([&] { return failures == i + 1; }, 3s)) << "play " << i;
    }
    ASSERT_EQ(lines.size(), 1u) << lines.back();
    EXPECT_NE(lines[0].find("Event sounds are silent: cannot load the sound module"),
              std::string::npos)
        << lines[0];
  }
  pellora::testing::waitRealTime(300ms);
  EXPECT_FALSE(recorder.firstSoundAfter(start)) << "nothing plays";
}

TEST_F(DesktopEventSoundTest, ServerThatStopsAnsweringHoldsNobodyAndIsToldOnce) {
  MonitorRecorder recorder(server);
  const auto sound = makeSound();
  sound->prepare();
  ASSERT_TRUE(runUntil([&] { return clock.pendingTimers() == 0; }, 3s)) << "no connection";
  server.freeze();
  for (int i = 0; i < 3; ++i) EXPECT_LT(timedPlay(*sound, kChime), testing::callThatNeverWaits);
  // Plays that the worker gets through before the frozen server holds it restart the wait for
  // an answer: let them land before the clock moves, so the wait is the last one's.
  pellora::testing::waitRealTime(500ms);
  clock.advance(4900ms);
  pellora::testing::waitRealTime(100ms);
  EXPECT_TRUE(lines.empty());
  clock.advance(100ms);
  ASSERT_TRUE(runUntil([&] { return !lines.empty(); }, 1s));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("does not answer"), std::string::npos) << lines[0];

  // Back again: the latest play goes out, and nothing more is told.
  const auto resumed = Clock::now();
  server.resume();
  EXPECT_TRUE(runUntil([&] { return recorder.firstSoundAfter(resumed).has_value(); }, 3s));
  clock.advance(20s);
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(DesktopEventSoundTest, ServerRestartedBetweenTwoPlaysIsFoundAgain) {
  const auto sound = makeSound();
  {
    MonitorRecorder recorder(server);
    const auto start = Clock::now();
    sound->play(kEvent, kChime);
    ASSERT_TRUE(runUntil([&] { return recorder.firstSoundAfter(start).has_value(); }, 3s));
  }
  ASSERT_TRUE(server.restart());
  MonitorRecorder recorder(server);
  const auto start = Clock::now();
  sound->play(kEvent, kChime);
  ASSERT_TRUE(runUntil([&] { return recorder.firstSoundAfter(start).has_value(); }, 3s))
      << (lines.empty() ? "" : lines.front());
  EXPECT_LE(*recorder.firstSoundAfter(start) - start, 500ms);
}

}  // namespace
}  // namespace pellora::sound
