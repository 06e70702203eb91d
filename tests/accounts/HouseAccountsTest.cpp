// The house balances and counters: their event texts, their rows in Accounts.db, the order of their
// rows under concurrent changes, and the shuffles' hand numbers, held back while the store lags.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "AccountsTestSupport.h"
#include "base/Random.h"
#include "base/TextHelpers.h"

namespace {

using Rows = std::map<std::string, std::string>;

TEST_F(AccountsStore, AFreshFileHasTwelveHouseRowsOfZeroAndCountsFromOne) {
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Name, Value FROM Meta"), (Rows{{"Version", "7.00"}}));
  Rows house = StoredPairs(DbPath(), "SELECT Name, Value FROM House");
  ASSERT_EQ(house.size(), 12u);
  for (const auto& [name, value] : house) EXPECT_EQ(value, "0") << name;
  EXPECT_EQ(HouseAccounts->NextHandNumber(), 1);
  EXPECT_EQ(HouseAccounts->NextHandNumber(), 2);
  EXPECT_EQ(HouseAccounts->NextTourneyNumber(), 1);
  WaitWritten();
  house = StoredPairs(DbPath(), "SELECT Name, Value FROM House");
  EXPECT_EQ(house["LastHandNumber"], "2");
  EXPECT_EQ(house["LastTournamentNumber"], "1");
  EXPECT_EQ(log_.Events().size(), 0u) << "counters log no event";
}

TEST_F(AccountsStore, AStartAfterHandsWereDealtNeverDealsAStoredNumberAgain) {
  // The counter's row is written behind the hands; a crash can lose the last ones. A start that
  // finds hands already dealt continues far enough above the stored value.
  for (int i = 0; i < 5; ++i) HouseAccounts->NextHandNumber();
  Restart();
  EXPECT_EQ(HouseAccounts->HandNumber(), 5) << "the stored value loads as it is";
  EXPECT_EQ(HouseAccounts->NextHandNumber(), 100006);
  EXPECT_EQ(HouseAccounts->NextHandNumber(), 100007);
  WaitWritten();
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Name, Value FROM House")["LastHandNumber"], "100007");
}

TEST_F(AccountsStore, EveryBalanceLogsItsTextAndStoresItsRow) {
  struct Case {
    THouseAccount Account;
    bool Primary;
    const char* Row;
    const char* AddEvent;  // after IncBalance(-5) on 3
    const char* SetEvent;  // after SetBalance(7) on -2
  } cases[] = {
      {THouseAccount::Master, true, "MasterAccount", "Master -5 balance -2 (S)", "Master set balance 7 net +9 (S)"},
      {THouseAccount::Master, false, "MasterAccount2", "Master2 -5 balance -2 (S)", "Master set balance2 7 net +9 (S)"},
      {THouseAccount::Ring, true, "RingAccount", "Ring -5 balance -2 (S)", "Ring set balance 7 net +9 (S)"},
      {THouseAccount::Ring, false, "RingAccount2", "Ring2 -5 balance -2 (S)", "Ring set balance2 7 net +9 (S)"},
      {THouseAccount::Rake, true, "RakeAccount", "Rake -5 balance -2 (S)", "Rake account set balance 7 net +9 (S)"},
      {THouseAccount::Rake, false, "RakeAccount2", "Rake2 -5 balance -2 (S)", "Rake account set balance2 7 net +9 (S)"},
      {THouseAccount::Tourney, true, "TourneyAccount", "Tourney -5 balance -2 (S)", "Tourney set balance 7 net +9 (S)"},
      {THouseAccount::Tourney, false, "TourneyAccount2", "Tourney2 -5 balance -2 (S)",
       "Tourney set balance2 7 net +9 (S)"},
      {THouseAccount::Fee, true, "EntryFeeAccount", "Entry Fee -5 balance -2 (S)", "Entry Fee set balance 7 net +9 (S)"},
      {THouseAccount::Fee, false, "EntryFeeAccount2", "Entry Fee2 -5 balance -2 (S)",
       "Entry Fee set balance2 7 net +9 (S)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    EXPECT_EQ(HouseAccounts->IncBalance(c.Account, c.Primary, TMoney::FromUnits(3), "S"), TMoney::FromUnits(3));
    const std::string addText = std::string(c.AddEvent).substr(0, std::string(c.AddEvent).find("-5"));
    EXPECT_EQ(log_.Events().back(), "House|" + addText + "+3 balance 3 (S)");
    EXPECT_EQ(HouseAccounts->IncBalance(c.Account, c.Primary, TMoney::FromUnits(-5), "S"), TMoney::FromUnits(-2));
    EXPECT_EQ(log_.Events().back(), std::string("House|") + c.AddEvent);
    EXPECT_EQ(HouseAccounts->SetBalance(c.Account, c.Primary, TMoney::FromUnits(7), "S"), TMoney::FromUnits(9));
    EXPECT_EQ(log_.Events().back(), std::string("House|") + c.SetEvent);
    EXPECT_EQ(HouseAccounts->Balance(c.Account, c.Primary), TMoney::FromUnits(7));
  }
  WaitWritten();
  Rows house = StoredPairs(DbPath(), "SELECT Name, Value FROM House");
  for (const Case& c : cases) EXPECT_EQ(house[c.Row], "7") << c.Row;
}

TEST_F(AccountsStore, ZeroChangesStillLogAndStore) {
  HouseAccounts->IncRakeBalance(TMoney(), "S");
  EXPECT_EQ(log_.Events().back(), "House|Rake +0 balance 0 (S)");
  HouseAccounts->SetTourneyBalance(TMoney::FromUnits(4), "S");
  EXPECT_EQ(HouseAccounts->SetTourneyBalance(TMoney::FromUnits(4), "S"), TMoney());
  EXPECT_EQ(log_.Events().back(), "House|Tourney set balance 4 net +0 (S)");
}

TEST_F(AccountsStore, GetAllReadsOneCurrencyTogether) {
  HouseAccounts->IncMasterBalance(TMoney::FromUnits(1), "S");
  HouseAccounts->IncRingBalance(TMoney::FromUnits(2), "S");
  HouseAccounts->IncRakeBalance(TMoney::FromUnits(3), "S");
  HouseAccounts->IncTourneyBalance(TMoney::FromUnits(4), "S");
  HouseAccounts->IncFeeBalance(TMoney::FromUnits(5), "S");
  HouseAccounts->IncFeeBalance2(TMoney::FromUnits(50), "S");
  TAccountData* ann = AddAccount("Ann");
  ann->IncBalance(TMoney::FromUnits(6), "S");
  TMoney v[6];
  HouseAccounts->GetAll(v[0], v[1], v[2], v[3], v[4], v[5]);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i], TMoney::FromUnits(i + 1)) << i;
  HouseAccounts->GetAll2(v[0], v[1], v[2], v[3], v[4], v[5]);
  EXPECT_EQ(v[4], TMoney::FromUnits(50));
  EXPECT_EQ(v[5], TMoney());
}

TEST_F(AccountsStore, TheLastStoredValueIsTheLastValueUnderConcurrentChanges) {
  // Eight threads add to one balance and draw hand numbers at once; the rows must end with the
  // values memory ends with, whichever thread changed last.
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 300; ++i) {
        HouseAccounts->IncRingBalance(TMoney::FromRaw(1 + i % 7), "T");
        HouseAccounts->NextHandNumber();
      }
    });
  for (auto& t : threads) t.join();
  WaitWritten();
  Rows house = StoredPairs(DbPath(), "SELECT Name, Value FROM House");
  EXPECT_EQ(house["RingAccount"], StoredMoneyText(HouseAccounts->RingBalance()));
  EXPECT_EQ(house["LastHandNumber"], "2400");
}

TEST_F(AccountsStore, ABalanceNeverLeavesTheMoneyRangeAndARefusedChangeStoresNothing) {
  const TMoney top = TMoney::FromRaw(INT64_MAX), one = TMoney::FromRaw(1);
  HouseAccounts->SetRingBalance(top - TMoney::FromRaw(100), "S");
  // Tables credit the Ring balance at once, each with one check and add: exactly the room is taken.
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&taken] {
      for (int i = 0; i < 40; ++i)
        if (HouseAccounts->TryIncBalance(THouseAccount::Ring, true, TMoney::FromRaw(1), "T")) ++taken;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken.load(), 100);
  EXPECT_EQ(HouseAccounts->RingBalance(), top);
  EXPECT_TRUE(log_.Errors().empty()) << "a quiet refusal logs no error";
  const size_t events = log_.Events().size();
  // The logged refusals: IncBalance and SetBalance leave the balance as it is.
  EXPECT_EQ(HouseAccounts->IncRingBalance(one, "S"), top);
  EXPECT_EQ(HouseAccounts->SetRingBalance(TMoney::FromRaw(INT64_MIN), "S"), TMoney());
  EXPECT_EQ(HouseAccounts->RingBalance(), top);
  EXPECT_EQ(log_.Errors().size(), 2u);
  EXPECT_EQ(log_.Events().size(), events) << "a refused change is no event";
  EXPECT_TRUE(HouseAccounts->TryIncBalance(THouseAccount::Ring, true, -one, "S"));
  // The player tally saturates, as money does, rather than wrapping.
  HouseAccounts->SetPlayerBalance(top - one);
  HouseAccounts->IncPlayerBalance(TMoney::FromRaw(5));
  EXPECT_EQ(HouseAccounts->PlayerBalance(), top);
  HouseAccounts->SetPlayerBalance(TMoney());
  WaitWritten();
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Name, Value FROM House")["RingAccount"], StoredMoneyText(top - one));
}

TEST_F(AccountsStore, HouseValuesLoadBackExactlyAndGarbageLoadsAsZeroWithAWarning) {
  HouseAccounts->IncMasterBalance(TMoney::FromRaw(123456789), "S");  // 12,345.6789
  HouseAccounts->NextHandNumber();
  UnloadAccounts();
  {
    TSQLite3Database db;
    db.OpenUnchanged(DbPath());
    db.Execute("UPDATE House SET Value = '12.345' WHERE Name = 'RakeAccount';"
               "UPDATE House SET Value = 'lots' WHERE Name = 'FeeAccount2';"
               "UPDATE House SET Value = 'abc' WHERE Name = 'EntryFeeAccount';"
               "UPDATE House SET Value = '-3' WHERE Name = 'TourneyAccount';"
               "DELETE FROM House WHERE Name = 'RakeAccount2';"
               "UPDATE House SET Value = '9x' WHERE Name = 'LastTournamentNumber'");
  }
  ASSERT_TRUE(AccountsManager->LoadAccounts());
  EXPECT_EQ(HouseAccounts->MasterBalance(), TMoney::FromRaw(123456789));
  EXPECT_EQ(HouseAccounts->RakeBalance(), TMoney::FromRaw(123450)) << "stored digits are kept, not rounded";
  EXPECT_EQ(HouseAccounts->FeeBalance(), TMoney());
  EXPECT_EQ(HouseAccounts->RakeBalance2(), TMoney());
  EXPECT_EQ(HouseAccounts->TourneyBalance(), TMoney::FromUnits(-3));
  EXPECT_EQ(HouseAccounts->HandNumber(), 1);
  EXPECT_EQ(HouseAccounts->TourneyNumber(), 0);
  EXPECT_TRUE(log_.HasError("Accounts.db: House EntryFeeAccount \"abc\" is no amount; loaded as 0"));
  EXPECT_TRUE(log_.HasError("Accounts.db: House LastTournamentNumber \"9x\" is no count; loaded as 0"));
  EXPECT_FALSE(log_.HasError("Tourney account at startup")) << "a negative Tourney balance is no warning";
  // A missing row is written back at its first change.
  HouseAccounts->IncRakeBalance2(TMoney::FromUnits(2), "S");
  WaitWritten();
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Name, Value FROM House")["RakeAccount2"], "2");
}

TEST_F(AccountsStore, LeftoverRingAndTourneyBalancesAreReportedAtStartup) {
  HouseAccounts->IncRingBalance(TMoney::FromRaw(125000), "crash");
  HouseAccounts->IncRingBalance2(TMoney::FromUnits(-1), "crash");
  HouseAccounts->IncTourneyBalance2(TMoney::FromUnits(3), "crash");
  Restart();
  EXPECT_TRUE(log_.HasError("Unexpected balance (12.50) in House Ring account at startup"));
  EXPECT_TRUE(log_.HasError("Unexpected balance (-1) in House Ring2 account at startup"));
  EXPECT_TRUE(log_.HasError("Unexpected balance (3) in House Tourney2 account at startup"));
}

void InstallHouseHandNumbers() {
  SetHandNumberSource([] { return HouseAccounts->NextHandNumber(); }, [] { HouseAccounts->PaceHandNumbers(); });
}

TEST_F(AccountsStore, ShufflesTakeTheirHandNumbersFromTheHouse) {
  InstallHouseHandNumbers();
  TCardDeck deck{};
  EXPECT_EQ(ShuffleDeck(deck), 1);
  EXPECT_EQ(ShuffleDeck(deck), 2);
  Restart();
  EXPECT_EQ(ShuffleDeck(deck), 100003) << "the count goes on across a restart, a hundred thousand ahead";
  SetHandNumberSource(nullptr);
}

// The stored counter as Accounts.db holds it now.
int64_t StoredHandNumber(const std::string& path) {
  return TextToInt64(StoredPairs(path, "SELECT Name, Value FROM House")["LastHandNumber"], -1);
}

// Waits until the thread's shuffles stop moving the counter (held back), or the time runs out. At
// rest means still for a whole second: on a loaded machine a running thread may get no core for a
// tenth of one.
int64_t CounterAtRest() {
  int64_t last = HouseAccounts->HandNumber();
  int still = 0;
  for (int i = 0; i < 600 && still < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int64_t now = HouseAccounts->HandNumber();
    still = now == last ? still + 1 : 0;
    last = now;
  }
  return last;
}

TEST_F(AccountsStore, TheFirstShuffleAfterALoadWaitsForARowPastEveryNumberItMayDeal) {
  // A new file and a start after hands were dealt: in both, a crash right after the first shuffle
  // must start past its number, so the row that says so is written before it is dealt.
  for (bool dealtBefore : {false, true}) {
    SCOPED_TRACE(dealtBefore ? "a start after 5 hands" : "a new file");
    if (dealtBefore) {
      for (int i = 0; i < 5; ++i) HouseAccounts->NextHandNumber();
      Restart();
    }
    const int64_t loaded = HouseAccounts->HandNumber();
    EXPECT_EQ(loaded == 0, !dealtBefore);
    InstallHouseHandNumbers();
    AccountsManager->LockDatabase(true);
    const uint64_t heldBefore = HouseAccounts->HeldBackNs();
    std::atomic<int64_t> dealt{0};
    std::thread table([&] {
      TCardDeck deck{};
      dealt = ShuffleDeck(deck);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(dealt.load(), 0) << "dealt while the store was held";
    AccountsManager->LockDatabase(false);
    table.join();
    EXPECT_EQ(dealt.load(), dealtBefore ? loaded + 100001 : 1);
    EXPECT_GT(HouseAccounts->HeldBackNs(), heldBefore) << "the held shuffle's wait is counted";
    WaitWritten();
    Restart();
    TCardDeck deck{};
    EXPECT_GT(ShuffleDeck(deck), dealt.load()) << "a start after a crash goes past it";
    SetHandNumberSource(nullptr);
    Restart();
  }
}

TEST_F(AccountsStore, HandNumbersStopRunningAheadOfAStoreThatWritesNothing) {
  InstallHouseHandNumbers();
  TCardDeck deck{};
  ShuffleDeck(deck);
  WaitWritten();
  const int64_t stored = StoredHandNumber(DbPath());
  AccountsManager->LockDatabase(true);
  constexpr int64_t kHands = 150000;
  std::thread table([&] {
    TCardDeck d{};
    for (int64_t i = 0; i < kHands; ++i) ShuffleDeck(d);
  });
  // A loaded machine may pause the table's thread for seconds: the rest counts only once the
  // counter came near where it must be held (or after a minute, when it never does).
  for (int i = 0; i < 600 && HouseAccounts->HandNumber() - stored < 80000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int64_t held = CounterAtRest();
  EXPECT_EQ(StoredHandNumber(DbPath()), stored) << "the store wrote while held";
  EXPECT_LE(held - stored, 100000) << "a start after a crash now would deal " << stored + 100001 << " again";
  EXPECT_GE(held - stored, 80000) << "held back long before the store fell behind";
  AccountsManager->LockDatabase(false);
  table.join();
  EXPECT_EQ(HouseAccounts->HandNumber(), 1 + kHands);
  SetHandNumberSource(nullptr);
}

}  // namespace
