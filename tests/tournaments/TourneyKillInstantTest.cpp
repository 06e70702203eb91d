// What a kill would leave at the moments of a run where money and the stored running list change
// apart: right after a rebuy is charged, right after the tournament counts it (before the list is
// rewritten), after a refused purchase's refund, and after finishes that pay prizes. At each moment
// Accounts.db, as the start's recovery would settle it from its stored lists, gives every player
// exactly what the run (or its abort at that moment) owes him, and the total is unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/StoredMoney.h"
#include "accounts/TAccountsManager.h"
#include "support/StoredTotals.h"
#include "tournaments/ScriptTournament.h"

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
  static TTourneyPlayer* Named(ScriptTable& table, const std::string& name) {
    for (int s = 1; s <= table.Seats(); ++s)
      if (TTourneyPlayer* p = table.SeatPlayer(s); p && p->Player() == name) return p;
    return nullptr;
  }
  void Rebuy(bool open);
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
    std::atomic<bool> done{false};
    std::atomic<WatchedTournament*> owner{nullptr};
    WatchedTournament* t = Start<WatchedTournament>(
        2, 2,
        [&](ScriptTable& table, int hand) {
          if (hand != 1) return;
          TourneyWorld::WaitFor([&] { return owner.load() != nullptr; });
          WatchedTournament& tt = *owner.load();
          if (!open) tt.SetRebuyPeriod(false);
          seen["before"] = RecoverNow();
          Named(table, "p1")->Chips = 0;
          tt.At = [&](const std::string& when) { seen[when] = RecoverNow(); };
          table.ProcessRebuy("p1");
          table.ApplyRebuys();
          tt.At = nullptr;
          seen["after"] = RecoverNow();
          done = true;
        },
        kRebuys);
    owner = t;
    TourneyWorld::WaitFor([&] { return done.load(); });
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
  std::atomic<bool> done{false};
  std::atomic<ScriptTournament*> owner{nullptr};
  ScriptTournament* t = Start(
      4, 4,
      [&](ScriptTable& table, int hand) {
        if (hand != 1) return;
        TourneyWorld::WaitFor([&] { return owner.load() != nullptr; });
        seen["start"] = RecoverNow();
        Named(table, "p4")->Chips = 0;
        table.Busts({});
        seen["fourth"] = RecoverNow();
        Named(table, "p3")->Chips = 0;
        table.Busts({});
        seen["third"] = RecoverNow();
        done = true;
      },
      {{"Payout", "2-9, 50.00, 30.00, 20.00"}, {"PayoutFractions", "No"}});
  owner = t;
  TourneyWorld::WaitFor([&] { return done.load(); });
  // Pool 40, prizes 20, 12 and 8. The fourth gets nothing; the rest share the 40 (13 each, one
  // unit kept). The third is paid 8 and is off the list; the two left share the 32.
  EXPECT_EQ(seen["start"].players, Units({{"p1", 1000}, {"p2", 1000}, {"p3", 1000}, {"p4", 1000}}));
  EXPECT_EQ(seen["fourth"].players, Units({{"p1", 1003}, {"p2", 1003}, {"p3", 1003}, {"p4", 989}}));
  EXPECT_EQ(seen["third"].players, Units({{"p1", 1006}, {"p2", 1006}, {"p3", 997}, {"p4", 989}}));
  for (const char* when : {"fourth", "third"}) EXPECT_EQ(seen[when].total, seen["start"].total) << when;
}

}  // namespace
