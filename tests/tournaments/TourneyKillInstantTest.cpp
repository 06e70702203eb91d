// What a kill would leave at the moments of a run where money and the stored running list change
// apart: right after a rebuy is charged, right after the tournament counts it (before the list is
// rewritten), after a refused purchase's refund, after finishes that pay prizes, after a bounty is
// paid (before its finisher leaves the list), and right after a late entry is charged. At each moment
// Accounts.db, as the start's recovery would settle it from its stored lists, gives every player
// exactly what the run (or its abort at that moment) owes him, and the total is unchanged.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/StoredChanges.h"
#include "accounts/StoredMoney.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "base/TSQLite3Database.h"
#include "log/TCallbackManager.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"
#include "support/StoredTotals.h"
#include "support/TempDir.h"
#include "tournaments/RunEnd.h"
#include "tournaments/ScriptTournament.h"
#include "tournaments/TRCache.h"

namespace {

// A tournament that lets the test look at the stored state at the purchase's inner moments.
class WatchedTournament : public ScriptTournament {
 public:
  using ScriptTournament::ScriptTournament;
  std::function<void(const std::string&)> At;
  bool AddRebuy() override {
    if (At) At("charged");
    return ScriptTournament::AddRebuy();
  }
  void SaveCrashRunListHeld() override {
    if (At) At("counted");
    ScriptTournament::SaveCrashRunListHeld();
  }
  bool UnseatPlayers(std::vector<TTourneyPlayer*>& Finished, const std::function<bool()>& waitStored) override {
    if (At) At("unseat");
    return ScriptTournament::UnseatPlayers(Finished, waitStored);
  }
};

class TourneyKillInstants : public ScriptedRun {
 protected:
  TourneyKillInstants() {
    balance = 1000;
    stored = true;
    EXPECT_TRUE(AccountsManager->LoadAccounts());
  }
  ~TourneyKillInstants() override {
    for (const std::string& key : TournamentList->GetKeys()) {
      DXHold<TournamentBase> base(TournamentList->GetKeyObject(key));
      if (auto* t = dynamic_cast<TTournament*>(base.get())) {
        t->StopGame("test");
        EXPECT_TRUE(t->WaitClosed(60000));
      }
    }
    UnloadAccounts();
  }

  // Each player's stored balance once the recovery has given back what the stored lists hold,
  // with the stored total of players and house (which the recovery does not change).
  struct AfterKill {
    std::map<std::string, TMoney> players;
    TMoney total;
  };
  AfterKill RecoverNow() {
    EXPECT_TRUE(AccountsManager->WaitWritten(30000));
    const std::string db = w.Folder() + "Accounts.db";
    AfterKill k;
    for (const auto& [player, value] : ReadTextPairs(db, "SELECT Player, Balance FROM Players"))
      EXPECT_TRUE(StoredTextToMoney(value, k.players[player])) << value;
    k.total = ReadStoredTotals(db, true).Total();
    auto house = ReadTextPairs(db, "SELECT Name, Value FROM House");
    for (const char* row : {"CrashStakes:TRun-P-Cup.dat", "CrashStakes:TReg-P-Cup.dat"})
      for (const std::string& line : SplitText(house[row], "\r\n")) {
        if (line.empty()) continue;
        const size_t eq = line.find('=');
        std::string value = line.substr(eq + 1);
        value = value.substr(0, value.find('|'));
        const size_t plus = value.find('+');
        k.players[line.substr(0, eq)] += TextToMoney(value.substr(0, plus), TMoney()) +
                                         (plus == std::string::npos ? TMoney()
                                                                    : TextToMoney(value.substr(plus + 1), TMoney()));
      }
    return k;
  }
  // The player's balance as Accounts.db holds it now (nothing waited for).
  TMoney StoredBalance(const std::string& player) {
    TMoney balance;
    EXPECT_TRUE(StoredTextToMoney(
        ReadTextPairs(w.Folder() + "Accounts.db", "SELECT Player, Balance FROM Players")[player], balance));
    return balance;
  }
  static TTourneyPlayer* Named(ScriptTable& table, const std::string& name) {
    for (int s = 1; s <= table.Seats(); ++s)
      if (TTourneyPlayer* p = table.SeatPlayer(s); p && p->Player() == name) return p;
    return nullptr;
  }
  void Rebuy(bool open);
  // Starts a tournament of one table of `players` and waits until its first hand has run body;
  // the hand waits for Start to have returned the tournament.
  template <class T = WatchedTournament>
  void OnFirstHand(int players, std::type_identity_t<std::function<void(ScriptTable&, T&)>> body,
                   std::vector<std::pair<std::string, std::string>> settings) {
    std::atomic<bool> done{false};
    std::atomic<T*> owner{nullptr};
    T* t = Start<T>(
        players, players,
        [&](ScriptTable& table, int hand) {
          if (hand != 1) return;
          TourneyWorld::WaitFor([&] { return owner.load() != nullptr; });
          body(table, *owner.load());
          done = true;
        },
        std::move(settings));
    owner = t;
    TourneyWorld::WaitFor([&] { return done.load(); });
  }
  std::map<std::string, TMoney> Units(std::initializer_list<std::pair<const std::string, int64_t>> values) {
    std::map<std::string, TMoney> out;
    for (const auto& [k, v] : values) out[k] = TMoney::FromUnits(v);
    return out;
  }
};

const std::vector<std::pair<std::string, std::string>> kRebuys = {
    {"RebuyCost", "10"}, {"RebuyFee", "1"}, {"StartingChips", "1500"}, {"Threshold", "1500"},
    {"MaxRebuys", "2"},  {"RebuyLevels", "5"}};

// open: the rebuy period is open (the purchase counts); else it closed and the charge is refunded.
void TourneyKillInstants::Rebuy(bool open) {
  {
    std::map<std::string, AfterKill> seen;
    OnFirstHand(
        2,
        [&](ScriptTable& table, WatchedTournament& tt) {
          if (!open) tt.SetRebuyPeriod(false);
          seen["before"] = RecoverNow();
          Named(table, "p1")->Chips = 0;
          tt.At = [&](const std::string& when) { seen[when] = RecoverNow(); };
          table.ProcessRebuy("p1");
          table.ApplyRebuys();
          tt.At = nullptr;
          seen["after"] = RecoverNow();
        },
        kRebuys);
    // Before the rebuy the pool (20) is each one's entry: an abort gives everybody his 1000 back. So
    // it does while the rebuy is charged but not counted (its price on top of p1's share) and after
    // a refused one; once counted, the pool of 30 is shared: 15 each, and each his own fees.
    const auto whole = Units({{"p1", 1000}, {"p2", 1000}});
    std::vector<std::pair<std::string, std::map<std::string, TMoney>>> expected = {
        {"before", whole}, {"charged", whole}};
    if (open) {
      expected.push_back({"counted", whole});
      expected.push_back({"after", Units({{"p1", 978 + 15 + 2}, {"p2", 989 + 15 + 1}})});
    } else {
      expected.push_back({"after", whole});
    }
    for (const auto& [when, players] : expected) {
      ASSERT_TRUE(seen.count(when)) << when;
      EXPECT_EQ(seen[when].players, players) << when;
      EXPECT_EQ(seen[when].total, seen["before"].total) << when;
    }
    if (!open) {
      EXPECT_FALSE(seen.count("counted"));
    }
  }
}

TEST_F(TourneyKillInstants, ARebuyIsGivenBackOnceUntilItCountsAndKeptInThePoolAfter) { Rebuy(true); }

TEST_F(TourneyKillInstants, ARefusedRebuyIsGivenBackOnce) { Rebuy(false); }

TEST_F(TourneyKillInstants, APrizePaidIsNeverGivenBackAgain) {
  std::map<std::string, AfterKill> seen;
  OnFirstHand<ScriptTournament>(
      4,
      [&](ScriptTable& table, ScriptTournament&) {
        seen["start"] = RecoverNow();
        Named(table, "p4")->Chips = 0;
        table.Busts({});
        seen["fourth"] = RecoverNow();
        Named(table, "p3")->Chips = 0;
        table.Busts({});
        seen["third"] = RecoverNow();
      },
      {{"Payout", "2-9, 50.00, 30.00, 20.00"}, {"PayoutFractions", "No"}});
  // Pool 40, prizes 20, 12 and 8. The fourth gets nothing; the rest share the 40 (13 each, one
  // unit kept). The third is paid 8 and is off the list; the two left share the 32.
  EXPECT_EQ(seen["start"].players, Units({{"p1", 1000}, {"p2", 1000}, {"p3", 1000}, {"p4", 1000}}));
  EXPECT_EQ(seen["fourth"].players, Units({{"p1", 1003}, {"p2", 1003}, {"p3", 1003}, {"p4", 989}}));
  EXPECT_EQ(seen["third"].players, Units({{"p1", 1006}, {"p2", 1006}, {"p3", 997}, {"p4", 989}}));
  for (const char* when : {"fourth", "third"}) EXPECT_EQ(seen[when].total, seen["start"].total) << when;
}

// A player who resigns in the middle of a hand leaves the run at its end as one who busts does:
// until his finish is stored a kill gives every entry back whole, his as well; from then on he is
// off the list with what his place pays (nothing here) and the others share the pool.
TEST_F(TourneyKillInstants, AResignedPlayerGetsHisWholeEntryBackUntilHisFinishIsStored) {
  std::map<std::string, AfterKill> seen;
  OnFirstHand(
      4,
      [&](ScriptTable& table, WatchedTournament& tt) {
        seen["start"] = RecoverNow();
        table.ProcessResign("p4");
        seen["resigned"] = RecoverNow();
        tt.At = [&](const std::string& when) {
          if (!seen.count(when)) seen[when] = RecoverNow();
        };
        table.Busts({});
        tt.At = nullptr;
        seen["after"] = RecoverNow();
      },
      {{"Payout", "2-9, 50.00, 30.00, 20.00"}, {"PayoutFractions", "No"}});
  const auto whole = Units({{"p1", 1000}, {"p2", 1000}, {"p3", 1000}, {"p4", 1000}});
  for (const char* when : {"start", "resigned", "unseat"}) {
    ASSERT_TRUE(seen.count(when)) << when;
    EXPECT_EQ(seen[when].players, whole) << when;
  }
  // As the fourth place of the prize test: the pool of 40 shared by three (13 each, one unit kept).
  EXPECT_EQ(seen["after"].players, Units({{"p1", 1003}, {"p2", 1003}, {"p3", 1003}, {"p4", 989}}));
  for (const char* when : {"resigned", "unseat", "after"}) EXPECT_EQ(seen[when].total, seen["start"].total) << when;
}

// Both lists' rows are stored when the tournament opens, before any run can write its file: a kill
// between a run's first file and its first stored row leaves a file whose row holds nothing (the
// start deletes it) rather than one refunded beside the registrations still stored.
TEST_F(TourneyKillInstants, BothListsRowsAreStoredBeforeAnyRunWritesItsFile) {
  w.Online<ScriptTournament>("Cup", {});
  ASSERT_TRUE(AccountsManager->WaitWritten(30000));
  auto house = ReadTextPairs(w.Folder() + "Accounts.db", "SELECT Name, Value FROM House");
  for (const char* row : {"CrashStakes:TRun-P-Cup.dat", "CrashStakes:TReg-P-Cup.dat"}) {
    EXPECT_EQ(house.count(row), 1u) << row;
    EXPECT_EQ(house[row], "") << row;
  }
}

// A bounty paid to the eliminator leaves the list with the payment: until the finisher is off the
// list, an abort shares what the house still holds, never the paid bounty a second time.
TEST_F(TourneyKillInstants, APaidBountyIsNeverGivenBackBeforeItsFinisherLeavesTheList) {
  std::map<std::string, AfterKill> seen;
  OnFirstHand(
      2,
      [&](ScriptTable& table, WatchedTournament& tt) {
        seen["start"] = RecoverNow();
        Named(table, "p2")->Chips = 0;
        std::array<std::string, 10> eliminator{};
        eliminator[1] = "p1";
        // The first unseating is p2's (the winner's follows).
        tt.At = [&](const std::string& when) {
          if (!seen.count(when)) seen[when] = RecoverNow();
        };
        table.Busts(eliminator);
        tt.At = nullptr;
      },
      {{"BuyIn", "20"}, {"EntryFee", "1"}, {"Bounty", "5"}, {"PayoutFractions", "No"}});
  // Each paid 21: 30 in prizes, 10 in bounties. p1 is paid p2's 5; the house holds 35 of the run,
  // which an abort shares, 17 each (one unit kept), with each one's fee.
  EXPECT_EQ(seen["start"].players, Units({{"p1", 1000}, {"p2", 1000}}));
  ASSERT_TRUE(seen.count("unseat"));
  EXPECT_EQ(seen["unseat"].players, Units({{"p1", 979 + 5 + 17 + 1}, {"p2", 979 + 17 + 1}}));
  EXPECT_EQ(seen["unseat"].total, seen["start"].total);
}

// A late entry's charge is stored with a list that gives it back whole, until the running list
// counts him: a kill in between neither keeps his money nor gives it twice.
TEST_F(TourneyKillInstants, ALateEntryIsGivenBackOnceUntilTheRunningListCountsIt) {
  std::map<std::string, AfterKill> seen;
  // The late entrant's account is stored before the run, as every entrant's is.
  w.AddAccount("p3", balance);
  DXHold<TAccountData>(AccountList->GetKeyObject("p3"))->SaveAccount();
  OnFirstHand(
      2,
      [&](ScriptTable&, WatchedTournament& tt) {
        seen["start"] = RecoverNow();
        tt.At = [&](const std::string& when) {
          if (!seen.count(when)) seen[when] = RecoverNow();
        };
        EXPECT_TRUE(tt.ProcessLateRegister("p3", true, false, false, false, 0));
        tt.At = nullptr;
        seen["after"] = RecoverNow();
      },
      {{"BuyIn", "20"}, {"EntryFee", "1"}, {"LateRegMinutes", "30"}, {"PayoutFractions", "No"}});
  // Before he counts, p3 gets his 21 back; after, the pool of 60 is shared, 20 each and each his fee.
  const auto whole = Units({{"p1", 1000}, {"p2", 1000}, {"p3", 1000}});
  for (const char* when : {"counted", "after"}) {
    ASSERT_TRUE(seen.count(when)) << when;
    EXPECT_EQ(seen[when].players, whole) << when;
    EXPECT_EQ(seen[when].total, seen["start"].total) << when;
  }
}

// A late entry is seated and told (the operator's callback, his table) only once its charge is
// stored: a kill after he sits down never takes his entry back.
TEST_F(TourneyKillInstants, ALateEntryIsSeatedAndToldOnlyOnceItsChargeIsStored) {
  w.AddAccount("p3", balance);
  DXHold<TAccountData>(AccountList->GetKeyObject("p3"))->SaveAccount();
  TMoney storedAtSeat;
  OnFirstHand(
      2,
      [&](ScriptTable&, WatchedTournament& tt) {
        ASSERT_TRUE(AccountsManager->WaitWritten(30000));
        TourneyWorld::Callbacks();
        // (The list is rewritten once he is seated and his callback queued.)
        tt.At = [&](const std::string& when) {
          if (when == "counted") storedAtSeat = StoredBalance("p3");
        };
        EXPECT_TRUE(tt.ProcessLateRegister("p3", true, false, false, false, 0));
        tt.At = nullptr;
      },
      {{"BuyIn", "20"}, {"EntryFee", "1"}, {"LateRegMinutes", "30"}, {"PayoutFractions", "No"}});
  EXPECT_EQ(storedAtSeat, TMoney::FromUnits(979));
  const std::vector<std::string> posted = TourneyWorld::Callbacks();
  EXPECT_NE(std::find(posted.begin(), posted.end(), "Event=TourneyRegister\rName=Cup\rPlayer=p3\rAmount=21\rLate=Yes"),
            posted.end());
}

// A late entry the store cannot take (the writer stopped and the recovery file refused, as on a full
// disk) is not made: the charge goes back with the list as it was, he is not seated, the operator
// hears nothing of it and the player reads that nothing was done. Once the store takes the changes
// again, a new start finds his balance whole.
TEST_F(TourneyKillInstants, ALateEntryTheStoreDoesNotTakeIsGivenBackAndToldNotDone) {
  CapturedLog log;
  w.AddAccount("p3", balance);
  DXHold<TAccountData>(AccountList->GetKeyObject("p3"))->SaveAccount();
  TPlayerSession* session = w.AddSession("p3");
  const std::string db = w.Folder() + "Accounts.db", recovery = db + "-recovery";
  TMoney total;
  OnFirstHand(
      2,
      [&](ScriptTable&, WatchedTournament& tt) {
        ASSERT_TRUE(AccountsManager->WaitWritten(30000));
        total = ReadStoredTotals(db, true).Total();
        TourneyWorld::Callbacks();
        TourneyWorld::Messages(session);
        TSQLite3Database other;
        other.Open(db);
        other.Execute("BEGIN IMMEDIATE");
        ASSERT_EQ(::mkdir(recovery.c_str(), 0700), 0);
        EXPECT_FALSE(tt.ProcessLateRegister("p3", true, true, false, false, 0));
        EXPECT_FALSE(tt.AlreadyPlaying("p3"));
        EXPECT_EQ(tt.PlayersRemaining(), 2);
        EXPECT_EQ(TourneyWorld::Balance("p3"), TMoney::FromUnits(1000));
        EXPECT_EQ(TourneyWorld::Fees("p3"), TMoney());
        EXPECT_EQ(TourneyWorld::Messages(session), std::vector<std::string>{kMoveNotMade});
        for (const std::string& c : TourneyWorld::Callbacks()) EXPECT_EQ(c.find("Player=p3"), std::string::npos) << c;
        ::rmdir(recovery.c_str());
        other.Execute("ROLLBACK");
        other.Close();
        TourneyWorld::WaitFor([&] { return log.HasError("the changes not written are saved to " + recovery + " again"); });
      },
      {{"BuyIn", "20"}, {"EntryFee", "1"}, {"LateRegMinutes", "30"}, {"PayoutFractions", "No"}});
  const std::vector<std::string> events = log.Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "Table|p3's late entry to Cup is given back: the store did not take it"),
            events.end());
  // The recovery file holds the charge and its give-back: the next start applies both.
  for (const std::string& key : TournamentList->GetKeys()) {
    DXHold<TournamentBase> base(TournamentList->GetKeyObject(key));
    auto* t = dynamic_cast<TTournament*>(base.get());
    t->StopGame("test");
    ASSERT_TRUE(t->WaitClosed(60000));
  }
  UnloadAccounts();
  ASSERT_TRUE(AccountsManager->LoadAccounts());
  EXPECT_EQ(TourneyWorld::Balance("p3"), TMoney::FromUnits(1000));
  EXPECT_EQ(ReadStoredTotals(db, true).Total(), total);
}

// A no-show's removal is told (his table's line, the lobby, the operator's callback) only once his
// refund and the running list without him are stored: a kill after the table announced it gives
// him his price, never a share of the pool by the list instead.
TEST_F(TourneyKillInstants, ANoShowsRemovalIsToldOnlyOnceHisRefundIsStored) {
  TMoney storedAtTold;
  size_t removedCount = 0;
  OnFirstHand<ScriptTournament>(
      3,
      [&](ScriptTable& table, ScriptTournament& tt) {
        ASSERT_TRUE(AccountsManager->WaitWritten(30000));
        Named(table, "p1")->NoShow = false;
        Named(table, "p2")->NoShow = false;
        tt.SetEjectNoShows(true);
        std::vector<TTourneyPlayer*> removed;
        EXPECT_TRUE(tt.ProcessNoShows(table, removed, [&] { return table.WaitStored(); }));
        storedAtTold = StoredBalance("p3");
        removedCount = removed.size();
      },
      {{"NoShowMinutes", "1"}});
  EXPECT_EQ(removedCount, 1u);
  EXPECT_EQ(storedAtTold, TMoney::FromUnits(1000)) << "refunded before it is told";
}

// A run's end is stored with its last prize, before anything of it is told: a kill right after the
// winner's finish leaves the row, whose block the next start turns into the results and the finish
// callback. Told at the run's end, the row is emptied.
TEST_F(TourneyKillInstants, ARunsEndIsStoredWithItsLastPrizeAndEmptiedOnceTold) {
  const std::string row = std::string(kRunEndRowPrefix) + "Cup";
  std::string atFinish;
  bool resultsAtFinish = true;
  OnFirstHand<ScriptTournament>(
      2,
      [&](ScriptTable& table, ScriptTournament&) {
        Named(table, "p2")->Chips = 0;
        std::array<std::string, 10> eliminator{};
        eliminator[1] = "p1";
        table.Busts(eliminator);
        // Still on the table's thread: the run's end waits for it.
        atFinish = ReadTextPairs(w.Folder() + "Accounts.db", "SELECT Name, Value FROM House")[row];
        resultsAtFinish = PathExists(w.Folder() + "TourneyResults");
      },
      {{"PayoutFractions", "No"}});
  RunEnd end;
  ASSERT_TRUE(ParseRunEnd("Cup", atFinish, end)) << atFinish;
  EXPECT_FALSE(resultsAtFinish) << "the results come after the row";
  const std::string lines = [&] {
    std::string all;
    for (const std::string& line : end.Lines) all += line + "\n";
    return all;
  }();
  EXPECT_NE(lines.find("Place2=p2 (0) Paid:11 KO:p1\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Place1=p1 (20) Paid:11 KO:p1\n"), std::string::npos) << lines;
  // The run ends: results written, and the row emptied (no finish callback is asked for here).
  TourneyWorld::WaitFor([&] {
    AccountsManager->WaitWritten(1000);
    return ReadTextPairs(w.Folder() + "Accounts.db", "SELECT Name, Value FROM House")[row].empty();
  });
  EXPECT_FALSE(GetTourneyResult(std::to_string(end.Number)).empty());
}

// The next start finds a stored run end: it writes the results once (a file that holds the block
// keeps it once), queues the finish callback, and empties the row once the poster is done with it.
TEST_F(TourneyKillInstants, AStartFinishesAStoredRunEndOnce) {
  SysVars::CallbackTourneyFinish->SetsValue("Yes");
  ClearTourneyResults();
  RunEnd end;
  end.GameID = "Cup";
  end.Number = 7;
  end.Day = "2026-03-04";
  end.Lines = {"Tournament=Cup", "Number=7", "Place2=p2 (0) Paid:11 KO:p1", "Place1=p1 (20) Paid:11 KO:p1", "Stop=x"};
  QueueRunEndRow("Cup", end);
  ASSERT_TRUE(AccountsManager->WaitWritten(30000));
  const std::string path = w.Folder() + "TourneyResults/TR2026-03-04 Cup.txt";
  const std::string block = "Tournament=Cup\r\nNumber=7\r\nPlace2=p2 (0) Paid:11 KO:p1\r\nPlace1=p1 (20) Paid:11 KO:p1\r\nStop=x\r\n\r\n";
  for (bool written : {false, true}) {
    if (written) {
      // A kill after the results were written, before the row was emptied.
      QueueRunEndRow("Cup", end);
      ASSERT_TRUE(AccountsManager->WaitWritten(30000));
    }
    EXPECT_EQ(FinishStoredRunEnds(), 1);
    EXPECT_EQ(ReadFileBytes(path), "\xEF\xBB\xBF" + block) << "written once";
    EXPECT_EQ(GetTourneyResult("7"), block);
    const std::vector<std::string> posted = TourneyWorld::Callbacks();  // the poster done with them
    EXPECT_EQ(posted, std::vector<std::string>{"Event=TourneyFinish\rName=Cup\rNumber=7"});
    ASSERT_TRUE(AccountsManager->WaitWritten(30000));
    EXPECT_EQ(ReadTextPairs(w.Folder() + "Accounts.db", "SELECT Name, Value FROM House")["TourneyEnd:Cup"], "");
    EXPECT_EQ(FinishStoredRunEnds(), 0) << "once";
  }
  SysVars::CallbackTourneyFinish->SetDefault();
}

}  // namespace
