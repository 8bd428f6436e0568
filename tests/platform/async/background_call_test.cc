#include "async/background_call.h"
#include "async/task.h"
#include "run_task.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using pellora::async::runInBackground;
using pellora::async::Task;
using pellora::testing::runTask;
using pellora::testing::runUntil;

namespace {

// What the caller saw, back on the main loop: the value, or "threw: " and the error's text.
Task<std::string> outcomeOf(std::function<std::string()> work) {
  try {
    auto value = co_await runInBackground(std::move(work));
    co_return value;
  } catch (const std::exception& error) {
    co_return std::string("threw: ") + error.what();
  }
}

}  // namespace

TEST(BackgroundCallTest, TheCallerResumesOnTheMainLoopWithWhatTheWorkGave) {
  const std::thread::id mainThread = std::this_thread::get_id();
  const struct {
    const char* name;
    std::function<std::string()> work;
    std::string expected;
  } cases[] = {
      {"a value", [] { return std::string("saved"); }, "saved"},
      {"an exception", []() -> std::string { throw std::runtime_error("disk full"); },
       "threw: disk full"},
      {"the work runs on another thread",
       [mainThread] {
         return std::string(std::this_thread::get_id() == mainThread ? "main" : "worker");
       },
       "worker"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runTask(outcomeOf(c.work)), c.expected);
    EXPECT_EQ(std::this_thread::get_id(), mainThread);
  }
}

TEST(BackgroundCallTest, AnAbandonedCallerLetsTheWorkFinishAndFreesItsResult) {
  auto ran = std::make_shared<std::atomic<bool>>(false);
  auto release = std::make_shared<std::atomic<bool>>(false);
  {
    auto caller = runInBackground(std::function<std::string()>([ran, release] {
      while (!*release) std::this_thread::yield();
      *ran = true;
      return std::string(1000, 'x');  // freed with the call, never handed to anyone
    }));
    caller.start();
  }
  *release = true;
  // The worker's result still travels back to the main loop, where nobody waits for it.
  EXPECT_TRUE(runUntil([&] { return ran->load() && ran.use_count() == 1; }));
}
