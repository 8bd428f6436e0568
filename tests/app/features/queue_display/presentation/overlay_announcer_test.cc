/*
 * Checks when the board's overlay chimes, speaks and falls silent. Broadcasts are sent through a
 * silent repository to a real screen with the announcer attached, and time moves on a virtual
 * clock that the tests advance by hand. One group of tests swaps in recorders that log every
 * request with its virtual time; the other uses real sound and speech services and measures in
 * real time what is heard. The last test ties the length of the chime file to the delay before the
 * voice.
 */
#include "features/queue_display/presentation/overlay_announcer.h"

#include "app/core/settings/board_preferences_sandbox.h"
#include "core/router/app_routes.h"
#include "core/settings/announcement_notifier.h"
#include "core/theme/app_theme.h"
#include "features/queue_display/data/queue_display_repository_provider.h"
#include "features/queue_display/presentation/queue_display_screen.h"
#include "l10n/app_localizations.h"
#include "run_task.h"
#include "screen_test.h"
#include "silent_queue_display_repository.h"
#include "sound_server.h"
#include "speech/desktop_speaker.h"
#include "speech_service.h"
#include "view/cross_fade_switcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellora {
namespace {

using namespace std::chrono_literals;
using pellora::testing::runUntil;
using SteadyClock = std::chrono::steady_clock;

// What the announcer asked of the desktop, and when on the virtual clock.
struct Call {
  std::string what;  // "chime", "say", "stop"
  // For a chime this holds the event id, and language holds the sound file; for a stop both are
  // empty.
  std::string text;
  std::string language;
  // Recorded as the raw clock reading. A test that compares times first subtracts the moment it
  // started.
  async::Duration at;
  // Compares all four fields, so comparing two vectors of calls checks order, content and exact
  // time at once.
  bool operator==(const Call&) const = default;
};

// Makes no sound. It appends to the same list as RecordingSpeaker, which is what lets a test see
// that a stop came before the next chime.
class RecordingSound : public sound::EventSound {
 public:
  explicit RecordingSound(std::vector<Call>& calls) : calls_(calls) {}
  void play(const std::string& eventId, const std::string& file) override {
    calls_.push_back({"chime", eventId, file, async::clock().elapsed()});
  }

 private:
  // A reference to the fixture's list, so the test reads the calls directly while the provider
  // container holds the recorder.
  std::vector<Call>& calls_;
};

class RecordingSpeaker : public speech::Speaker {
 public:
  explicit RecordingSpeaker(std::vector<Call>& calls) : calls_(calls) {}
  void say(const std::string& text, const std::string& language) override {
    calls_.push_back({"say", text, language, async::clock().elapsed()});
  }
  void stop() override { calls_.push_back({"stop", "", "", async::clock().elapsed()}); }

 private:
  std::vector<Call>& calls_;
};

class OverlayAnnouncerTest : public pellora::testing::ScreenTest {
 protected:
  // The board in a window, with the announcer attached as the screen attaches it.
  void open(const char* language, Announcement choice,
            std::vector<providers::Override> services = {}) {
    // Each open builds a new repository and container, so a test can open the board several times
    // with different services, choices and languages.
    repository = std::make_shared<pellora::testing::SilentQueueDisplayRepository>();
    services.push_back(queueDisplayRepositoryProvider.overrideWithValue(repository));
    services.push_back(
        chimeFileProvider.overrideWithValue(std::make_shared<const std::string>(kChime)));
    container = std::make_shared<providers::ProviderContainer>(std::move(services));
    // The choice is set before the screen exists, so the first overlay already meets it.
    pellora::testing::runTask(container->notifier(announcementProvider)->set(choice));
    ScreenContext context{
        container, std::make_shared<Router>(AppRoutes::table(), "/home", Router::RedirectRule{}),
        lookupAppLocalizations(view::Locale(language)),
        std::make_shared<CurrentTheme>(AppTheme::light(AppPalette::blue))};
    screen = QueueDisplayScreen::create(context);
    // Attaching twice puts the guard to work in every test: a second live announcer would record
    // each chime twice.
    OverlayAnnouncer::attach(screen, context);
    OverlayAnnouncer::attach(screen, context);  // once is enough: the second does nothing
    showInWindow(screen, 1280, 720);
    waitFrames(screen);
  }
  void openWithFakes(const char* language, Announcement choice) {
    open(language, choice,
         {eventSoundProvider.overrideWithValue(std::make_shared<RecordingSound>(calls)),
          speakerProvider.overrideWithValue(std::make_shared<RecordingSpeaker>(calls))});
  }

  // Requires an open board. The number goes into the ready list and is also marked as newly ready,
  // and the frames let the screen take it up before the caller moves the clock.
  void announce(std::int64_t number) {
    repository->send({.ready = {number}, .newlyReadyNumber = number});
    waitFrames(screen);
  }
  void choose(Announcement choice) {
    pellora::testing::runTask(container->notifier(announcementProvider)->set(choice));
  }
  Call chime(async::Duration at) { return {"chime", OverlayAnnouncer::chimeEventId, kChime, at}; }
  static Call stop(async::Duration at) { return {"stop", "", "", at}; }
  static Call say(std::string text, std::string language, async::Duration at) {
    return {"say", std::move(text), std::move(language), at};
  }

  static constexpr char kChime[] = PELLORA_CHIME_FILE;
  pellora::testing::BoardPreferencesSandbox preferences;
  std::shared_ptr<pellora::testing::SilentQueueDisplayRepository> repository;
  std::shared_ptr<providers::ProviderContainer> container;
  GtkWidget* screen = nullptr;
  // Keeps growing across announcements and reopened boards; tests clear it where they want to look
  // only at what follows.
  std::vector<Call> calls;
};

TEST_F(OverlayAnnouncerTest, EveryAnnouncementChimesAndVoiceSpeaksAfterTheChime) {
  const struct {
    Announcement choice;
    const char* language;
    std::vector<Call> expected;
  } cases[] = {
      {Announcement::silent, "en", {}},
      {Announcement::chime, "en", {chime(0s), chime(3s), chime(6s)}},
      // Each overlay lasts 3 s; the voice follows the 650 ms chime and is cut short by the next
      // number at once, before its chime.
      {Announcement::voice,
       "en",
       {chime(0s), say("Order 7 is ready.", "en", 650ms), stop(3s), chime(3s),
        say("Order 7 is ready.", "en", 3650ms), stop(6s), chime(6s),
        say("Order 81 is ready.", "en", 6650ms)}},
      {Announcement::voice,
       "hu",
       {chime(0s), say("Átvehető rendelés: 7.", "hu", 650ms), stop(3s), chime(3s),
        say("Átvehető rendelés: 7.", "hu", 3650ms), stop(6s), chime(6s),
        say("Átvehető rendelés: 81.", "hu", 6650ms)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(AnnouncementNotifier::nameOf(c.choice)) + " " + c.language);
    calls.clear();
    openWithFakes(c.language, c.choice);
    // Taken after opening, so the expected times count from the first broadcast however far the
    // clock has already run.
    const async::Duration start = clock_.elapsed();
    // 7, the same 7 again (no overlay between the two showings), then 81.
    repository->send({.ready = {7}, .newlyReadyNumber = 7});
    // All three broadcasts arrive at the same virtual moment, so the later two have to wait their
    // turn: they show at 3 s and 6 s.
    repository->send({.ready = {7}, .newlyReadyNumber = 7});
    repository->send({.ready = {7, 81}, .newlyReadyNumber = 81});
    waitFrames(screen);
    // One millisecond short of the 650 ms chime, so only the first chime may have been recorded by
    // now.
    clock_.advance(649ms);
    const std::size_t beforeVoice = calls.size();
    // Ends at 10.649 s, well past the third overlay's 3 s from 6 s to 9 s. The expected voice
    // lists end with a say, so the last sentence must not be stopped when its overlay goes.
    clock_.advance(10s);
    for (Call& call : calls) call.at -= start;
    EXPECT_EQ(calls, c.expected);
    if (c.choice == Announcement::voice) {
      EXPECT_EQ(beforeVoice, 1u) << "spoken under the chime";
    }
    // A timer still pending would mean that the queue of overlays or a delayed voice had not run
    // out.
    EXPECT_EQ(clock_.pendingTimers(), 0u);
  }
}

TEST_F(OverlayAnnouncerTest, VoiceStopsWhenTheChoiceChangesOrTheBoardGoes) {
  openWithFakes("en", Announcement::voice);
  announce(5);
  clock_.advance(650ms);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].what, "say");

  // No time passes between the choice and the check, so the stop has to come at once and not with
  // the next overlay.
  choose(Announcement::chime);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].what, "stop") << "a voice that is no longer wanted";

  // Chosen away while the chime still sounds: no voice after it.
  choose(Announcement::voice);
  // Brings the clock to 3.65 s after number 5 was announced. Its 3 s overlay is over by then, so 6
  // is not held up behind it.
  clock_.advance(3s);
  announce(6);
  calls.clear();
  clock_.advance(300ms);
  // Falls 300 ms into the 650 ms chime, while the voice is still waiting. The 5 s after it would
  // show any sentence that was not called off.
  choose(Announcement::silent);
  clock_.advance(5s);
  // Looks for spoken sentences only; whether a stop is also requested is left open.
  EXPECT_TRUE(std::none_of(calls.begin(), calls.end(),
                           [](const Call& call) { return call.what == "say"; }));

  choose(Announcement::voice);
  announce(9);
  clock_.advance(650ms);
  // The chime and the sentence for 9 are dropped here, so the one call expected below can only
  // come from destroying the window.
  calls.clear();
  gtk_widget_destroy(gtk_widget_get_toplevel(screen));
  pellora::testing::pumpMainContext();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].what, "stop") << "the board's voice goes with it";
}

// The real desktop services against a PulseAudio and a speech-dispatcher of the test's own.
class OverlayAnnouncerSoundTest : public OverlayAnnouncerTest {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a server
  // that did not start.
  void SetUp() override { ASSERT_TRUE(sound.running()) << "pulseaudio did not start"; }

  pellora::testing::SoundServer sound;
};

TEST_F(OverlayAnnouncerSoundTest, ChimeSoundsWithinHalfASecondOfTheOverlayAndSilentMakesNone) {
  const struct {
    Announcement choice;
    bool heard;
  } cases[] = {{Announcement::chime, true}, {Announcement::silent, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(AnnouncementNotifier::nameOf(c.choice));
    // Recording begins before the board opens, so the start of the chime cannot be missed.
    pellora::testing::MonitorRecorder recorder(sound);
    ASSERT_TRUE(recorder.recording());
    open("en", c.choice,
         {eventSoundProvider.overrideWithValue(createDesktopEventSound(PELLORA_MODULE_DIR)),
          speakerProvider.overrideWithValue(createDesktopSpeaker(PELLORA_MODULE_DIR))});
    // Read before the broadcast is sent, so the half second also covers the time the board needs
    // to show the overlay.
    const auto shown = SteadyClock::now();
    announce(42);
    // Proves that an overlay is really up. Without it the silent case would pass even if nothing
    // had been announced.
    ASSERT_NE(view::CrossFadeSwitcher::current(
                  pellora::testing::findByType(screen, view::CrossFadeSwitcher::type())),
              nullptr);
    if (c.heard) {
      // The wait is longer than the limit checked next, so a late chime fails with its measured
      // delay instead of as a missing sound.
      ASSERT_TRUE(runUntil([&] { return recorder.firstSoundAfter(shown).has_value(); }, 3s));
      EXPECT_LE(*recorder.firstSoundAfter(shown) - shown, 500ms);
    } else {
      // Absence can only be shown by waiting, here for three times the delay allowed to an audible
      // chime.
      pellora::testing::waitRealTime(1500ms);
      EXPECT_FALSE(recorder.firstSoundAfter(shown)) << "silent means silent";
    }
  }
  // The message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(preferences.printed.empty()) << preferences.printed.front();
}

TEST_F(OverlayAnnouncerSoundTest, VoiceFollowsTheChimeOnTheSameServer) {
  // Speech plays into the same sound server as the chime, so one recorder hears both.
  pellora::testing::SpeechService speech(sound);
  ASSERT_TRUE(speech.running()) << "speech-dispatcher did not start";
  pellora::testing::MonitorRecorder recorder(sound);
  open("hu", Announcement::voice,
       {eventSoundProvider.overrideWithValue(createDesktopEventSound(PELLORA_MODULE_DIR)),
        speakerProvider.overrideWithValue(
            std::make_shared<speech::DesktopSpeaker>(speech::DesktopSpeaker::Options{
                .clientName = "pellora-test",
                .autospawn = false,
                .module = PELLORA_MODULE_DIR "/libpellora_speechd.so"}))});
  const auto shown = SteadyClock::now();
  announce(123);
  ASSERT_TRUE(runUntil([&] { return recorder.firstSoundAfter(shown).has_value(); }, 3s));
  // The chime alone: the voice waits for the chime's end on the board's clock.
  pellora::testing::waitRealTime(1500ms);
  // Real time has passed but the virtual clock has stood still, so the voice cannot have started.
  // The limit leaves 150 ms over the 650 ms chime.
  const std::chrono::milliseconds chimeOnly = recorder.loudTimeAfter(shown);
  EXPECT_LE(chimeOnly, 800ms);
  // The chime has ended by now, so the first sound after this moment has to be the voice.
  const auto voiced = SteadyClock::now();
  clock_.advance(OverlayAnnouncer::chimeLength);
  ASSERT_TRUE(runUntil([&] { return recorder.firstSoundAfter(voiced).has_value(); }, 5s))
      << "no voice";
  pellora::testing::waitRealTime(3000ms);
  // Enough loud time to rule out a click or a sentence cut off at its start.
  EXPECT_GE(recorder.loudTimeAfter(voiced), 700ms) << "a whole sentence";
  EXPECT_TRUE(preferences.printed.empty()) << preferences.printed.front();
}

// Kilobytes of a /proc file's line "Key:   123 kB".
long kilobytes(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // The colon makes the match exact, so "Pss" does not pick up "Pss_Anon:". std::stol skips the
    // padding and stops at the unit: "VmRSS:    5120 kB" gives 5120.
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  // Returned when the file cannot be opened or has no such key.
  return -1;
}

// A measurement for docs/performance.md, not a check: the memory of this process (the board
// screen and its announcer) after ten announcements with Silent, then after ten and twenty with
// Voice against the real services. Run it alone:
//   overlay_announcer_test --gtest_also_run_disabled_tests --gtest_filter='*MemoryWithVoice*'
TEST_F(OverlayAnnouncerSoundTest, DISABLED_MemoryWithVoiceAfterTenAnnouncements) {
  pellora::testing::SpeechService speech(sound);
  ASSERT_TRUE(speech.running());
  // Starts silent but with the real services in place, so the first figures are a baseline for the
  // same screen and announcer.
  open("en", Announcement::silent,
       {eventSoundProvider.overrideWithValue(createDesktopEventSound(PELLORA_MODULE_DIR)),
        speakerProvider.overrideWithValue(
            std::make_shared<speech::DesktopSpeaker>(speech::DesktopSpeaker::Options{
                .clientName = "pellora-bench",
                .autospawn = false,
                .module = PELLORA_MODULE_DIR "/libpellora_speechd.so"}))});
  std::int64_t number = 100;
  // The counter is captured by reference and runs on between rounds, 101 to 110 and then 111 to
  // 120, so no number comes twice.
  const auto tenAnnouncements = [&] {
    for (int i = 0; i < 10; ++i) {
      announce(++number);
      clock_.advance(OverlayAnnouncer::chimeLength);
      // The speech service works in real time while the virtual clock stands still, so the
      // sentence gets two real seconds before the rest of the overlay's 3 s is played.
      pellora::testing::waitRealTime(2000ms);  // the voice speaks
      clock_.advance(3s - OverlayAnnouncer::chimeLength);
      waitFrames(screen);
    }
    clock_.advance(1s);
    waitFrames(screen);
  };
  const auto report = [](const char* when) {
    // The line for Threads has no unit, so the helper returns a plain count here.
    const long threads = kilobytes("/proc/self/status", "Threads");
    std::printf("%-32s RSS %6.1f MB  PSS %6.1f MB  threads %ld\n", when,
                kilobytes("/proc/self/status", "VmRSS") / 1024.0,
                kilobytes("/proc/self/smaps_rollup", "Pss") / 1024.0, threads);
  };
  report("board shown, Silent");
  tenAnnouncements();
  report("10 announcements, Silent");
  // Switched on the same open board, so later growth is not mixed with the cost of a new screen.
  choose(Announcement::voice);
  tenAnnouncements();
  report("10 announcements, Voice");
  tenAnnouncements();
  report("20 announcements, Voice");
  EXPECT_TRUE(preferences.printed.empty()) << preferences.printed.front();
}

// The announcer waits a fixed time and does not ask when the chime ends. A replaced sound file of
// another length would make the voice overlap it or lag behind, and this test would fail.
TEST(ChimeFileTest, LastsAsLongAsTheVoiceWaits) {
  std::ifstream wav(PELLORA_CHIME_FILE, std::ios::binary);
  ASSERT_TRUE(wav) << PELLORA_CHIME_FILE;
  // The size of a plain PCM WAV header whose data chunk directly follows a 16-byte format chunk;
  // the offsets below hold for that layout.
  char header[44];
  ASSERT_TRUE(wav.read(header, sizeof header));
  // Reads a little-endian value byte by byte: 44 AC 00 00 gives 0xAC44, or 44100. The casts
  // through unsigned char keep a byte such as 0xAC from being sign-extended and filling the upper
  // bits with ones.
  const auto u32 = [&](int at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(header[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(header[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(header[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(header[at + 3])) << 24;
  };
  EXPECT_EQ(std::string(header, 4), "RIFF");
  EXPECT_EQ(std::string(header + 8, 8), "WAVEfmt ");
  const std::uint32_t bytesPerSecond = u32(28);
  const std::uint32_t dataBytes = u32(40);
  ASSERT_GT(bytesPerSecond, 0u);
  // The 64-bit 1000 keeps the product from overflowing 32 bits. At 88200 bytes per second, 57330
  // data bytes give exactly 650 ms; a fraction of a millisecond is cut off.
  EXPECT_EQ(std::chrono::milliseconds(1000ull * dataBytes / bytesPerSecond),
            OverlayAnnouncer::chimeLength);
}

}  // namespace
}  // namespace pellora
