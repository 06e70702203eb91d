// Rebuys and add-ons at a running tournament's table: the thresholds, the rebuy limit, a charge
// that fails, purchases after their period closed (refunded), the add-on once; every purchase paid
// by the player and booked to the house together, the total of all balances unchanged throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "accounts/THouseAccounts.h"
#include "platform/Folders.h"
#include "sessions/SessionSweeps.h"
#include "tournaments/ScriptTournament.h"

namespace {

class TourneyRebuys : public ScriptedRun {
 protected:
  TourneyRebuys() { balance = 1000; }

  // Runs steps(table, tournament) once, on the first hand of table 1, and waits for it. Two
  // entrants p1 and p2 at one table, with sessions that collect their messages.
  // With keepSessions the test holds both sessions, so that a logout (which takes a session out of
  // the list) leaves them to be read.
  ScriptTournament* Play(const std::function<void(ScriptTable&, ScriptTournament&)>& steps,
                         std::vector<std::pair<std::string, std::string>> more = {}, bool keepSessions = false) {
    std::vector<std::pair<std::string, std::string>> settings = {
        {"RebuyCost", "10"}, {"RebuyFee", "1"},       {"StartingChips", "1500"},
        {"Threshold", "1500"}, {"MaxRebuys", "2"}, {"RebuyLevels", "5"}, {"AddOnChips", "2000"}};
    for (auto& kv : more) settings.push_back(kv);
    s1 = w.AddSession("p1");
    s2 = w.AddSession("p2");
    if (keepSessions)
      for (TPlayerSession* s : {s1, s2}) {
        EXPECT_TRUE(s->OpenObj());
        kept.emplace_back(s);
      }
    std::atomic<ScriptTournament*> owner{nullptr};
    std::atomic<bool> done{false};
    ScriptTournament* t = Start(
        2, 2,
        [&](ScriptTable& table, int hand) {
          if (hand != 1) return;
          TourneyWorld::WaitFor([&] { return owner.load() != nullptr; });
          steps(table, *owner.load());
          done = true;
        },
        settings);
    owner = t;
    TourneyWorld::WaitFor([&] { return done.load(); });
    return t;
  }
  static TTourneyPlayer* Named(ScriptTable& table, const std::string& name) {
    for (int s = 1; s <= table.Seats(); ++s)
      if (TTourneyPlayer* p = table.SeatPlayer(s); p && p->Player() == name) return p;
    return nullptr;
  }
  static TMoney House(THouseAccount h) { return HouseAccounts->Balance(h, true); }
  // The messages p1 was sent after his registration's.
  std::vector<std::string> Told(TPlayerSession* s) {
    std::vector<std::string> all = TourneyWorld::Messages(s), after;
    for (const std::string& m : all)
      if (m.find("rebuy") != std::string::npos || m.find("add-on") != std::string::npos ||
          m.find("balance") != std::string::npos || m.find("Rebuy") != std::string::npos ||
          m.find("Add-on") != std::string::npos)
        after.push_back(m);
    return after;
  }

  // Every packet queued on the session (of that command, when one is named), the queue emptied.
  static std::vector<TPacket> Packets(TPlayerSession* s, const std::string& command = "") {
    std::vector<TPacket> out;
    for (std::string json = s->QueueNext(); !json.empty(); json = s->QueueNext()) {
      TPacket p = ParseJsonObject(json);
      if (command.empty() || p.Value("Command") == command) out.push_back(p);
    }
    return out;
  }
  void Finish(ScriptTournament* t) {
    t->StopGame("test");
    EXPECT_TRUE(t->WaitClosed(60000));
    kept.clear();
    TournamentList->Clear(false);
    PlayerSessions->Clear(true);
    AccountList->Clear(true);
  }

  TPlayerSession* s1 = nullptr;
  TPlayerSession* s2 = nullptr;
  std::vector<DXHold<TPlayerSession>> kept;
};

TEST_F(TourneyRebuys, TheRebuyExampleThresholdInclusiveLimitAndTheTotalsKept) {
  struct Step {
    int chips, count;
    TMoney pool;
  };
  std::vector<Step> seen;
  TMoney tourney0, fee0;
  std::string run;
  ScriptTournament* t = Play([&](ScriptTable& table, ScriptTournament& tt) {
    TTourneyPlayer* p = Named(table, "p1");
    tourney0 = House(THouseAccount::Tourney);
    fee0 = House(THouseAccount::Fee);
    auto rebuy = [&](int chips) {
      if (chips >= 0) p->Chips = chips;
      table.ProcessRebuy("p1");
      table.ApplyRebuys();
      seen.push_back({p->Chips, p->RebuyCount, tt.PrizePool()});
      EXPECT_EQ(TourneyWorld::Total(), total) << "after the request at " << chips;
    };
    rebuy(800);   // 11.00 taken, 2300 chips
    rebuy(-1);    // 2300 > 1500: refused
    p->Chips = 1501;
    rebuy(-1);    // one chip over: refused
    rebuy(1500);  // exactly at the threshold: bought
    rebuy(0);     // the limit of 2 reached
    EXPECT_EQ(p->PaidChips, TMoney::FromUnits(11 + 11 + 11));
    EXPECT_EQ(p->Added, 3000);
    run = ReadFileBytes(tt.CrashRunFile());
  });
  // What each would get back: the pool (20 of entries, 20 of rebuys) shared, each his own fees.
  EXPECT_EQ(run, "\xEF\xBB\xBFp1=20+3\r\np2=20+1\r\n");
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].chips, 2300);
  EXPECT_EQ(seen[0].count, 1);
  EXPECT_EQ(seen[1].chips, 2300);
  EXPECT_EQ(seen[2].chips, 1501);
  EXPECT_EQ(seen[3].chips, 3000);
  EXPECT_EQ(seen[3].count, 2);
  EXPECT_EQ(seen[4].chips, 0);
  EXPECT_EQ(seen[4].count, 2);
  EXPECT_EQ(seen[0].pool - seen[1].pool, TMoney()) << "a refused request grows nothing";
  EXPECT_EQ(seen[3].pool - seen[0].pool, TMoney::FromUnits(10)) << "each rebuy adds RebuyCost to the pool";
  EXPECT_EQ(t->RebuyCount(), 2);
  EXPECT_EQ(TourneyWorld::Balance("p1"), TMoney::FromUnits(1000 - 11 - 22));
  EXPECT_EQ(TourneyWorld::Fees("p1"), TMoney::FromUnits(1 + 2));
  EXPECT_EQ(House(THouseAccount::Tourney) - tourney0, TMoney::FromUnits(20));
  EXPECT_EQ(House(THouseAccount::Fee) - fee0, TMoney::FromUnits(2));
  EXPECT_EQ(Told(s1), (std::vector<std::string>{
                          "You may only request a rebuy when your chip stack is at or below the threshold amount (1500)",
                          "You may only request a rebuy when your chip stack is at or below the threshold amount (1500)",
                          "You have already reached the maximum number of rebuys allowed: 2"}));
}

TEST_F(TourneyRebuys, TheRebuyLimitMinusOneZeroOneAndTwo) {
  for (const auto& [limit, bought] : std::vector<std::pair<int, int>>{{-1, 3}, {0, 0}, {1, 1}, {2, 2}}) {
    SCOPED_TRACE("MaxRebuys " + std::to_string(limit));
    int count = -1;
    ScriptTournament* t = Play(
        [&](ScriptTable& table, ScriptTournament&) {
          TTourneyPlayer* p = Named(table, "p2");
          for (int i = 0; i < 3; ++i) {
            p->Chips = 0;
            table.ProcessRebuy("p2");
            table.ApplyRebuys();
          }
          count = p->RebuyCount;
        },
        {{"MaxRebuys", std::to_string(limit)}});
    EXPECT_EQ(count, bought);
    EXPECT_EQ(TourneyWorld::Balance("p2"), TMoney::FromUnits(1000 - 11 - 11 * bought));
    EXPECT_EQ(TourneyWorld::Total(), total);
    t->StopGame("test");
    EXPECT_TRUE(t->WaitClosed(60000));
    TournamentList->Clear(false);
    PlayerSessions->Clear(true);
    AccountList->Clear(true);
  }
}

TEST_F(TourneyRebuys, ASecondChargeThatFailsLeavesOneRebuyAndTheBalanceMessage) {
  balance = 22;  // the entry and one rebuy
  int chips = 0, count = 0;
  Play([&](ScriptTable& table, ScriptTournament&) {
    TTourneyPlayer* p = Named(table, "p1");
    p->Chips = 0;
    for (int i = 0; i < 2; ++i) {
      table.ProcessRebuy("p1");
      table.ApplyRebuys();
    }
    chips = p->Chips;
    count = p->RebuyCount;
  });
  EXPECT_EQ(chips, 1500);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(TourneyWorld::Balance("p1"), TMoney());
  EXPECT_EQ(TourneyWorld::Total(), total);
  EXPECT_EQ(Told(s1), (std::vector<std::string>{"Your current balance is 0. You do not have enough chips to meet "
                                                "the rebuy/add-on requirement."}));
}

// The offer to a busted player: what he answers (or not) decides his chips; "Double Rebuy" is
// offered only when two rebuys fit the limit and the threshold, and is two charges.
TEST_F(TourneyRebuys, TheOfferAfterABustBuysWhatThePlayerAnswers) {
  struct Case {
    std::string answer;  // "" = no click before the turn clock runs out
    int maxRebuys, threshold;
    int64_t balance;
    bool viaBust;  // offered by the bust sequence rather than called alone
    int chips, rebuys;
    bool twiceOffered;
    std::vector<std::string> told;
    bool away = false;  // sitting out: not asked
  };
  const std::string shortBalance =
      "Your current balance is 0. You do not have enough chips to meet the rebuy/add-on requirement.";
  const std::vector<Case> cases = {
      {"Double Rebuy", 2, 1500, 1000, false, 3000, 2, true, {}},
      {"Rebuy", 2, 1500, 1000, false, 1500, 1, true, {}},
      {"Leave", 2, 1500, 1000, false, 0, 0, true, {}},
      {"", 2, 1500, 1000, false, 0, 0, true, {}},
      {"Double Rebuy", 2, 1500, 22, false, 1500, 1, true, {shortBalance}},
      {"Rebuy", 1, 1500, 1000, false, 1500, 1, false, {}},
      {"Rebuy", -1, 1000, 1000, false, 1500, 1, false, {}},
      {"Double Rebuy", 2, 1500, 1000, true, 3000, 2, true, {}},
      {"Leave", 2, 1500, 1000, true, 0, 0, true, {}},
      {"Rebuy", 2, 1500, 1000, true, 0, 0, true, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("answer '" + c.answer + "' MaxRebuys " + std::to_string(c.maxRebuys) + " threshold " +
                 std::to_string(c.threshold) + (c.viaBust ? " by the bust sequence" : ""));
    balance = c.balance;
    int chips = -1, rebuys = -1;
    bool seated = false;
    std::vector<TPacket> buttons;
    std::vector<std::string> told;
    ScriptTournament* t = Play(
        [&](ScriptTable& table, ScriptTournament&) {
          TTourneyPlayer* p = Named(table, "p1");
          p->Chips = 0;
          // Nobody's client has the table open here: each sits out until he shows he is there.
          if (!c.away) p->SitoutStart = 0;
          Packets(s1);
          if (!c.answer.empty()) table.QueueAdd("Command=ButtonClick|Player=p1|Button=" + c.answer + "|Amount=0");
          if (c.viaBust) table.Busts({});
          else table.OfferRebuys();
          chips = p->Chips;
          rebuys = p->RebuyCount;
          seated = Named(table, "p1") != nullptr;
          for (const TPacket& k : Packets(s1)) {
            if (k.Value("Command") == "Buttons") buttons.push_back(k);
            if (k.Value("Command") == "Message") told.push_back(k.Value("Text"));
          }
        },
        {{"MaxRebuys", std::to_string(c.maxRebuys)}, {"Threshold", std::to_string(c.threshold)}});
    EXPECT_EQ(chips, c.chips);
    EXPECT_EQ(rebuys, c.rebuys);
    EXPECT_EQ(TourneyWorld::Balance("p1"), TMoney::FromUnits(c.balance - 11 - 11 * c.rebuys));
    EXPECT_EQ(t->RebuyCount(), c.rebuys);
    EXPECT_EQ(TourneyWorld::Total(), total);
    if (c.viaBust) {
      EXPECT_EQ(seated, c.chips > 0) << "who does not rebuy busts";
    }
    ASSERT_EQ(buttons.size(), c.away ? 0u : 1u);
    if (c.away) {
      Finish(t);
      continue;
    }
    EXPECT_EQ(buttons[0].Value("Button1"), "Leave");
    EXPECT_EQ(buttons[0].Value("Button2"), "Rebuy");
    EXPECT_EQ(buttons[0].Value("Button3"), c.twiceOffered ? "Double Rebuy" : "");
    EXPECT_EQ(told, c.told);
    Finish(t);
  }
}

// The add-on offer reaches every seated player in his own language, with the add-on's chips.
TEST_F(TourneyRebuys, TheAddOnOfferReachesEverySeatedPlayer) {
  std::vector<TPacket> got1, got2;
  ScriptTournament* t = Play([&](ScriptTable& table, ScriptTournament&) {
    Packets(s1);
    Packets(s2);
    table.SendAddOnMessages();
    got1 = Packets(s1, "MessageAddon");
    got2 = Packets(s2, "MessageAddon");
  });
  for (const auto* got : {&got1, &got2}) {
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ((*got)[0].Value("Text"),
              "2000 chip add-on now available. Click OK now or click the Chips icon on the table header.");
    EXPECT_EQ((*got)[0].Value("Table"), t->GameID() + " - Table 1");
    EXPECT_EQ((*got)[0].Value("Type"), "T");
  }
}

// A value of a Name=Value text (the status and player texts of the API).
std::string InfoValue(const std::string& text, const std::string& name) { return TPacket::FromLines(text).Value(name); }

TEST_F(TourneyRebuys, TheStatisticsAndThePlayersShowAPurchaseAndANewLevelAtOnce) {
  std::string before, after, players;
  int levelSeen = 0, levelThen = 0;
  ScriptTournament* t = Play([&](ScriptTable& table, ScriptTournament& tt) {
    before = tt.GetStatusInfo();
    tt.SetAddOnPeriod(true);
    table.ProcessAddOn("p1");
    table.ApplyAddOns();
    tt.SetAddOnPeriod(false);
    // No hand has ended since: what the API reads must still name the purchase.
    after = tt.GetStatusInfo();
    players = tt.GetPlayerInfo();
    // The level clock runs on while this hand holds: the next level is named without a hand.
    levelSeen = std::stoi(InfoValue(after, "LevelNumber"));
    TourneyWorld::WaitFor([&] {
      levelThen = std::stoi(InfoValue(tt.GetStatusInfo(), "LevelNumber"));
      return levelThen > levelSeen;
    });
  });
  EXPECT_EQ(InfoValue(before, "AddOns"), "0");
  EXPECT_EQ(InfoValue(after, "AddOns"), "1");
  EXPECT_EQ(TextToMoney(InfoValue(after, "Prizepool"), TMoney()) - TextToMoney(InfoValue(before, "Prizepool"), TMoney()),
            TMoney::FromUnits(10));
  EXPECT_EQ(InfoValue(after, "Largest"), "3500");
  std::string n;
  for (int i = 1; i <= 2; ++i)
    if (InfoValue(players, "Player" + std::to_string(i)) == "p1") n = std::to_string(i);
  ASSERT_FALSE(n.empty()) << players;
  EXPECT_EQ(InfoValue(players, "AddOns" + n), "1") << players;
  EXPECT_EQ(InfoValue(players, "Chips" + n), "3500") << players;
  EXPECT_EQ(InfoValue(players, "Rank" + n), "1") << "the largest stack ranks first";
  EXPECT_GT(levelThen, levelSeen);
  Finish(t);
}

TEST_F(TourneyRebuys, PurchasesAfterTheirPeriodAreRefundedAndTheAddOnIsBoughtOnce) {
  TMoney tourney0, fee0;
  int chips1 = 0, chips2 = 0, addOns = -1;
  ScriptTournament* t = Play([&](ScriptTable& table, ScriptTournament& tt) {
    tourney0 = House(THouseAccount::Tourney);
    fee0 = House(THouseAccount::Fee);
    TTourneyPlayer* p1 = Named(table, "p1");
    TTourneyPlayer* p2 = Named(table, "p2");
    // The rebuy period ends (a first prize paid, or its levels over): the request is refunded.
    tt.SetRebuyPeriod(false);
    p2->Chips = 0;
    table.ProcessRebuy("p2");
    table.ApplyRebuys();
    EXPECT_EQ(TourneyWorld::Total(), total);
    // The add-on: once, in its period.
    tt.SetAddOnPeriod(true);
    table.ProcessAddOn("p1");
    table.ApplyAddOns();
    table.ProcessAddOn("p1");
    table.ApplyAddOns();
    tt.SetAddOnPeriod(false);
    table.ProcessAddOn("p2");
    table.ApplyAddOns();
    chips1 = p1->Chips;
    chips2 = p2->Chips;
    addOns = tt.AddOnCount();
    EXPECT_EQ(TourneyWorld::Total(), total);
  });
  EXPECT_EQ(chips1, 1500 + 2000);
  EXPECT_EQ(chips2, 0);
  EXPECT_EQ(addOns, 1);
  EXPECT_EQ(t->RebuyCount(), 0);
  EXPECT_EQ(TourneyWorld::Balance("p1"), TMoney::FromUnits(1000 - 11 - 11));
  EXPECT_EQ(TourneyWorld::Balance("p2"), TMoney::FromUnits(1000 - 11)) << "both refunds in full";
  EXPECT_EQ(TourneyWorld::Fees("p2"), TMoney::FromUnits(1));
  EXPECT_EQ(House(THouseAccount::Tourney) - tourney0, TMoney::FromUnits(10)) << "the add-on alone";
  EXPECT_EQ(House(THouseAccount::Fee) - fee0, TMoney::FromUnits(1));
  EXPECT_EQ(Told(s1), (std::vector<std::string>{"You have already purchased your one allowed add-on"}));
  EXPECT_EQ(Told(s2), (std::vector<std::string>{"Rebuy period has ended.", "Add-on period has ended."}));
}

// An add-on asked for through the player's session waits on him until the table buys it. When his
// login has ended by then (he logged out first) it is not bought, with a line in the event log; the
// other player's, asked for the same way, is. The session's packets come from another thread, as a
// connection's do, while the table's thread waits in its hand.
TEST_F(TourneyRebuys, AnAddOnAskedForBeforeALogoutIsNotBoughtAfterIt) {
  TMoney tourney0;
  int chips1 = 0, chips2 = 0;
  std::string tableName;
  ScriptTournament* t = Play([&](ScriptTable& table, ScriptTournament& tt) {
    tourney0 = House(THouseAccount::Tourney);
    tableName = table.GetTableID();
    tt.SetAddOnPeriod(true);
    const TPacket ask = ParseJsonObject(R"({"Response":"AddChips","Table":)" + JsonQuote(tableName) +
                                        R"(,"Type":"T","Amount":"0","AutoRebuy":"No"})");
    std::thread([&] {
      s1->ProcessAddChips(ask);
      s2->ProcessAddChips(ask);
    }).join();
    table.ProcessQueue();
    ASSERT_TRUE(Named(table, "p1")->AddOn);
    ASSERT_TRUE(Named(table, "p2")->AddOn);
    std::thread([&] { LogoutSession(*s1); }).join();
    table.ApplyAddOns();
    tt.SetAddOnPeriod(false);
    chips1 = Named(table, "p1")->Chips;
    chips2 = Named(table, "p2")->Chips;
    EXPECT_FALSE(Named(table, "p1")->AddOn);
    EXPECT_EQ(TourneyWorld::Total(), total);
  }, {}, true);
  EXPECT_EQ(chips1, 1500);
  EXPECT_EQ(chips2, 1500 + 2000);
  EXPECT_EQ(TourneyWorld::Balance("p1"), TMoney::FromUnits(1000 - 11));
  EXPECT_EQ(TourneyWorld::Balance("p2"), TMoney::FromUnits(1000 - 11 - 11));
  EXPECT_EQ(House(THouseAccount::Tourney) - tourney0, TMoney::FromUnits(10)) << "p2's add-on alone";
  const std::vector<std::string> events = log.Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "Table|p1's AddOn at " + tableName + " dropped: his login ended"),
            events.end());
  Finish(t);
}

}  // namespace

namespace {

// The abort: three players left of five, prizes 50, 30 and 20, no bounties, MinPrize 1: each gets
// 33 (one unit stays with the house) and his entry fee back only when he paid one (p5 entered with
// a funded ticket). The running crash file says the same while they play and is gone after.
class TourneyAbort : public ::testing::Test {
 protected:
  TourneyAbort() { SetClockSpeed(1000); }
  ~TourneyAbort() override { SetClockSpeed(1); }
  CapturedLog log;
  TourneyWorld w;
};

TEST_F(TourneyAbort, ThreeLeftGetThirtyThreeEachAndTheirFeesOnlyWhenPaid) {
  for (int i = 1; i <= 5; ++i) w.AddAccount("p" + std::to_string(i), 100, i == 5 ? "Gold" : "");
  const TMoney total = TourneyWorld::Total();
  auto* t = w.Online<ScriptTournament>("Cup", {{"BuyIn", "20"},
                                               {"Seats", "5"},
                                               {"MaxEntrants", "5"},
                                               {"StartFull", "Yes"},
                                               {"Payout", "5-7, 50.00, 30.00, 20.00"},
                                               {"Ticket", "Gold"},
                                               {"TicketFunded", "Yes"},
                                               {"PayoutFractions", "No"}});
  std::atomic<bool> done{false};
  std::string during;
  t->Script = [&](ScriptTable& table, int hand) {
    if (hand != 1) return;
    for (int s = 1; s <= table.Seats(); ++s)
      if (TTourneyPlayer* p = table.SeatPlayer(s); p && (p->Player() == "p1" || p->Player() == "p2")) p->Chips = 0;
    table.Busts({});
    during = ReadFileBytes(t->CrashRunFile());
    done = true;
  };
  std::vector<std::string> records;
  for (int i = 1; i <= 5; ++i) records.push_back("Command=Register|Player=p" + std::to_string(i) + "|Notify=No");
  TourneyWorld::Run(t, records);
  TourneyWorld::WaitFor([&] { return done.load(); });
  std::vector<std::string> lines = SplitText(during.substr(3), "\r\n");
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"", "p3=33+1", "p4=33+1", "p5=33+0|Gold"}));
  t->StopGame("test");
  ASSERT_TRUE(t->WaitClosed(60000));
  EXPECT_EQ(TourneyWorld::Balance("p3"), TMoney::FromUnits(100 - 21 + 34));
  EXPECT_EQ(TourneyWorld::Balance("p4"), TMoney::FromUnits(100 - 21 + 34));
  EXPECT_EQ(TourneyWorld::Balance("p5"), TMoney::FromUnits(100 + 33));
  EXPECT_EQ(TourneyWorld::Balance("p1"), TMoney::FromUnits(100 - 21));
  EXPECT_EQ(TourneyWorld::Fees("p5"), TMoney());
  EXPECT_EQ(TourneyWorld::Total(), total);
  EXPECT_EQ(ReadFileBytes(t->CrashRunFile()), "") << "the settlement removes the file";
}

}  // namespace

namespace {

// Going online again after a run that failed without settling: the stakes its running list holds
// are given back first (once), never overwritten by the new run's list.
TEST(TourneyLeftovers, ARunningListLeftByAFailedRunIsRefundedWhenTheTournamentGoesOnline) {
  CapturedLog log;
  TourneyWorld w;
  w.AddAccount("p1", 100);
  w.AddAccount("p2", 100);
  const TMoney total = TourneyWorld::Total();
  const TMoney tourney = HouseAccounts->TourneyBalance(), fee = HouseAccounts->FeeBalance();
  platform::MakeFolders(w.Folder() + "CrashProtect/", 0700);
  WriteFileBytes(w.Folder() + "CrashProtect/TRun-P-Cup.dat", std::string("\xEF\xBB\xBF") + "p1=33+1\r\np2=33+0\r\n");
  TTournament* t = w.Online("Cup");
  EXPECT_EQ(TourneyWorld::Balance("p1"), TMoney::FromUnits(134));
  EXPECT_EQ(TourneyWorld::Balance("p2"), TMoney::FromUnits(133));
  EXPECT_EQ(tourney - HouseAccounts->TourneyBalance(), TMoney::FromUnits(66));
  EXPECT_EQ(fee - HouseAccounts->FeeBalance(), TMoney::FromUnits(1));
  EXPECT_EQ(TourneyWorld::Total(), total);
  EXPECT_EQ(ReadFileBytes(t->CrashRunFile()), "") << "refunded once: the list is gone";
}

}  // namespace
