#include "speech/desktop_speaker.h"

#include "call_duration.h"
#include "sound_server.h"
#include "speech_service.h"
#include "virtual_clock.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// libspeechd keeps a copy of its connection's strings when the connection fails (a service that
// is not there or closes on it): a few bytes per failed attempt, in the library, not the board.
// Matching it needs whole stacks: GLib, which allocates them, keeps no frame pointers.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:spd_open2\n";
}
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}

namespace pellora::speech {
namespace {

using namespace std::chrono_literals;
using pellora::testing::MonitorRecorder;
using pellora::testing::runUntil;
using pellora::testing::SoundServer;
using pellora::testing::SpeechService;
using Clock = std::chrono::steady_clock;

// Some eight seconds of speech.
constexpr char kLongText[] =
    "The kitchen is busy tonight, so please take a seat, have a look at the menu of desserts, and "
    "listen for your number, which will be called as soon as your order is ready.";

class DesktopSpeakerTest : public ::testing::Test {
 protected:
  std::unique_ptr<DesktopSpeaker> makeSpeaker(const std::string& module = PELLORA_MODULE_DIR
                                              "/libpellora_speechd.so") {
    return std::make_unique<DesktopSpeaker>(DesktopSpeaker::Options{
        "pellora-test", false, 5000ms, [this](const std::string& line) { lines.push_back(line); },
        [this] { ++failures; }, module});
  }
  std::chrono::microseconds timedSay(Speaker& speaker, const std::string& text) {
    return testing::durationOf([&] { speaker.say(text, "en"); });
  }

  pellora::testing::VirtualClock clock;
  std::vector<std::string> lines;
  int failures = 0;
};

class RealSpeechTest : public DesktopSpeakerTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sound.running()) << "pulseaudio did not start";
    ASSERT_TRUE(service.running()) << "speech-dispatcher did not start";
    ASSERT_TRUE(recorder.recording());
  }

  SoundServer sound;
  SpeechService service{sound};
  MonitorRecorder recorder{sound};
};

TEST_F(RealSpeechTest, SpeaksInEitherLanguageOnTheSoundServer) {
  const auto speaker = makeSpeaker();
  speaker->prepare();
  const struct {
    const char* language;
    const char* text;
  } cases[] = {{"en", "Order 123 is ready."}, {"hu", "Átvehető rendelés: 123."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const auto start = Clock::now();
    speaker->say(c.text, c.language);
    ASSERT_TRUE(runUntil([&] { return recorder.firstSoundAfter(start).has_value(); }, 5s))
        << "no voice on the sink";
    // Spoken through, then quiet.
    ASSERT_TRUE(runUntil(
        [&] {
          const auto last = recorder.lastSoundAfter(start);
          return last && Clock::now() - *last > 600ms;
        },
        8s));
    EXPECT_GE(recorder.loudTimeAfter(start), 700ms) << "a whole sentence";
  }
  EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST_F(RealSpeechTest, NewTextCutsTheLastShortAndStopSilencesIt) {
  const auto speaker = makeSpeaker();
  auto start = Clock::now();
  speaker->say(kLongText, "en");
  ASSERT_TRUE(runUntil([&] { return recorder.firstSoundAfter(start).has_value(); }, 5s));
  pellora::testing::waitRealTime(500ms);

  // The short one follows at once, alone: the long one is not finished first.
  const auto cut = Clock::now();
  speaker->say("Order 7 is ready.", "en");
  pellora::testing::waitRealTime(4000ms);
  const auto last = recorder.lastSoundAfter(cut);
  ASSERT_TRUE(last);
  EXPECT_LE(*last - cut, 3000ms) << "the long text went on";
  EXPECT_GE(recorder.loudTimeAfter(cut), 500ms) << "the short text was spoken";

  start = Clock::now();
  speaker->say(kLongText, "en");
  ASSERT_TRUE(runUntil([&] { return recorder.firstSoundAfter(start).has_value(); }, 5s));
  const auto stop = Clock::now();
  speaker->stop();
  pellora::testing::waitRealTime(2000ms);
  EXPECT_LE(*recorder.lastSoundAfter(stop) - stop, 1000ms);
  EXPECT_TRUE(lines.empty()) << lines.front();
}

// The client library writes to its socket with plain write(): a service that has gone away must
// fail the next text with a line, not end the program with SIGPIPE.
TEST_F(DesktopSpeakerTest, AServiceThatGoesAwayIsALineNotTheEndOfTheProgram) {
  SoundServer sound;
  auto service = std::make_unique<SpeechService>(sound);
  ASSERT_TRUE(service->running()) << "speech-dispatcher did not start";
  const auto speaker = makeSpeaker();
  speaker->prepare();
  pellora::testing::waitRealTime(500ms);  // connected
  ASSERT_TRUE(lines.empty()) << lines.front();
  service.reset();

  speaker->say("Order 1 is ready.", "en");
  ASSERT_TRUE(runUntil([&] { return !lines.empty(); }, 5s)) << "nothing said";
  EXPECT_NE(lines.front().find("speech service"), std::string::npos) << lines.front();
}

// The library comes with the program's module: one that cannot be loaded is one line and silence,
// every text counted as failed, before any service is looked for.
TEST_F(DesktopSpeakerTest, ModuleThatCannotBeLoadedIsSilenceAndOneLine) {
  const struct {
    const char* name;
    std::string module;
  } cases[] = {
      {"no such file", std::string(g_get_tmp_dir()) + "/pellora-missing/libpellora_speechd.so"},
      {"a shared object without the entry point",
       std::string(PELLORA_MODULE_DIR) + "/libpellora_canberra.so"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    failures = 0;
    const auto speaker = makeSpeaker(c.module);
    speaker->prepare();
    for (int i = 0; i < 3; ++i) {
      speaker->say("Order 1 is ready.", "en");
      ASSERT_TRUE(runUntil([&] { return failures == i + 1; }, 3s)) << "text " << i;
    }
    speaker->stop();
    pellora::testing::waitRealTime(200ms);
    ASSERT_EQ(lines.size(), 1u) << lines.back();
    EXPECT_NE(lines[0].find("Numbers are not spoken: cannot load the speech module"),
              std::string::npos)
        << lines[0];
  }
}

TEST_F(DesktopSpeakerTest, NoServiceOrOneThatDoesNotAnswerIsSilenceAndOneLine) {
  const struct {
    const char* name;
    bool answers;  // does the address take connections at all
    const char* told;
  } cases[] = {
      {"nobody at the address", false, "cannot connect to the speech service"},
      {"a service that takes the connection and never answers", true, "does not answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    failures = 0;
    std::optional<pellora::testing::SilentSocket> silent;
    if (c.answers) silent.emplace();
    const std::string address =
        c.answers ? silent->path() : std::string(g_get_tmp_dir()) + "/pellora-nobody.sock";
    g_setenv("SPEECHD_ADDRESS", ("unix_socket:" + address).c_str(), TRUE);
    {
      const auto speaker = makeSpeaker();
      for (int i = 0; i < 3; ++i)
        EXPECT_LT(timedSay(*speaker, "Order 1 is ready."), testing::callThatNeverWaits);
      if (c.answers) {
        pellora::testing::waitRealTime(200ms);
        EXPECT_TRUE(lines.empty()) << "told before its time";
        clock.advance(5s);
      }
      ASSERT_TRUE(runUntil([&] { return !lines.empty(); }, 3s)) << "nothing told";
      clock.advance(20s);
      pellora::testing::waitRealTime(200ms);
      ASSERT_EQ(lines.size(), 1u) << lines.back();
      EXPECT_NE(lines[0].find(c.told), std::string::npos) << lines[0];
      // Told once, but every text that could not be spoken counts (the board's vitals); texts
      // that wait behind another are replaced by the newest. A service that never answers holds
      // the texts: none of them has failed yet.
      if (c.answers) {
        EXPECT_EQ(failures, 0);
      } else {
        EXPECT_GE(failures, 1);
        const int before = failures;
        speaker->say("Order 2 is ready.", "en");
        EXPECT_TRUE(runUntil([&] { return failures == before + 1; }, 3s));
        EXPECT_EQ(lines.size(), 1u);
      }
    }
  }
}

}  // namespace
}  // namespace pellora::speech
