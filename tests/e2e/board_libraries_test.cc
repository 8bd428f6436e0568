// What the installed board maps and when: the client libraries of the chime and of the voice
// come with modules of the program's own, loaded at their first use rather than at start.
#include "devserver_board_test.h"
#include "sound_server.h"
#include "speech_service.h"
#include "virtual_clock.h"

#include <gmock/gmock.h>

#include <fstream>
#include <string>

namespace pellora::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The files mapped into process `pid`, one line each.
std::string mappedFiles(GPid pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  return {std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
}

class BoardLibrariesTest : public DevServerBoardTest {
 protected:
  void SetUp() override {
    DevServerBoardTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(sound_.running()) << "pulseaudio did not start";
    ASSERT_TRUE(speech_.running()) << "speech-dispatcher did not start";
    startServer();
  }

  // The board's preferences live here, so a stored choice is the case's own.
  std::map<std::string, std::string> boardEnvironment() const {
    return {{"XDG_DATA_HOME", dataHome_.path()}};
  }

  TemporaryDirectory dataHome_{"pellora-e2e-data-XXXXXX"};
  // The desktop's services, of the case's own; the boards find them through the environment.
  SoundServer sound_;
  SpeechService speech_{sound_};
};

TEST_F(BoardLibrariesTest, SoundLibrariesAtTheFirstChimeAndTheSpeechClientOnlyWithVoice) {
  const char* chime[] = {"libpellora_canberra.so", "libcanberra.so", "libpulse.so"};
  const char* voice[] = {"libpellora_speechd.so", "libspeechd.so"};

  // "Chime", the default: nothing of either at start, on the board with a number.
  Board board = startBoard({}, boardEnvironment());
  ASSERT_NO_FATAL_FAILURE(signIn(board));
  publish("/orders", R"({"number": 5})");
  ASSERT_TRUE(waitForBoard(*board.program, "preparing=[5] ready=[]"));
  for (const char* library : chime) {
    EXPECT_THAT(mappedFiles(board.program->pid()), Not(HasSubstr(library))) << "at start";
  }
  for (const char* library : voice) {
    EXPECT_THAT(mappedFiles(board.program->pid()), Not(HasSubstr(library))) << "at start";
  }

  // The first chime loads its module, and sounds.
  MonitorRecorder recorder(sound_);
  ASSERT_TRUE(recorder.recording());
  const auto ready = std::chrono::steady_clock::now();
  publish("/orders/5/ready");
  ASSERT_TRUE(board.program->waitForLine("board: preparing=[] ready=[5] overlay=5", serverLimit));
  EXPECT_TRUE(runUntil(
      [&] {
        const std::string mapped = mappedFiles(board.program->pid());
        return mapped.find(chime[0]) != std::string::npos &&
               mapped.find(chime[1]) != std::string::npos;
      },
      serverLimit))
      << "the chime's libraries were never loaded";
  EXPECT_TRUE(runUntil([&] { return recorder.firstSoundAfter(ready).has_value(); }, serverLimit))
      << "no chime";
  for (const char* library : voice) {
    EXPECT_THAT(mappedFiles(board.program->pid()), Not(HasSubstr(library))) << "after a chime";
  }
  closeBoard(board);

  // "Voice" stored: the speech client is loaded as the board starts, before any number.
  const std::string preferences = dataHome_.path() + "/app.pellora.Board";
  ASSERT_EQ(g_mkdir_with_parents(preferences.c_str(), 0700), 0);
  std::ofstream(preferences + "/preferences.json")
      << R"({"pellora.settings_announcement":"voice"})";
  Board voiced = startBoard({}, boardEnvironment());
  ASSERT_TRUE(waitForBoard(*voiced.program, "preparing=[] ready=[5]"));
  EXPECT_TRUE(runUntil(
      [&] { return mappedFiles(voiced.program->pid()).find(voice[0]) != std::string::npos; },
      serverLimit))
      << "the speech client was never loaded";
  EXPECT_THAT(voiced.program->errorOutput(), Not(HasSubstr("cannot load")));
  closeBoard(voiced);
}

}  // namespace
}  // namespace pellora::testing
