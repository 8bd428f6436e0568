/*
 * Tests the preference store, which keeps string entries in one JSON object, against a fake file
 * held in memory. The store reads the file once, answers from memory afterwards and writes the
 * whole object at each save. Through the fake, a test can make reads and writes fail or hold them
 * at a gate, which makes overlapping calls repeatable. Trouble does not reach callers as
 * exceptions: a read gives nullopt, a save gives false, and a line goes to the diagnostics
 * callback.
 */
#include "preferences/preference_store.h"

#include "completer.h"
#include "preferences/preference_location.h"
#include "run_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

using namespace pellora;
using namespace pellora::preferences;
using pellora::testing::Completer;
using pellora::testing::runTask;
using ::testing::HasSubstr;

namespace {

// A file whose text, failures and timing the test sets; it records every write.
class FakePreferenceFile : public PreferenceFile {
 public:
  struct Write {
    std::string text;
    bool keepOldCopy;
  };

  // The current contents, with nullopt for a missing file. A successful write replaces them, so
  // tests read the saved result from here.
  std::optional<std::string> text;
  std::exception_ptr readError;
  std::exception_ptr writeError;
  bool holdReads = false;
  bool holdWrites = false;
  int reads = 0;
  std::vector<Write> writes;
  // One gate for each held call, in the order the calls came in; a test completes them by index.
  std::deque<Completer<bool>> heldReads;
  std::deque<Completer<bool>> heldWrites;

  async::Task<PreferenceFileContents> read() override {
    // Counted before the gate, so a read that is still held is included.
    ++reads;
    if (holdReads) {
      // The frame waits on its own copy, which shares its state with the queued one: completing
      // heldReads.at(0) wakes the coroutine here.
      const Completer<bool> gate = heldReads.emplace_back();
      co_await gate.wait();
    }
    // Checked after the gate, so a test may still set or clear the error while the read is held.
    if (readError) std::rethrow_exception(readError);
    co_return PreferenceFileContents{"/fake/preferences.json", text};
  }

  async::Task<void> write(std::string newText, bool keepOldCopy) override {
    // Recorded before the gate and before a failure, so the list holds attempts, not successes.
    writes.push_back({newText, keepOldCopy});
    if (holdWrites) {
      const Completer<bool> gate = heldWrites.emplace_back();
      co_await gate.wait();
    }
    // A failing write leaves the old text in place. The keepOldCopy flag is just recorded; the
    // fake makes no copy.
    if (writeError) std::rethrow_exception(writeError);
    text = newText;
  }
};

class PreferenceStoreTest : public ::testing::Test {
 protected:
  PreferenceStoreTest()
      : file(std::make_shared<FakePreferenceFile>()),
        store(PreferenceStore::create(
            file, [this](const std::string& line) { diagnostics.push_back(line); })) {}

  // Runs the task to its end, so it cannot finish while the read it depends on is held. Held
  // writes do not block it, since values come from memory.
  std::optional<std::string> get(const std::string& key) { return runTask(store->getString(key)); }
  bool set(const std::string& key, const std::string& value) {
    return runTask(store->setString(key, value));
  }

  std::shared_ptr<FakePreferenceFile> file;
  // Must stay declared before the store, whose callback appends to it, so that it is destroyed
  // after this fixture's hold on the store.
  std::vector<std::string> diagnostics;
  std::shared_ptr<PreferenceStore> store;
};

TEST_F(PreferenceStoreTest, EntriesAreTheMembersWithTheKeyPrefix) {
  file->text =
      R"({"settings_palette":"warm","pellora.settings_palette":"green","x.pellora.a":"b"})";
  // The store puts "pellora." before the key, so this finds "green" and not the bare member
  // "warm". The key "a" does not match "x.pellora.a", because the prefix has to start the name,
  // and a key that already has the prefix would need it twice.
  EXPECT_EQ(get("settings_palette"), "green");
  EXPECT_EQ(get("a"), std::nullopt);
  EXPECT_EQ(get("pellora.settings_palette"), std::nullopt);
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(PreferenceStoreTest, SavesTheWholeObjectCompactlyInFileOrderWithNewKeysLast) {
  file->text = R"({ "foreign": [1, 2],
                    "pellora.a": "1",
                    "other": {"pellora.a": "nested"},
                    "pellora.b": "2" })";
  // The changed entry keeps its place in the object, and the member of the same name nested inside
  // "other" is left alone.
  EXPECT_TRUE(set("a", "10"));
  EXPECT_TRUE(set("c", "3"));
  EXPECT_EQ(file->text,
            R"({"foreign":[1,2],"pellora.a":"10","other":{"pellora.a":"nested"},"pellora.b":"2",)"
            R"("pellora.c":"3"})");
  EXPECT_EQ(get("a"), "10");
}

TEST_F(PreferenceStoreTest, ReadsTheFileOnceSharingTheFirstReadAmongConcurrentCallers) {
  file->text = R"({"pellora.a":"1"})";
  file->holdReads = true;
  auto first = store->getString("a");
  auto second = store->getString("a");
  first.start();
  second.start();
  // Opening a single gate finishes both calls, so the second one joined the first read instead of
  // starting its own.
  file->heldReads.at(0).complete(true);
  ASSERT_TRUE(first.done() && second.done());
  EXPECT_EQ(first.result(), "1");
  EXPECT_EQ(second.result(), "1");

  // Another process changing the file while we run is not seen.
  file->text = R"({"pellora.a":"2"})";
  EXPECT_EQ(get("a"), "1");
  EXPECT_EQ(file->reads, 1);
}

TEST_F(PreferenceStoreTest, AValueSetWhileTheFileIsReadIsSeenByReadsAskedAfterIt) {
  file->text = R"({"pellora.a":"stored"})";
  file->holdReads = true;
  auto write = store->setString("a", "new");
  auto read = store->getString("a");
  // The write starts first, so its value is already pending when the file's "stored" arrives and
  // must not be overwritten by it.
  write.start();
  read.start();
  file->heldReads.at(0).complete(true);
  ASSERT_TRUE(read.done());
  EXPECT_EQ(read.result(), "new");
}

TEST_F(PreferenceStoreTest, SavesNeverOverlapAndTheLatestValueIsWrittenLast) {
  file->holdWrites = true;
  auto first = store->setString("palette", "warm");
  first.start();
  ASSERT_EQ(file->writes.size(), 1u);
  auto second = store->setString("palette", "green");
  auto third = store->setString("palette", "blue");
  second.start();
  third.start();
  // In force at once, but not written while the first save runs.
  EXPECT_EQ(get("palette"), "blue");
  EXPECT_EQ(file->writes.size(), 1u);

  // Opening the gate finishes the first save and starts the next one within this same call, so no
  // main loop is needed before the checks.
  file->heldWrites.at(0).complete(true);
  EXPECT_TRUE(first.done());
  // One more save carries both later values.
  ASSERT_EQ(file->writes.size(), 2u);
  EXPECT_EQ(file->writes[1].text, R"({"pellora.palette":"blue"})");
  // The second call waits for the save that includes its change, although its own value "green"
  // was replaced by "blue" and is not written.
  EXPECT_FALSE(second.done());

  file->heldWrites.at(1).complete(true);
  ASSERT_TRUE(second.done() && third.done());
  EXPECT_TRUE(first.result() && second.result() && third.result());
  EXPECT_EQ(file->writes.size(), 2u);
}

TEST_F(PreferenceStoreTest, AFailedSaveIsReportedAndTheValueStaysInForce) {
  file->writeError = std::make_exception_ptr(std::runtime_error("No space left on device"));
  EXPECT_FALSE(set("a", "1"));
  EXPECT_EQ(get("a"), "1");
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_THAT(diagnostics[0], HasSubstr("No space left on device"));

  // Each save writes the whole object, so the next successful one also stores "a", whose own save
  // failed.
  file->writeError = nullptr;
  EXPECT_TRUE(set("b", "2"));
  EXPECT_EQ(file->text, R"({"pellora.a":"1","pellora.b":"2"})");
}

TEST_F(PreferenceStoreTest, WhatCannotBeReadGivesTheDefaultsOneLineAndACopyAtTheNextSave) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    bool readFails;
    // Expects one diagnostics line, and also that the first save asks for a copy of the old file.
    // A missing or empty file is normal and does neither.
    bool reported;
    std::string afterSave;
  };
  // Contents that cannot be used as an object are treated as empty, so the save holds just the new
  // entry. In the last row the object itself is sound: the number under "k" is replaced, while the
  // list under "n" reads as nullopt but survives the save.
  const std::vector<Case> cases{
      {"no file", std::nullopt, false, false, R"({"pellora.k":"v"})"},
      {"empty file", "", false, false, R"({"pellora.k":"v"})"},
      {"invalid JSON", R"({"pellora.k": "old")", false, true, R"({"pellora.k":"v"})"},
      {"a list", R"(["pellora.k"])", false, true, R"({"pellora.k":"v"})"},
      {"a text", R"("pellora.k")", false, true, R"({"pellora.k":"v"})"},
      {"unreadable", R"({"pellora.k":"old"})", true, true, R"({"pellora.k":"v"})"},
      {"non-text entries", R"({"pellora.k":1,"pellora.n":[true],"pellora.s":"x"})", false, true,
       R"({"pellora.k":"v","pellora.n":[true],"pellora.s":"x"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = std::make_shared<FakePreferenceFile>();
    fake->text = c.text;
    if (c.readFails) fake->readError = std::make_exception_ptr(std::runtime_error("EACCES"));
    std::vector<std::string> lines;
    const auto store =
        PreferenceStore::create(fake, [&lines](const std::string& line) { lines.push_back(line); });

    EXPECT_EQ(runTask(store->getString("k")), std::nullopt);
    EXPECT_EQ(runTask(store->getString("n")), std::nullopt);
    EXPECT_EQ(lines.size(), c.reported ? 1u : 0u);
    // Reading alone does not touch the file, however damaged it is.
    EXPECT_TRUE(fake->writes.empty());

    fake->readError = nullptr;
    // Saving the same value twice still writes twice. The first save carries the request for a
    // copy; once it succeeds the second drops it, so the copy is not replaced by the new contents.
    EXPECT_TRUE(runTask(store->setString("k", "v")));
    EXPECT_TRUE(runTask(store->setString("k", "v")));
    ASSERT_EQ(fake->writes.size(), 2u);
    EXPECT_EQ(fake->writes[0].text, c.afterSave);
    EXPECT_EQ(fake->writes[0].keepOldCopy, c.reported);
    EXPECT_FALSE(fake->writes[1].keepOldCopy);
    EXPECT_EQ(lines.size(), c.reported ? 1u : 0u);
  }
}

TEST_F(PreferenceStoreTest, ACopyThatCouldNotBeKeptIsTriedAgainAtTheNextSave) {
  file->text = "{";
  file->writeError = std::make_exception_ptr(std::runtime_error("read-only file system"));
  // The text "{" does not parse, so this save asks for a copy. It fails, which means the old
  // contents are not yet preserved, and the request has to stay until a save succeeds.
  EXPECT_FALSE(set("a", "1"));
  file->writeError = nullptr;
  EXPECT_TRUE(set("a", "2"));
  ASSERT_EQ(file->writes.size(), 2u);
  EXPECT_TRUE(file->writes[0].keepOldCopy);
  EXPECT_TRUE(file->writes[1].keepOldCopy);
}

TEST_F(PreferenceStoreTest, WithoutALocationItSaysSoOnceAndStillAnswers) {
  file->readError = std::make_exception_ptr(NoPreferenceLocation("HOME is unset"));
  file->writeError = std::make_exception_ptr(NoPreferenceLocation("HOME is unset"));
  EXPECT_EQ(get("a"), std::nullopt);
  EXPECT_FALSE(set("a", "1"));
  EXPECT_FALSE(set("a", "2"));
  EXPECT_EQ(get("a"), "2");
  // One failed read and two failed saves share a single line, because they have the same cause.
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_THAT(diagnostics[0], HasSubstr("cannot be saved"));
}

}  // namespace
