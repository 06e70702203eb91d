// A player who leaves a cash table in the middle of a hand gets exactly his stake back, whatever the
// moment of a kill: the stakes the stored crash lists name, with the stored balances, give every
// player what he holds, until the hand's result is stored.
//
// Known hands are played again and again, and the player leaves at every wait of the hand in turn
// (every point where a command of his can run): before and after he folds, after his clock ran out,
// during the run-it-twice question, on the second board and in each pot's award after the pots were
// split between the runs. Each run's stored changes are walked group by group (StakeJournal.h): a
// kill after any of them gives every player what he held before the hand, until the one group that
// stores its result. The same hands are then closed right after the leave, and after the leaver
// sat down again: the close gives every player back his money as it stood before the hand.
// Bots at every kind of table leave at random moments, on the second board and after their clock
// ran out, with the same walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/TAccountsManager.h"
#include "settings/TGlobalVar.h"
#include "tables/BotHands.h"
#include "tables/HandScript.h"
#include "tables/StakeJournal.h"
#include "support/TestMoney.h"

namespace {

struct LeaveHand {
  const char* name;
  const char* game;
  std::vector<ScriptPlayer> players;  // the leaver is "carol"
  int64_t ante = 0;
  int64_t smallBlind = 1, bigBlind = 2;
  bool twice = false;  // the hand is run twice
};
void PrintTo(const LeaveHand& hand, std::ostream* os) { *os << hand.name; }

// The hands: run twice after an all-in before the flop (the leaver's small blind of 10 split 5 and 5
// between the boards); side pots (he called into the main and a side pot, then his clock ran out on the
// flop's bet); a Limit Stud hand (ante, bring-in, clock).
std::vector<LeaveHand> Hands() {
  ScriptPlayer ann, bob, carol, dave;
  ann.Name = "ann";
  bob.Name = "bob";
  carol.Name = "carol";
  dave.Name = "dave";
  ann.Twice = bob.Twice = "Twice";
  carol.Style = RingBot::Style::Silent;
  ScriptPlayer shortAnn = ann, shortBob = bob, calling = carol, betting = dave;
  shortAnn.BuyIn = "20";
  shortBob.BuyIn = "60";
  calling.BuyIn = betting.BuyIn = "150";
  calling.PassiveTurns = 3;
  betting.PassiveTurns = 1;
  ScriptPlayer calm1 = ann, calm2 = bob;
  calm1.Style = calm2.Style = RingBot::Style::Passive;
  return {
      {"run twice", "No Limit Hold'em", {ann, bob, carol}, 0, 10, 20, true},
      {"side pots", "No Limit Omaha Hi-Lo", {shortAnn, shortBob, calling, betting}},
      {"stud", "Limit Stud", {calm1, calm2, carol}, 1},
  };
}

std::vector<int> KnownDeck(uint64_t seed) {
  std::vector<int> deck(52);
  for (int i = 0; i < 52; ++i) deck[static_cast<size_t>(i)] = i + 1;
  std::shuffle(deck.begin(), deck.end(), std::mt19937_64(seed));
  return deck;
}

// What is done to the leaver at the waits of the hand (counted from the first while the hand is in
// play): he leaves at `leaveAt`; with sitAgain he buys in again at the next wait; with close the
// table closes at the wait after that.
struct Plan {
  int leaveAt = 0;  // 0: he stays
  bool sitAgain = false;
  bool close = false;
  bool live = false;  // the store stays open, its writer running (no journal to walk)
};

struct Outcome {
  int waits = 0;           // waits while the hand was in play
  bool left = false;       // he left while the hand was in play
  bool closedInHand = false;
  bool splitBeforeLeave = false;  // the pots were split between the runs when he left
  std::map<std::string, TMoney> balances;  // after the close
  StakeWalk walk;
  // With live, at the first wait after the hand's result went out: he was gone from his seat, and
  // the table's crash list as stored then.
  bool goneAtResult = false;
  std::string storedAtResult;
};

Outcome PlayLeave(const LeaveHand& hand, const Plan& plan) {
  Outcome out;
  MoneyWorld world;
  EXPECT_TRUE(AccountsManager->LoadAccounts());
  if (!plan.live) AccountsManager->Close();
  const std::string journal = GlobalVar->DataFolder() + RecoveryFile::kFileName;
  std::map<std::string, TMoney> start;
  for (const ScriptPlayer& p : hand.players) {
    world.AddAccount(p.Name, 1000);
    start[p.Name] = U(1000);
  }
  world.Start();
  world.FastClock(1e6);
  const std::string id = std::string("Leave ") + hand.name;
  auto* t = new DeckTable(id, "");
  t->SetPrimaryCurrency(true);
  t->SetAllowDupeIPs(true);
  t->Top = KnownDeck(77);
  t->SetGameType(hand.game);
  t->SetSeats(static_cast<int>(hand.players.size()));
  t->SetStartMin(static_cast<int>(hand.players.size()));
  t->SetSmallestChip(U(1));
  t->SetSmallBlind(U(hand.smallBlind));
  t->SetBigBlind(U(hand.bigBlind));
  t->SetSmallBet(U(2));
  t->SetBigBet(U(4));
  t->SetBringIn(U(1));
  t->SetAnte(U(hand.ante));
  t->SetBuyInMin(U(10));
  t->SetBuyInMax(U(200));
  t->SetBuyInDef(U(100));
  // A short clock without time banks: a turn let run out is a few waits, not a hundred.
  t->SetTurnClock(3);
  t->SetTurnWarning(1);
  t->SetBankClock(0);
  t->SetDisconBank(0);
  t->SetRunItTwice(hand.twice);
  RingGameList->AddKeyObject(id, t);
  std::vector<uint64_t> marks;
  std::atomic<bool> handOver{false};
  // Table thread: the waits of the first hand are counted; once it is over the table pauses.
  int at = 0, sitAt = 0, closeAt = 0;
  bool over = false;
  t->OnWait = [&](HandTable& s) {
    if (over) return;
    if (!s.HandInPlay) {
      if (at > 0) {
        if (plan.live && out.left && s.PlayerToSeat("carol") == 0) {
          out.goneAtResult = true;
          out.storedAtResult = AccountsManager->StoredHouseValue(s.CrashRowName());
        }
        over = true;
        s.SetPauseAfter(true);
        handOver.store(true);
      }
      return;
    }
    ++at;
    out.waits = at;
    if (at == plan.leaveAt && s.PlayerToSeat("carol") > 0) {
      out.left = true;
      out.splitBeforeLeave = s.HV.TwiceMarker > 0 && s.Board[9] != 0;
      s.ProcessUnseatPlayer("carol");
      if (plan.sitAgain) sitAt = at + 1;
      if (plan.close) closeAt = at + (plan.sitAgain ? 2 : 1);
    }
    if (at == sitAt && s.PlayerToSeat("carol") == 0) {
      for (int i = 1; i <= s.Seats(); ++i)
        if (s.Seat[i].Player.empty()) {
          s.ProcessSeatRequest("carol", "10.0.0.9", i);
          s.ProcessSeatPlayer("carol", U(50), "No", 0);
          break;
        }
    }
    if (at == closeAt) {
      out.closedInHand = true;
      s.StopGameNow("test");
    }
  };
  RingBot::Install();
  std::vector<std::unique_ptr<RingBot>> bots;
  for (size_t i = 0; i < hand.players.size(); ++i) {
    const ScriptPlayer& p = hand.players[i];
    bots.push_back(std::make_unique<RingBot>(*t, p.Name, 100 + i, p.Style));
    RingBot* bot = bots.back().get();
    bot->SetTwiceAnswer(p.Twice);
    bot->OnPacket = [bot, style = p.Style, passive = p.PassiveTurns](const TPacket& packet) mutable {
      if (PacketText(packet, "Command") == "Buttons" && PacketText(packet, "Button1") == "Fold")
        bot->SetStyle(passive-- > 0 ? RingBot::Style::Passive : style);
    };
  }
  t->SetAfterPass([&](HandTable&) { marks.push_back(AccountsManager->RecordsSavedForRecovery()); });
  t->StartGame("test");
  for (size_t i = 0; i < hand.players.size(); ++i) SitScripted(*t, hand.players[i], static_cast<int>(i) + 1);
  EXPECT_TRUE(HandTable::WaitUntil([&] { return handOver.load() || !t->ThreadRunning(); }, 300))
      << hand.name << ": the hand ended";
  t->Close();
  bots.clear();
  RingBot::Uninstall();
  for (const ScriptPlayer& p : hand.players) out.balances[p.Name] = world.Balance(p.Name);
  if (!plan.live)
    out.walk = WalkStakes(journal, start, marks,
                          std::string(hand.name) + ", leave at wait " + std::to_string(plan.leaveAt), true);
  RingGameList->RemoveKey(id);
  UnloadAccounts();
  return out;
}

class RingLeaveStakes : public ::testing::TestWithParam<LeaveHand> {};

// The leaver leaves at each wait of the hand in turn. A kill after any stored group gives every
// player what he held before the hand, until the hand's result is stored; the leaver's chips in the
// pots go with the result (and with it alone).
TEST_P(RingLeaveStakes, AKillAtAnyStepOfALeaveGivesEveryPlayerWhatHeHeldBeforeTheHand) {
  const LeaveHand& hand = GetParam();
  const Outcome whole = PlayLeave(hand, Plan{});
  ASSERT_GT(whole.waits, 3) << hand.name << ": the hand waited for commands";
  int leaves = 0, afterSplit = 0;
  for (int k = 1; k <= whole.waits; ++k) {
    const Outcome o = PlayLeave(hand, Plan{k});
    if (!o.left) continue;
    ++leaves;
    afterSplit += o.splitBeforeLeave;
    const std::string where = std::string(hand.name) + ", leave at wait " + std::to_string(k);
    for (const ScriptPlayer& p : hand.players) {
      // What a kill could leave him, in order: his money before the hand, then after its result.
      const std::vector<TMoney> series = WorthSeries(o.walk, p.Name);
      ASSERT_FALSE(series.empty()) << where;
      EXPECT_EQ(series.front(), U(1000)) << where << ": " << p.Name;
      EXPECT_LE(series.size(), 2u) << where << ": " << p.Name << " holds " << MoneyText(series[1])
                                   << " after a kill in the middle of the hand";
    }
    EXPECT_EQ(o.walk.results, 1) << where << ": the hand's result is stored once";
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(leaves, 3) << hand.name;
  // The award is decided and its books stored at once after the pots are split between the runs:
  // no wait of the hand in play lets a leave in between (one in the award's showing leaves a
  // settled hand).
  EXPECT_EQ(afterSplit, 0) << hand.name << ": he left after the pots were split, before the hand was settled";
}

// With the writer running: once the result of a hand he left during has gone out, the stored crash
// list no longer names him, so that a kill after the result cannot give him his chips in its pots
// back (the list was once only queued, and a kill before the writer's next pass paid them again from
// the ring account). A leave asked for where it waits for the hand's end is not one of these.
TEST_P(RingLeaveStakes, TheResultGoesOutOnlyOnceTheListWithoutTheLeaverIsStored) {
  const LeaveHand& hand = GetParam();
  const Outcome whole = PlayLeave(hand, Plan{});
  int checked = 0;
  for (int k = 1; k <= whole.waits; ++k) {
    Plan plan{k};
    plan.live = true;
    const Outcome o = PlayLeave(hand, plan);
    if (!o.goneAtResult) continue;
    ++checked;
    EXPECT_EQ(o.storedAtResult.find("carol="), std::string::npos)
        << hand.name << ", leave at wait " << k << ": the stored list is\n" << o.storedAtResult;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(checked, 3) << hand.name;
}

// The table closes right after the leave, or after the leaver bought in again: a close before the
// hand's result is stored makes the hand void, and every player gets his money as before it, the
// leaver's chips in its pots included; a close in the last pot's showdown pause keeps the result.
// Either way the close pays each player what the stored state said he held.
TEST_P(RingLeaveStakes, ACloseAfterALeaveGivesEveryPlayerWhatTheStoredStateSays) {
  const LeaveHand& hand = GetParam();
  const Outcome whole = PlayLeave(hand, Plan{});
  for (const bool sitAgain : {false, true}) {
    int voided = 0;
    for (int k = 1; k <= whole.waits; ++k) {
      const Outcome o = PlayLeave(hand, Plan{k, sitAgain, true});
      if (!o.left || !o.closedInHand) continue;
      const std::string where = std::string(hand.name) + (sitAgain ? ", sat again" : "") + ", leave at wait " +
                                std::to_string(k);
      voided += o.walk.results == 0;
      for (const ScriptPlayer& p : hand.players) {
        const std::vector<TMoney> series = WorthSeries(o.walk, p.Name);
        ASSERT_FALSE(series.empty()) << where;
        EXPECT_EQ(series.front(), U(1000)) << where << ": " << p.Name;
        EXPECT_EQ(o.balances.at(p.Name), series.back()) << where << ": " << p.Name;
        if (o.walk.results == 0) {
          EXPECT_EQ(series.size(), 1u) << where << ": " << p.Name;
        }
      }
      if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(voided, 2) << hand.name << (sitAgain ? ", sat again" : "") << ": closes that made the hand void";
  }
}

// Bots at a table of every kind leave often: at random moments, folded bots as soon as a hand's
// second board is out (in its award, after the split), and bots whose clock ran out in the same
// hand. A kill after any stored group holds: balances moved without a change of what anybody
// holds, and what players hold changed at most once a pass.
class RingLeaveBots : public ::testing::TestWithParam<BotGame> {};

TEST_P(RingLeaveBots, EveryStoredGroupKeepsWhatEachPlayerHolds) {
  const BotGame& game = GetParam();
  std::string journal;
  std::map<std::string, TMoney> start;
  std::vector<uint64_t> marks;
  StakeWalk walk;
  int awardLeaves = 0, clockLeaves = 0;  // table thread
  BotHandsHooks hooks;
  hooks.LeaveOdds = 60;
  hooks.Begin = [&] {
    ASSERT_TRUE(AccountsManager->LoadAccounts());
    AccountsManager->Close();
    journal = GlobalVar->DataFolder() + RecoveryFile::kFileName;
    for (int i = 0; i < game.Seats; ++i) start["bot" + std::to_string(i + 1)] = U(1000000);
  };
  hooks.AfterPass = [&](HandTable&) { marks.push_back(AccountsManager->RecordsSavedForRecovery()); };
  hooks.OnBotPacket = [&, rng = std::mt19937_64(5)](HandTable& t, RingBot& bot, const TPacket& p) mutable {
    const std::string command = PacketText(p, "Command");
    if (command == "Buttons" && PacketText(p, "Button1") == "Fold") {
      // Now and then a bot lets its clock run out (it sits out and folds), then leaves.
      bot.SetStyle(rng() % 30 == 0 ? RingBot::Style::Silent : RingBot::Style::Random);
    } else if (command == "SitOut" && PacketText(p, "Show") == "No" && t.HandInPlay && t.PlayerToSeat(bot.Player())) {
      t.QueueAdd("Command=UnseatPlayer|Player=" + bot.Player());
      ++clockLeaves;
    }
  };
  // Whoever folded in a hand run twice leaves at the first wait after its second board is out: in
  // the award, after the pots were split between the runs.
  hooks.OnWait = [&](HandTable& t) {
    if (!t.HandInPlay || t.HV.TwiceMarker <= 0 || t.Board[9] == 0) return;
    for (int i = 1; i <= t.Seats(); ++i) {
      const TRingGameSeat& s = t.Seat[i];
      if (s.DealtIn && s.Cards[0] == 0 && !s.Player.empty()) {
        t.ProcessUnseatPlayer(std::string(s.Player));
        ++awardLeaves;
      }
    }
  };
  hooks.End = [&] {
    walk = WalkStakes(journal, start, marks, game.Game);
    UnloadAccounts();
  };
  const BotHandsResult r = PlayBotHands(game, 150, 4096, false, 0, hooks);
  EXPECT_GE(r.hands, 150) << game.Game;
  EXPECT_GT(r.leaves, 0) << game.Game;
  EXPECT_GT(walk.moves, 0) << game.Game;
  EXPECT_GT(walk.results, 0) << game.Game;
  std::printf("%s: %lld hands, %d twice; %d random leaves, %d on the second board, %d after the clock; %d groups\n",
              game.Game, static_cast<long long>(r.hands), r.twice, r.leaves, awardLeaves, clockLeaves, walk.groups);
}

// A test's name from a text: its letters and digits.
std::string TestName(const char* text) {
  std::string name;
  for (const char* c = text; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Families, RingLeaveBots, ::testing::ValuesIn(BotGames()),
                         [](const ::testing::TestParamInfo<BotGame>& info) { return TestName(info.param.Game); });
INSTANTIATE_TEST_SUITE_P(Hands, RingLeaveStakes, ::testing::ValuesIn(Hands()),
                         [](const ::testing::TestParamInfo<LeaveHand>& info) { return TestName(info.param.name); });

}  // namespace
