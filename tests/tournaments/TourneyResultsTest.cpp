// The results of a run: the block appended to the day's results file (the byte-order mark once per
// file, a new file each day) and kept in the cache of the last 100 results for the API.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/DateText.h"
#include "tournaments/ScriptTournament.h"
#include "tournaments/RunEnd.h"
#include "tournaments/TRCache.h"

namespace {

// Follows the result text of a run into the two places that keep it, the cache and the day's file.
// The first test fills the cache by hand. The fixture plays a scripted two-player run, waits until
// cache and file both hold the block, compares them and returns the text with its number and times
// masked. The last test writes blocks directly under a shifted clock. Cache and clock offset are
// shared by the whole process, so the fixture clears or resets them around each test.
TEST(TourneyResultCache, HoldsTheLastHundredAndTheHundredAndFirstPushesOutTheFirst) {
  ClearTourneyResults();
  for (int n = 1; n <= 100; ++n) AddTourneyResult(std::to_string(n), "block " + std::to_string(n) + "\r\n");
  EXPECT_EQ(GetTourneyResult("1"), "block 1\r\n");
  EXPECT_EQ(GetTourneyResult("10"), "block 10\r\n") << "a number is matched whole, never by its beginning";
  EXPECT_EQ(GetTourneyResult("100"), "block 100\r\n");
  AddTourneyResult("101", "Tournament=A=B\r\n");
  EXPECT_EQ(GetTourneyResult("1"), "");
  EXPECT_EQ(GetTourneyResult("2"), "block 2\r\n");
  EXPECT_EQ(GetTourneyResult("101"), "Tournament=A=B\r\n") << "the text after the first = whole";
  AddTourneyResult("102", "x");
  EXPECT_EQ(GetTourneyResult("2"), "") << "the next oldest goes next";
  EXPECT_EQ(GetTourneyResult(""), "");
  ClearTourneyResults();
}

class TourneyResults : public ScriptedRun {
 protected:
  TourneyResults() { ClearTourneyResults(); }
  // Puts the clock back even when a test ends before its own reset; a leftover offset would change
  // the date in later file names.
  ~TourneyResults() override {
    SetClockOffset(0);
    ClearTourneyResults();
  }
  // Sorted because readdir promises no order. A folder that does not exist yet gives an empty
  // list, which lets HeadsUp poll before the first block is written.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    if (DIR* d = opendir((w.Folder() + "TourneyResults/").c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name).rfind("TR", 0) == 0) names.push_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string File(const std::string& name) { return ReadFileBytes(w.Folder() + "TourneyResults/" + name); }
  std::string HeadsUp(bool rebuy, std::vector<std::pair<std::string, std::string>> settings);
};

// A heads-up run in which p1 (after a rebuy when rebuy is set) knocks p2 out: the block of the
// day's file with its times masked, checked against the cache.
std::string TourneyResults::HeadsUp(bool rebuy, std::vector<std::pair<std::string, std::string>> settings) {
  // Atomic because the script sets it while this function polls it. The script holds references to
  // locals here, so setting it is its last act; on later hands it returns before touching them.
  std::atomic<bool> done{false};
  ScriptTournament* t = Start(
      2, 2,
      [&](ScriptTable& table, int hand) {
        if (hand != 1) return;
        TTourneyPlayer *p1 = nullptr, *p2 = nullptr;
        for (int s = 1; s <= table.Seats(); ++s)
          if (TTourneyPlayer* p = table.SeatPlayer(s)) (p->Player() == "p1" ? p1 : p2) = p;
        // The rebuy comes while p2 still has chips, so it is counted before the knockout ends the
        // run.
        if (rebuy) {
          p1->Chips = 100;
          table.ProcessRebuy("p1");
          table.ApplyRebuys();
        }
        p2->Chips = 0;
        std::array<std::string, 10> eliminator{};
        eliminator[1] = "p1";
        table.Busts(eliminator);
        done = true;
      },
      std::move(settings));
  // The cache is keyed by the run's number, so wait past 0 before using it for the lookups below.
  const std::string number = [&] {
    TourneyWorld::WaitFor([&] { return done.load() && t->TourneyNumber() != 0; });
    return std::to_string(t->TourneyNumber());
  }();
  // The file is made before its block is written in it: wait for the whole block.
  TourneyWorld::WaitFor([&] {
    const std::string cached = GetTourneyResult(number);
    const std::vector<std::string> made = Files();
    // The 3 is the byte-order mark, which the file has and the cached text lacks: a block of 400
    // bytes is complete at 403.
    return !cached.empty() && made.size() == 1 && File(made[0]).size() >= 3 + cached.size();
  });
  // Total adds up players and house, so prizes, fees and bounties that move between them leave the
  // sum unchanged.
  EXPECT_EQ(TourneyWorld::Total(), total);
  const std::vector<std::string> files = Files();
  EXPECT_EQ(files, std::vector<std::string>{"TR" + DateTimeText(10, Now()) + " Cup.txt"});
  // The expectation above has already failed here; the empty text makes the caller's comparison
  // fail too instead of reading a missing entry.
  if (files.size() != 1) return "";
  std::string text = File(files[0]);
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
  text = text.substr(3);
  EXPECT_EQ(GetTourneyResult(number), text) << "the cache holds the block as written";
  std::vector<std::string> lines = SplitText(text, "\r\n");
  // The block ends with two line breaks, so the split leaves two empty pieces. Dropping one keeps
  // the blank line that closes the block.
  lines.pop_back();  // after the last line break
  std::string masked;
  for (const std::string& line : lines) {
    if (line.rfind("Number=", 0) == 0) masked += "Number=*\r\n";
    else if (line.rfind("Start=", 0) == 0) masked += "Start=*\r\n";
    else if (line.rfind("Stop=", 0) == 0) masked += "Stop=*\r\n";
    else masked += line + "\r\n";
  }
  return masked;
}

// (A tournament may not have both rebuys and bounties: the settings refuse it. Each has its block.)
TEST_F(TourneyResults, ARebuyRunWritesItsBlockToTheFileAndTheCache) {
  // Three payments of 10 (two buy-ins and one rebuy) make the prize of 30. p1 paid 11 twice, hence
  // Paid:22.
  EXPECT_EQ(HeadsUp(true, {{"RebuyCost", "10"}, {"RebuyFee", "1"}, {"MaxRebuys", "-1"}, {"RebuyLevels", "3"},
                           {"AddOnChips", "1000"}}),
            "Tournament=Cup\r\nNumber=*\r\nCurrency=Primary\r\nBuyIn=10+1\r\nBounty=0\r\nPrizeBonus=0\r\n"
            "MultiplyBonus=No\r\nEntrants=2\r\nUniques=2\r\nLate=0\r\nTickets=0\r\nRemoved=0\r\nRebuys=1\r\n"
            "AddOns=0\r\nRebuyCost=10+1\r\nNetBonus=0\r\nAutoChop=No\r\nPlayerChop=No\r\nStart=*\r\n"
            "Place2=p2 (0) Paid:11 Rebuys:0 AddOn:No KO:p1\r\n"
            "Place1=p1 (30) Paid:22 Rebuys:1 AddOn:No KO:p1\r\n"
            "Stop=*\r\n\r\n");
}

TEST_F(TourneyResults, ABountyRunWritesWinningsPlusBounties) {
  // Each buy-in of 10 gives 2 to the bounties: 2 x 8 = 16 is the prize, and p1 collects both
  // bounties, 2 + 2 = 4.
  EXPECT_EQ(HeadsUp(false, {{"Bounty", "2"}, {"PKOBounty", "Yes"}}),
            "Tournament=Cup\r\nNumber=*\r\nCurrency=Primary\r\nBuyIn=10+1\r\nBounty=2 (PKO)\r\nPrizeBonus=0\r\n"
            "MultiplyBonus=No\r\nEntrants=2\r\nUniques=2\r\nLate=0\r\nTickets=0\r\nRemoved=0\r\nRebuys=0\r\n"
            "AddOns=0\r\nRebuyCost=0+0\r\nNetBonus=0\r\nAutoChop=No\r\nPlayerChop=No\r\nStart=*\r\n"
            "Place2=p2 (0+0) Paid:11 KO:p1\r\n"
            "Place1=p1 (16+4) Paid:11 KO:p1\r\n"
            "Stop=*\r\n\r\n");
}

TEST_F(TourneyResults, TwoRunsOfADayShareAFileAndTheNextDayStartsANewOne) {
  TTournament* t = w.Online("Cup:1/2");
  // The two arguments come out as the Start and Stop values, so the letters tell the blocks apart
  // below.
  WriteRunResults(t->ResultsOfRun("a", "b"));
  WriteRunResults(t->ResultsOfRun("c", "d"));
  // One day in seconds, so the date changes whatever the hour of the test.
  SetClockOffset(86400);
  WriteRunResults(t->ResultsOfRun("e", "f"));
  SetClockOffset(0);
  const std::vector<std::string> files = Files();
  ASSERT_EQ(files.size(), 2u);
  // Skips "TR" and the ten characters of the date. The date leads the name, so the sorted list has
  // the earlier day first.
  EXPECT_EQ(files[0].substr(12), " Cup%3A1%2F2.txt") << "the name encoded as the crash files' are";
  const std::string first = File(files[0]), second = File(files[1]);
  EXPECT_EQ(first.rfind("\xEF\xBB\xBF", 0), 0u);
  // The search starts at 1 to pass over the mark at 0; a second one would mean the append wrote it
  // again.
  EXPECT_EQ(first.find("\xEF\xBB\xBF", 1), std::string::npos) << "the mark once, at the start";
  EXPECT_NE(first.find("Stop=b\r\n\r\nTournament=Cup:1/2\r\n"), std::string::npos) << "each block ends with an empty line";
  EXPECT_NE(first.find("Stop=d\r\n\r\n"), std::string::npos);
  EXPECT_EQ(second.rfind("\xEF\xBB\xBFTournament=Cup:1/2\r\n", 0), 0u);
  EXPECT_NE(second.find("Start=e\r\n"), std::string::npos);
}

}  // namespace
