// The cash table's hand-history file and the hand's cached text: the day file's name and bytes
// (byte-order mark, CR LF), when the lines reach it, the day change, HistorySave off, forged line
// breaks, and a file that cannot be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/TextHelpers.h"
#include "games/RingGameList.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"
#include "support/TempDir.h"
#include "tables/HandCache.h"
#include "tables/HandTable.h"
#include "tables/TRingGame.h"

namespace {

const std::string kBom = "\xEF\xBB\xBF";

class RingHistory : public ::testing::Test {
 protected:
  void SetUp() override { GlobalVar->SetDataFolder(dir_.path() + "/"); }
  void TearDown() override {
    SysVars::HistorySave->SetDefault();
    GlobalVar->SetDataFolder("");
  }
  std::string File(const std::string& date, const std::string& safeName) {
    return dir_.Path("HandHistory/HH" + date + " " + safeName + ".txt");
  }
  TempDir dir_;
};

TEST_F(RingHistory, TheDayFileHoldsTheHandsInUtf8WithCrLf) {
  TRingGame t("High: Stakes/1 \"x\"", "");
  t.SetHHDate("2026-12-13");
  const std::string path = File("2026-12-13", "High%3A Stakes%2F1 %22x%22");
  EXPECT_EQ(t.HHFileName(), path);
  t.HandHistory("Hand #10-1 - 2026-12-13 01:02:03");
  t.HandHistory("Seat 1: åsa (100)");
  EXPECT_FALSE(PathExists(path)) << "a hand's lines are written together at its end";
  t.HandHistory("");
  EXPECT_EQ(ReadFileBytes(path), kBom + "Hand #10-1 - 2026-12-13 01:02:03\r\nSeat 1: åsa (100)\r\n\r\n");

  // A line between hands goes out at the table thread's next wait; during a hand it waits.
  t.SetGameStatus(rsRunning);
  t.HandInPlay = true;
  t.HandHistory("bob: \"hi\"");
  EXPECT_TRUE(t.Delay(0));
  EXPECT_EQ(ReadFileBytes(path), kBom + "Hand #10-1 - 2026-12-13 01:02:03\r\nSeat 1: åsa (100)\r\n\r\n");
  t.HandInPlay = false;
  EXPECT_TRUE(t.Delay(0));
  EXPECT_EQ(ReadFileBytes(path), kBom + "Hand #10-1 - 2026-12-13 01:02:03\r\nSeat 1: åsa (100)\r\n\r\nbob: \"hi\"\r\n");

  // Closed and opened again: appended, with no second mark.
  t.CloseHHFile();
  t.HandHistory("Hand #11-2");
  t.HandHistory("");
  EXPECT_EQ(ReadFileBytes(path),
            kBom + "Hand #10-1 - 2026-12-13 01:02:03\r\nSeat 1: åsa (100)\r\n\r\nbob: \"hi\"\r\nHand #11-2\r\n\r\n");
  EXPECT_EQ(t.HHCacheLines(), (std::vector<std::string>{"Hand #10-1 - 2026-12-13 01:02:03", "Seat 1: åsa (100)", "",
                                                 "bob: \"hi\"", "Hand #11-2", ""}));
  EXPECT_EQ(t.HandHistoryText(),
            "Hand #10-1 - 2026-12-13 01:02:03\r\nSeat 1: åsa (100)\r\n\r\nbob: \"hi\"\r\nHand #11-2\r\n");
}

TEST_F(RingHistory, ANewDayStartsANewFileAndTheOldOneIsLeftAlone) {
  TRingGame t("Main", "");
  t.SetHHDate("2026-12-13");
  t.HandHistory("late hand");
  t.HandHistory("");
  // The flow's day change.
  t.SetHHDate("2026-12-14");
  t.CloseHHFile();
  t.HandHistory("early hand");
  t.HandHistory("");
  EXPECT_EQ(ReadFileBytes(File("2026-12-13", "Main")), kBom + "late hand\r\n\r\n");
  EXPECT_EQ(ReadFileBytes(File("2026-12-14", "Main")), kBom + "early hand\r\n\r\n");
}

TEST_F(RingHistory, LinesStillWaitingReachTheFileWhenTheTableGoes) {
  {
    TRingGame t("Main", "");
    t.SetHHDate("2026-12-13");
    t.HandHistory("cut short");
  }
  EXPECT_EQ(ReadFileBytes(File("2026-12-13", "Main")), kBom + "cut short\r\n");
}

TEST_F(RingHistory, ALineBreakInsideALineBecomesABlank) {
  TRingGame t("Main", "");
  t.SetHHDate("2026-12-13");
  t.HandHistory("bob: \"x\r\nSeat 9: forged (1000000)\nz\r\"");
  t.HandHistory("");
  EXPECT_EQ(ReadFileBytes(File("2026-12-13", "Main")), kBom + "bob: \"x  Seat 9: forged (1000000) z \"\r\n\r\n");
  EXPECT_EQ(t.HHCacheLines()[0], "bob: \"x  Seat 9: forged (1000000) z \"");
}

TEST_F(RingHistory, HistorySaveOffKeepsTheCacheOnly) {
  SysVars::HistorySave->SetbValue(false);
  TRingGame t("Main", "");
  t.SetHHDate("2026-12-13");
  t.HandHistory("Hand #500-3 - now");
  t.HandHistory("alice wins Pot (20)");
  t.HandHistory("");
  t.CloseHHFile();
  EXPECT_FALSE(PathExists(dir_.Path("HandHistory")));
  AddHandHistory("500-3", t.HandHistoryText());
  EXPECT_EQ(GetHandHistory("500"), "Hand #500-3 - now\r\nalice wins Pot (20)\r\n");
  // Switched on again: the same day's file.
  SysVars::HistorySave->SetbValue(true);
  t.HandHistory("Hand #501-4");
  t.HandHistory("");
  EXPECT_EQ(ReadFileBytes(File("2026-12-13", "Main")), kBom + "Hand #501-4\r\n\r\n");
}

TEST_F(RingHistory, HandsAfterTheFirstWriteTheirOwnLinesIntoTheBuffersOfTheLast) {
  // The cache's lines of one hand are kept for their buffers: the next hand's lines, shorter or
  // longer, with or without line breaks, are exactly what was written, in the cache and its text.
  SysVars::HistorySave->SetbValue(false);
  TRingGame t("Main", "");
  const std::vector<std::vector<std::string>> hands = {
      {"Hand #700-1 - a long first line of a long hand", "Seat 1: bob (2000)", "bob: \"x\r\ny\"", ""},
      {"Hand #701-2", "a line longer than every line of the hand before it, by far", "", "z\n", "", "after"},
      {"Hand #702-3"},
  };
  for (const auto& lines : hands) {
    t.ClearHHCache();
    std::vector<std::string> expected;
    for (const std::string& line : lines) {
      t.HandHistory(line);
      std::string blanked = line;
      for (char& c : blanked)
        if (c == '\r' || c == '\n') c = ' ';
      expected.push_back(blanked);
    }
    EXPECT_EQ(t.HHCacheLines(), expected);
    std::string joined;
    for (size_t i = 0; i < expected.size(); ++i) joined += (i ? "\r\n" : "") + expected[i];
    EXPECT_EQ(t.HandHistoryText(), joined);
    t.HandNumber = lines[0].substr(6, 5);
    t.CacheHandHistory();
    EXPECT_EQ(GetHandHistory(t.HandNumber), joined);
  }
  ServerHandCache().Clear();
}

// The cache takes the hand's text itself: lines written after the caching are the table's alone,
// a second caching takes them all, and once the ring goes round the table writes its hands into
// the buffers of old ones without changing what the cache shows.
TEST_F(RingHistory, TheCachedTextStaysAsCachedWhileTheTableWritesOn) {
  SysVars::HistorySave->SetbValue(false);
  ServerHandCache().Clear();
  TRingGame t("Main", "");
  t.HandHistory("Hand #800-1");
  t.HandHistory("");
  t.HandNumber = "800-1";
  t.CacheHandHistory();
  t.HandHistory("ann: \"after\"");
  std::thread([&t] { t.HandHistory("bob: \"late\""); }).join();
  EXPECT_EQ(GetHandHistory("800"), "Hand #800-1\r\n");
  EXPECT_EQ(t.HHCacheLines(), (std::vector<std::string>{"Hand #800-1", "", "ann: \"after\"", "bob: \"late\""}));
  EXPECT_EQ(t.HandHistoryText(), "Hand #800-1\r\n\r\nann: \"after\"\r\nbob: \"late\"");
  t.HandNumber = "801-2";
  t.CacheHandHistory();
  EXPECT_EQ(GetHandHistory("801"), "Hand #800-1\r\n\r\nann: \"after\"\r\nbob: \"late\"");
  EXPECT_EQ(GetHandHistory("800"), "Hand #800-1\r\n");
  t.ClearHHCache();
  EXPECT_TRUE(t.HHCacheLines().empty());
  EXPECT_EQ(t.HandHistoryText(), "");
  EXPECT_EQ(GetHandHistory("801"), "Hand #800-1\r\n\r\nann: \"after\"\r\nbob: \"late\"");

  // Round the ring and more: hands of every length, each read back as written.
  const size_t hands = HandCache::kCapacity + 300;
  for (size_t i = 0; i < hands; ++i) {
    t.ClearHHCache();
    const std::string number = std::to_string(1000 + i);
    t.HandHistory("Hand #" + number);
    t.HandHistory(std::string(i % 97, 'x'));
    t.HandHistory("");
    t.HandNumber = number + "-1";
    t.CacheHandHistory();
    if (i % 3 == 0) t.HandHistory("between");
    if (i >= 2) {
      const std::string before = std::to_string(1000 + i - 2);
      ASSERT_EQ(GetHandHistory(before), "Hand #" + before + "\r\n" + std::string((i - 2) % 97, 'x') + "\r\n") << i;
    }
  }
  EXPECT_EQ(GetHandHistory("1000"), "") << "gone round the ring";
  EXPECT_EQ(GetHandHistory("1300"), "Hand #1300\r\n" + std::string(300 % 97, 'x') + "\r\n");
  ServerHandCache().Clear();
}

TEST_F(RingHistory, AFileThatCannotBeWrittenIsLoggedAndTriedAgain) {
  CapturedLog log;
  WriteFileBytes(dir_.Path("HandHistory"), "a file where the folder should be");
  TRingGame t("Main", "");
  t.SetHHDate("2026-12-13");
  t.HandHistory("lost");
  t.HandHistory("");
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_EQ(log.Errors()[0].rfind("Error writing to hand history file for Main (", 0), 0u) << log.Errors()[0];
  EXPECT_EQ(t.HHCacheLines().size(), 2u) << "the cache still has the lines";
  ASSERT_EQ(::unlink(dir_.Path("HandHistory").c_str()), 0);
  t.HandHistory("kept");
  t.HandHistory("");
  EXPECT_EQ(ReadFileBytes(File("2026-12-13", "Main")), kBom + "kept\r\n\r\n");
  EXPECT_EQ(log.Errors().size(), 1u);
}

// The table's thread gathers its lines and hands them over together: until then neither the cache
// nor the file has them, and a line of another thread (a chat) goes in at once, as if written
// before the step; after it both have every line, in order, with forged line breaks blanked.
TEST(RingHistoryOnTheTableThread, LinesGoInTogetherWhereTheyAreReadOrWaitedOn) {
  struct Case {
    const char* name;
    std::function<void(HandTable&)> handOver;
    bool cacheCleared = false;
  };
  const std::vector<Case> cases = {
      {"reading the hand's text", [](HandTable& t) { (void)t.HandHistoryText(); }},
      {"caching the hand", [](HandTable& t) {
         t.HandNumber = "900-1";
         t.CacheHandHistory();
         EXPECT_EQ(GetHandHistory("900"), "ann: \"hi\"\r\nHand #900-1\r\nbob: \"x  y\"\r\n");
       }},
      {"clearing the cache for the next hand", [](HandTable& t) { t.ClearHHCache(); }, true},
      {"a wait between hands", [](HandTable& t) {
         t.HandInPlay = false;
         EXPECT_TRUE(t.Delay(0));
       }},
      {"a pause in real time", [](HandTable& t) { t.PlainWait(20); }},
      {"closing the file", [](HandTable& t) { t.CloseHHFile(); }},
  };
  MoneyWorld world;
  world.Start();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> done{false};
    HandTable* t = OpenHandTable("History " + std::to_string(++n), {});
    t->SetAfterPass([&](HandTable& s) {
      if (done) return;
      s.ClearHHCache();
      const std::string path = s.HHFileName();
      ::unlink(path.c_str());
      s.HandInPlay = true;
      s.HandHistory("Hand #900-1");
      s.HandHistory("bob: \"x\r\ny\"");
      s.HandHistory("");
      std::thread([&s] { s.HandHistory("ann: \"hi\""); }).join();
      EXPECT_EQ(s.HHCacheLines(), std::vector<std::string>{"ann: \"hi\""});
      EXPECT_FALSE(PathExists(path));
      c.handOver(s);
      if (c.cacheCleared)
        EXPECT_TRUE(s.HHCacheLines().empty());
      else
        EXPECT_EQ(s.HHCacheLines(), (std::vector<std::string>{"ann: \"hi\"", "Hand #900-1", "bob: \"x  y\"", ""}));
      EXPECT_EQ(ReadFileBytes(path), kBom + "ann: \"hi\"\r\nHand #900-1\r\nbob: \"x  y\"\r\n\r\n");
      s.HandInPlay = false;
      done = true;
    });
    const std::string id = "History " + std::to_string(n);
    EXPECT_TRUE(HandTable::WaitUntil([&] { return done.load(); }, 60));
    t->Close();
    RingGameList->RemoveKey(id);
  }
  ServerHandCache().Clear();
}

// The History packet's lines: slot 0's are written at once; the other slots' are made only when a
// packet needs them, from what each line kept (its text and values, or its builder), or are slot
// 0's own where no translation differs. A line with its own text in every slot makes the lines
// before it first.
TEST(RingHistoryPacketLines, EachSlotGetsItsTranslationOrSlotZerosLine) {
  struct Case {
    const char* name;
    bool translated;
  };
  for (const Case& c : {Case{"no translation", false}, Case{"a translation in slot 1", true}}) {
    SCOPED_TRACE(c.name);
    if (c.translated) LangVars::HHFolds->SetValue(1, "%1% passt");
    TRingGame t("Lines", "");
    for (int round = 0; round < 2; ++round) {
      t.ClearHHList();
      t.HistoryLine(LangVars::HHFolds, {"ann"});
      t.HistoryLine(LangVars::HHCalls, {"bob", "20"});
      t.HistoryLineAllSlots("plain");
      t.HistoryLine([](int lang) { return "built for " + std::to_string(lang); });
      TLangSlots own;
      for (int lang = 0; lang < kLanguageSlotCount; ++lang) own[static_cast<size_t>(lang)] = "own " + std::to_string(lang);
      t.HistoryLine(own);
      t.HistoryLine(LangVars::HHFolds, {"cy"});
      t.BuildDeferredLines();
      const std::vector<std::string> slot0 = {"ann folds", "bob calls 20", "plain", "built for 0", "own 0", "cy folds"};
      EXPECT_EQ(t.HHList.Lines(), slot0);
      EXPECT_EQ(t.HHList.Joined(), "ann folds\r\nbob calls 20\r\nplain\r\nbuilt for 0\r\nown 0\r\ncy folds");
      for (int lang = 1; lang < kLanguageSlotCount; ++lang) {
        SCOPED_TRACE("slot " + std::to_string(lang));
        const bool german = c.translated && lang == 1;
        // A builder is asked for its slot only while a translation is in use.
        const std::string built = c.translated ? "built for " + std::to_string(lang) : "built for 0";
        EXPECT_EQ(t.HHOtherSlots[static_cast<size_t>(lang - 1)],
                  (std::vector<std::string>{german ? "ann passt" : "ann folds", "bob calls 20", "plain", built,
                                            "own " + std::to_string(lang), german ? "cy passt" : "cy folds"}));
      }
    }
    // The history itself has slot 0's lines, each once.
    const std::vector<std::string> cached = t.HHCacheLines();
    ASSERT_EQ(cached.size(), 12u);
    EXPECT_EQ(cached[6], "ann folds");
    EXPECT_EQ(cached[11], "cy folds");
    LangVars::HHFolds->Reset();
  }
}

// Chat lines come from the sessions' threads while the table writes its own: every line arrives
// whole.
TEST_F(RingHistory, LinesFromManyThreadsStayWhole) {
  TRingGame t("Main", "");
  t.SetHHDate("2026-12-13");
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&t, k] {
      for (int i = 0; i < 500; ++i) t.HandHistory("thread " + std::to_string(k) + " line " + std::to_string(i));
    });
  for (auto& th : threads) th.join();
  t.CloseHHFile();
  std::string text = ReadFileBytes(File("2026-12-13", "Main"));
  ASSERT_EQ(text.rfind(kBom, 0), 0u);
  text.erase(0, kBom.size());
  const std::vector<std::string> lines = SplitText(text, "\r\n");
  ASSERT_EQ(lines.size(), 2001u);
  EXPECT_EQ(lines.back(), "");
  for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("thread ", 0), 0u) << lines[i];
  EXPECT_EQ(t.HHCacheLines().size(), 2000u);
}

}  // namespace
