// One scripted hand written to the day's hand-history file: a known deck, a frozen clock and two
// players who check and call to the showdown. The first record of the file must equal the golden
// file byte for byte (byte-order mark, CR LF, every text).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "accounts/THouseAccounts.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "tables/BotHands.h"

namespace {

class ScriptedTable : public HandTable {
 public:
  using HandTable::HandTable;

 protected:
  int64_t ShuffleHand() override {
    const int64_t serial = HandTable::ShuffleHand();
    for (size_t i = 0; i < Deck.size(); ++i) Deck[i] = static_cast<int>(i) + 1;
    return serial;
  }
};

// ann's and bob's accounts, the history saved, the clock frozen at `day` and then run a million
// times fast, the money world started.
void StartHistoryWorld(MoneyWorld& world, double day) {
  world.AddAccount("ann", 1000);
  world.AddAccount("bob", 1000);
  SysVars::HistorySave->SetsValue("Yes");
  FreezeClock(day);
  world.FastClock(1e6);
  world.Start();
}

// A two-seat Limit Hold'em table in the list, closed and taken out of it whatever the test finds
// (before the money world goes).
struct HeadsUpTable {
  std::string name;
  ScriptedTable* t;
  explicit HeadsUpTable(std::string tableName) : name(std::move(tableName)), t(new ScriptedTable(name, "")) {
    t->SetPrimaryCurrency(true);
    t->SetAllowDupeIPs(true);
    t->SetGameType("Limit Hold'em");
    t->SetSeats(2);
    t->SetSmallestChip(TMoney::FromUnits(1));
    t->SetSmallBet(TMoney::FromUnits(2));
    t->SetBigBet(TMoney::FromUnits(4));
    t->SetBuyInMin(TMoney::FromUnits(40));
    t->SetBuyInMax(TMoney::FromUnits(200));
    t->SetBuyInDef(TMoney::FromUnits(100));
    t->SetStartMin(2);
    RingGameList->AddKeyObject(name, t);
  }
  ~HeadsUpTable() {
    t->Close();
    RingGameList->RemoveKey(name);
  }
  // Starts the table with ann and bob, two bots who check and call, runs `play` while they play,
  // then closes the table.
  template <typename F>
  void Play(F&& play) {
    RingBot::Install();
    {
      RingBot ann(*t, "ann", 1, RingBot::Style::Passive), bob(*t, "bob", 2, RingBot::Style::Passive);
      t->StartGame("test");
      t->SitBot("ann", 1, "100", "10.0.0.1");
      t->SitBot("bob", 2, "100", "10.0.0.2");
      play();
      t->Close();
    }
    RingBot::Uninstall();
  }
};

std::string Golden() {
  return ReadFileBytes(std::string(CARDHALL_SOURCE_DIR) + "/tests/tables/golden/limit_holdem_hand.txt");
}

TEST(RingHandHistory, AScriptedHandsDayFileEqualsTheGoldenFile) {
  MoneyWorld world;
  HouseAccounts->Reset();  // the hand number is the house's counter: start it at 0
  SysVars::SiteName->SetsValue("Cardhall Test");
  StartHistoryWorld(world, 46368.5);  // 2026-12-12 12:00:00
  HeadsUpTable table("Golden");
  ScriptedTable* t = table.t;
  table.Play([&] { EXPECT_TRUE(HandTable::WaitUntil([&] { return t->HandsCompleted.load() >= 1; }, 120)); });
  const std::string file = ReadFileBytes(world.Folder() + "HandHistory/HH2026-12-12 Golden.txt");
  const size_t end = file.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos) << file;
  const std::string first = file.substr(0, end + 4);
  if (std::getenv("CARDHALL_WRITE_GOLDEN")) WriteFileBytes("/tmp/limit_holdem_hand.txt", first);
  EXPECT_EQ(first, Golden());
  world.Check(*t, "closed");
  SysVars::HistorySave->SetDefault();
  SysVars::SiteName->SetDefault();
  UnfreezeClock();
}

// The day file follows the clock's date from one hand to the next, and a date set from outside
// between hands is looked at by the next hand (the table keeps the day it last checked).
TEST(RingHandHistory, ANewDayOnTheClockStartsTheNextHandInANewDayFile) {
  MoneyWorld world;
  StartHistoryWorld(world, 46368.99);  // 2026-12-12 23:45:36
  HeadsUpTable table("Days");
  ScriptedTable* t = table.t;
  table.Play([&] {
    auto handsFrom = [&](int64_t from, int64_t more) {
      return HandTable::WaitUntil([&] { return t->HandsCompleted.load() >= from + more; }, 120);
    };
    EXPECT_TRUE(handsFrom(0, 2));
    EXPECT_EQ(t->HHDate(), "2026-12-12");
    FreezeClock(46369.01);  // 2026-12-13 00:14:24
    EXPECT_TRUE(handsFrom(t->HandsCompleted.load(), 2));
    EXPECT_EQ(t->HHDate(), "2026-12-13");
    t->SetHHDate("2026-12-01");
    EXPECT_TRUE(handsFrom(t->HandsCompleted.load(), 2));
    EXPECT_EQ(t->HHDate(), "2026-12-13");
  });
  for (const char* day : {"2026-12-12", "2026-12-13"}) {
    const std::string file = ReadFileBytes(world.Folder() + "HandHistory/HH" + day + " Days.txt");
    EXPECT_NE(file.find("Hand #"), std::string::npos) << day << ": " << file.substr(0, 200);
  }
  world.Check(*t, "closed");
  SysVars::HistorySave->SetDefault();
  UnfreezeClock();
}

// The header's lines after the hand's own are kept from hand to hand: a setting, a text or a table
// setting changed between hands shows in the next hand's header, and so does its change back.
TEST(RingHandHistory, TheNextHandsHeaderShowsAChangedSettingOrText) {
  MoneyWorld world;
  SysVars::SiteName->SetsValue("Cardhall Test");
  StartHistoryWorld(world, 46368.5);  // 2026-12-12 12:00:00
  HeadsUpTable table("Header");
  ScriptedTable* t = table.t;
  const std::string path = world.Folder() + "HandHistory/HH2026-12-12 Header.txt";
  // The header (lines 2 to 4) of the last whole record in the day file, once two more hands ended
  // (the first may have begun before the change).
  auto nextHeader = [&] {
    const int64_t from = t->HandsCompleted.load();
    EXPECT_TRUE(HandTable::WaitUntil([&] { return t->HandsCompleted.load() >= from + 2; }, 120));
    const std::string file = ReadFileBytes(path);
    const size_t end = file.rfind("\r\n\r\n");
    if (end == std::string::npos) return std::string();
    const size_t start = file.rfind("\r\n\r\n", end - 1);
    const std::string record = file.substr(start == std::string::npos ? 0 : start + 4, end - start);
    const size_t first = record.find("\r\n");
    size_t last = first;
    for (int k = 0; k < 3 && last != std::string::npos; ++k) last = record.find("\r\n", last + 2);
    return first == std::string::npos || last == std::string::npos ? record : record.substr(first + 2, last - first - 2);
  };
  const std::string original = "Game: Limit Hold'em (40 - 200) - Stakes 2/4\r\nSite: Cardhall Test\r\nTable: Header";
  struct Case {
    const char* what;
    std::function<void()> change, undo;
    std::string header;
  };
  const std::vector<Case> cases = {
      {"a setting", [] { SysVars::SiteName->SetsValue("Elsewhere"); },
       [] { SysVars::SiteName->SetsValue("Cardhall Test"); },
       "Game: Limit Hold'em (40 - 200) - Stakes 2/4\r\nSite: Elsewhere\r\nTable: Header"},
      {"the currency format", [] { SysVars::FormatPrimary->SetsValue("$%1%"); },
       [] { SysVars::FormatPrimary->SetDefault(); },
       "Game: Limit Hold'em ($40 - 200) - Stakes 2/4\r\nSite: Cardhall Test\r\nTable: Header"},
      {"a text", [] { LangVars::HHSite->SetValue(0, "Room: %1%"); }, [] { LangVars::HHSite->Reset(); },
       "Game: Limit Hold'em (40 - 200) - Stakes 2/4\r\nRoom: Cardhall Test\r\nTable: Header"},
      {"a word of the stakes", [] { LangVars::HHStakes->SetValue(0, "Limits"); }, [] { LangVars::HHStakes->Reset(); },
       "Game: Limit Hold'em (40 - 200) - Limits 2/4\r\nSite: Cardhall Test\r\nTable: Header"},
      {"the table's buy-in", [&] { t->SetBuyInMax(TMoney::FromUnits(300)); },
       [&] { t->SetBuyInMax(TMoney::FromUnits(200)); },
       "Game: Limit Hold'em (40 - 300) - Stakes 2/4\r\nSite: Cardhall Test\r\nTable: Header"},
      {"the table's stakes", [&] { t->SetBigBet(TMoney::FromUnits(6)); }, [&] { t->SetBigBet(TMoney::FromUnits(4)); },
       "Game: Limit Hold'em (40 - 200) - Stakes 2/6\r\nSite: Cardhall Test\r\nTable: Header"},
  };
  table.Play([&] {
    EXPECT_EQ(nextHeader(), original);
    for (const Case& c : cases) {
      c.change();
      EXPECT_EQ(nextHeader(), c.header) << c.what;
      c.undo();
      EXPECT_EQ(nextHeader(), original) << c.what << ", changed back";
    }
  });
  world.Check(*t, "closed");
  SysVars::HistorySave->SetDefault();
  SysVars::SiteName->SetDefault();
  UnfreezeClock();
}

}  // namespace
