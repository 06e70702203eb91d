/*
 * Drives the callback queue from one thread, with the test itself taking records as the poster
 * would. A record goes in through QueueAdd, gets its time, is written to the day's callback file
 * if that is switched on, and comes out of QueueNext in order of arrival if a URL is set. Also
 * covered are the limit on queued records, the functions run after a post, and the expression for
 * lobby chat. Settings and clock are process-wide, so the fixture sets them up and undoes them
 * around each test.
 */
#include "log/TCallbackManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/Clock.h"
#include "base/DateText.h"
#include "log/TLogData.h"
#include "settings/SystemSettings.h"
#include "support/CapturedLog.h"
#include "support/LogFiles.h"
#include "support/TempDir.h"

namespace {

class CallbackQueue : public ::testing::Test {
 protected:
  // The settings must exist before the URL is set. Without a URL a record would not be queued, and
  // without the frozen clock the expected Time fields would vary.
  void SetUp() override {
    CreateSysVars();
    SysVars::CallbackURL->SetsValue("https://127.0.0.1:9/events");
    FreezeClock(TextToDateTime("2026-02-03 04:05:06"));
    manager_ = std::make_unique<TCallbackManager>();
  }
  void TearDown() override {
    UnfreezeClock();
    FreeSysVars();
  }
  std::unique_ptr<TCallbackManager> manager_;
};

TEST_F(CallbackQueue, RecordsGetTheirTimeAndWithFileSaveTheirLineInTheDaysLog) {
  std::string record;
  manager_->QueueAdd(CallbackRecord("Login", {{"Player", "Ann"}, {"IP", "1.2.3.4"}}));
  ASSERT_TRUE(manager_->QueueNext(record));
  EXPECT_EQ(record, "Event=Login\rPlayer=Ann\rIP=1.2.3.4\rTime=2026-02-03 04:05:06");

  TempDir dir;
  GlobalVar->SetDataFolder(dir.path() + "/");
  {
    TLogData log;
    LogData = &log;
    // From here on a record also gets an Index, the number of its line in the file, so A and B
    // carry 0 and 1. C takes the third line without entering the queue.
    SysVars::CallbackFileSave->SetbValue(true);
    manager_->QueueAdd("Event=A");
    manager_->QueueAdd("Event=B");
    SysVars::CallbackURL->SetsValue("  ");  // no URL: written to the file, not queued for posting
    manager_->QueueAdd("Event=C");
    log.CloseLogFiles();
    // The global must not go on pointing at a log whose scope ends on the next line.
    LogData = nullptr;
  }
  ASSERT_TRUE(manager_->QueueNext(record));
  EXPECT_EQ(record, "Event=A\rTime=2026-02-03 04:05:06\rIndex=0");
  ASSERT_TRUE(manager_->QueueNext(record));
  EXPECT_EQ(record, "Event=B\rTime=2026-02-03 04:05:06\rIndex=1");
  EXPECT_FALSE(manager_->QueueNext(record));
  LogFileContents file = ReadLogFile(LogFilePath(dir.path(), "Callback", "2026-02-03"));
  ASSERT_EQ(file.Lines.size(), 3u);
  EXPECT_EQ(file.Lines[2], "{\"Event\":\"C\",\"Time\":\"2026-02-03 04:05:06\"}");
  GlobalVar->SetDataFolder("");
}

TEST_F(CallbackQueue, ValuesCannotAddLinesOfTheirOwn) {
  // Each break becomes " - ", and a CR LF pair counts as one, so the three breaks here stay inside
  // the one Text field.
  EXPECT_EQ(CallbackRecord("Chat", {{"Text", "hi\rTime=forged\nIndex=9\r\n"}}), "Event=Chat\rText=hi - Time=forged - Index=9 - ");
}

TEST_F(CallbackQueue, TheQueueHoldsTenThousandAndReportsTheFirstDropOfEachRun) {
  CapturedLog log;
  for (size_t i = 0; i < TCallbackManager::kMaxQueued; ++i) manager_->QueueAdd("Event=X");
  EXPECT_EQ(manager_->QueueCount(), 10000);
  EXPECT_TRUE(log.Errors().empty());
  manager_->QueueAdd("Event=Dropped1");
  manager_->QueueAdd("Event=Dropped2");
  EXPECT_EQ(manager_->QueueCount(), 10000);
  EXPECT_EQ(manager_->Dropped(), 2u);
  EXPECT_EQ(log.Errors(), std::vector<std::string>{"Callback queue full (10000 limit); events are being dropped"});
  EXPECT_TRUE(manager_->PauseEvent.IsSet()) << "the poster is woken";

  std::string record;
  // Taking one leaves 9999, so Accepted fits and ends the first run of drops; Dropped3 finds 10000
  // again and starts the second.
  ASSERT_TRUE(manager_->QueueNext(record));
  manager_->QueueAdd("Event=Accepted");
  manager_->QueueAdd("Event=Dropped3");
  EXPECT_EQ(log.Errors().size(), 2u) << "a new run of drops is reported again";
  // The record that empties the queue reports the drops since the last recovery, once.
  int drained = 0;
  while (manager_->QueueNext(record)) ++drained;
  EXPECT_EQ(drained, 10000);
  ASSERT_EQ(log.Errors().size(), 3u);
  EXPECT_EQ(log.Errors().back(), "Callback queue recovered; 3 events were dropped");
  manager_->QueueAdd("Event=Y");
  ASSERT_TRUE(manager_->QueueNext(record));
  // The recovery line settled the 2 + 1 drops; emptying the queue again without a new drop logs
  // nothing.
  EXPECT_EQ(log.Errors().size(), 3u);
  manager_->Clear();
  EXPECT_EQ(manager_->QueueCount(), 0);
}

// Whoever waits for a record's post hears when the poster is done with it: handed over with the
// record (the poster runs it after its tries), run on the take without a hand, at once when the
// record is not queued for posting; a cleared queue runs none.
TEST_F(CallbackQueue, ARecordsAfterPostRunsOnceThePosterIsDoneWithIt) {
  int done = 0;
  std::string record;
  manager_->QueueAdd("Event=A", [&] { ++done; });
  EXPECT_EQ(done, 0) << "not before it is taken";
  std::function<void()> after;
  ASSERT_TRUE(manager_->QueueNext(record, &after));
  EXPECT_EQ(done, 0) << "handed over to the poster";
  ASSERT_TRUE(after);
  after();
  EXPECT_EQ(done, 1);
  manager_->QueueAdd("Event=B", [&] { ++done; });
  manager_->QueueAdd("Event=C");
  ASSERT_TRUE(manager_->QueueNext(record));
  EXPECT_EQ(done, 2) << "taken without a hand for it: run at the take";
  // The variable still holds the function of Event=A, so QueueNext has to overwrite it even for a
  // record that brings none.
  ASSERT_TRUE(manager_->QueueNext(record, &after));
  EXPECT_FALSE(after) << "a record of its own has none";
  manager_->QueueAdd("Event=D", [&] { ++done; });
  manager_->Clear();
  EXPECT_FALSE(manager_->QueueNext(record));
  EXPECT_EQ(done, 2) << "dropped by a clear: nothing posted it";
  SysVars::CallbackURL->SetsValue("");
  manager_->QueueAdd("Event=E", [&] { ++done; });
  EXPECT_EQ(done, 3) << "no URL: nothing will post it";
}

TEST_F(CallbackQueue, LobbyChatMatchesTheSettingsExpression) {
  struct {
    const char* Pattern;
    const char* Chat;
    bool Match;
  } cases[] = {
      {"", "anything", true},
      {"^hello", "hello world", true},
      {"^hello", "oh hello", false},
      {"HELLO", "hello", false},
      {"(?i)HELLO", "hello", true},
      {"^.$", "ü", true},              // one character, two bytes
      {"\\w+$", "Straße", true},
      {"(", "(", false},               // does not compile
      {"abc", "x\xff\xfe abc", true},  // a chat text that is no valid UTF-8 still matches
      {"^(a+)+$", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!", false},  // gives up rather than running for ever
  };
  // One manager goes through all the patterns, so each new setting must replace the expression
  // before it, also after one that does not compile.
  for (const auto& c : cases) {
    SysVars::CallbackLobbyChatRegEx->SetsValue(c.Pattern);
    EXPECT_EQ(manager_->LobbyChatMatch(c.Chat), c.Match) << c.Pattern << " / " << c.Chat;
  }
}

TEST_F(CallbackQueue, ResetIsAFlagForThePoster) {
  EXPECT_FALSE(manager_->Reset());
  // A poster may be waiting on PauseEvent, so the event is set after the flag: once woken, it
  // finds the request already there.
  manager_->SetReset(true);
  manager_->PauseEvent.SetEvent();
  EXPECT_TRUE(manager_->Reset());
  EXPECT_TRUE(CallbackManager != nullptr);
}

}  // namespace
