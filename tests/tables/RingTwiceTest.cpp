// Run it twice through whole hands at a real table from a known deck: the question and its
// answers, the second board with its Stage 2 packets and hand helpers, the pot and its rake split
// between the runs with the odd chip on the first board, each half awarded on its own board, the
// second run's history lines, the players' rake statistics, and the deck that cannot give a
// second board. Every hand keeps the money: accounts plus house unchanged, the ring balance equal
// to the chips at the table.
#include <gtest/gtest.h>

#include "accounts/TAccountData.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tables/Cards.h"
#include "tables/HandScript.h"
#include "support/TestMoney.h"

namespace {

std::vector<int> Deck(std::string_view text) { return CardCodes(text); }

// The board cards of a Flop, Turn or River packet as text.
std::string BoardOf(const TPacket& p) {
  std::string out;
  for (const char* name : {"Board1", "Board2", "Board3", "Board4", "Board5"}) {
    if (!p.HasName(name)) continue;
    if (!out.empty()) out += " ";
    out += CardText(static_cast<int>(PacketInt(p, name)));
  }
  return out;
}
// "Stage:cards" of every packet of the kind, in order.
std::vector<std::string> Streets(const HandSeen& seen, const std::string& command) {
  std::vector<std::string> out;
  for (const TPacket& p : seen.TableOf(command)) out.push_back(PacketText(p, "Stage") + ":" + BoardOf(p));
  return out;
}
// "Pot/Board: lines" of every PotAward packet.
std::vector<std::string> Awards(const HandSeen& seen) {
  std::vector<std::string> out;
  for (const TPacket& p : seen.TableOf("PotAward")) {
    std::string seats;
    for (const std::string& line : p)
      if (line.rfind("Seat", 0) == 0) seats += (seats.empty() ? "" : " ") + line;
    out.push_back(PacketText(p, "Pot") + "/" + PacketText(p, "Board") + " " + seats);
  }
  return out;
}
// The history lines after the first one equal to `from` (all of them when it is missing: none).
std::vector<std::string> LinesAfter(const HandSeen& seen, const std::string& from, size_t count) {
  const std::vector<std::string> lines = seen.HistoryLines();
  auto it = std::find(lines.begin(), lines.end(), from);
  if (it == lines.end()) return {};
  std::vector<std::string> out;
  for (++it; it != lines.end() && out.size() < count; ++it) out.push_back(*it);
  return out;
}
// Own packets of the player after his run-it-twice question, by command.
int OwnAfterQuestion(const HandSeen& seen, const std::string& player, const std::string& command) {
  auto it = seen.Own.find(player);
  if (it == seen.Own.end()) return -1;
  int n = -1;
  for (const TPacket& p : it->second) {
    if (PacketText(p, "Command") == "Buttons" && PacketText(p, "Button1") == "Once") n = 0;
    else if (n >= 0 && PacketText(p, "Command") == command) ++n;
  }
  return n;
}

class RingTwice : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.AddAccount("ann", 1000);
    world_.AddAccount("bob", 1000);
    world_.Start();
  }
  // No Limit Hold'em heads-up, 100 each, rake 1.5 % without a cap: the all-in pot of 200 pays 3
  // and 197 is left, an odd number of chips.
  HandSeen Play(const std::vector<ScriptPlayer>& players, std::string_view deck,
                const char* game = "No Limit Hold'em") {
    return PlayScriptedHand(world_, "Twice", players, Deck(deck), [game](HandTable& t) {
      t.SetGameType(game);
      t.SetRunItTwice(true);
      TRakeArray percent{}, cap{};
      for (int d = 2; d <= 10; ++d) percent[d] = M("1.5");
      t.SetRakePercent(percent);
      t.SetRakeCap(cap);
    });
  }
  TMoney ERake(const std::string& player) {
    DXHold<TAccountData> a(AccountList->GetKeyObject(player));
    return a->ERake();
  }
  TMoney PRake(const std::string& player) {
    DXHold<TAccountData> a(AccountList->GetKeyObject(player));
    return a->PRake();
  }
  MoneyWorld world_;
};

// Seat 1 (ann, first to be dealt: seat 2 has the first button) holds the aces, bob the kings; the
// first board keeps the aces ahead, the second gives the kings a set.
constexpr std::string_view kHoles = "As Ks Ad Kd ";

// Both players agree, all-in before the flop (the whole second board is dealt anew) or after the
// flop (the second board shares it): two boards with Stage 1 and Stage 2 packets, the pot of 197
// split 99/98, each half won on its own board, and the second run's history lines.
TEST_F(RingTwice, BothAgreeTwoBoardsAreDealtAndThePotIsSplit) {
  struct Case {
    const char* name;
    int passiveTurns;  // 1: both check the first round through, all-in on the flop
    const char* deck;
    std::vector<std::string> flops, turns, rivers;
    std::vector<std::string> secondRun;  // history lines after "** Run It Twice **"
    const char* boards;                  // the summary's boards
    const char* bobSummary;              // his hand on each board
  };
  const std::vector<Case> cases = {
      {"before the flop", 0, "2c 7h 9d Jc 3s Kh 5c 8d 4h 6s", {"1:2c 7h 9d", "2:Kh 5c 8d"}, {"1:Jc", "2:4h"},
       {"1:3s", "2:6s"}, {"** Flop ** [Kh 5c 8d]", "** Turn ** [4h]", "** River ** [6s]"},
       "[2c 7h 9d Jc 3s][Kh 5c 8d 4h 6s]", "a Pair of Kings +J97 | Three of a Kind, Kings +86"},
      {"after the flop", 1, "2c 7h 9d Jc 3s Kh 4h", {"0:2c 7h 9d"}, {"1:Jc", "2:Kh"}, {"1:3s", "2:4h"},
       {"** Turn ** [Kh]", "** River ** [4h]"}, "[2c 7h 9d Jc 3s][2c 7h 9d Kh 4h]",
       "a Pair of Kings +J97 | Three of a Kind, Kings +97"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TMoney houseRake = HouseAccounts->RakeBalance();
    const TMoney annE = ERake("ann"), annP = PRake("ann"), bobE = ERake("bob"), bobP = PRake("bob");
    const HandSeen seen = Play({{"ann", "100", true, "Twice", RingBot::Style::AllIn, c.passiveTurns},
                                {"bob", "100", true, "Twice", RingBot::Style::AllIn, c.passiveTurns}},
                               std::string(kHoles) + c.deck);
    // The question: both asked with Once/Twice, then cleared; the dealer's lines.
    for (const char* p : {"ann", "bob"}) {
      bool asked = false;
      for (const TPacket& b : seen.OwnOf(p, "Buttons"))
        asked = asked || (PacketText(b, "Button1") == "Once" && PacketText(b, "Button3") == "Twice" &&
                          PacketText(b, "Button2").empty() && PacketText(b, "Button4").empty());
      EXPECT_TRUE(asked) << p;
      EXPECT_GE(OwnAfterQuestion(seen, p, "Clear"), 1) << p;
    }
    EXPECT_TRUE(seen.ChatHas("Waiting for run-it-twice agreement"));
    EXPECT_TRUE(seen.ChatHas("Run-it-twice accepted"));
    EXPECT_FALSE(seen.ChatHas("Run-it-twice declined"));
    const std::vector<TPacket> boxes = seen.TableOf("RunItTwice");
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().Value("Seats"), "[\"Yes\",\"Yes\"]");
    // The boards, by stage.
    EXPECT_EQ(Streets(seen, "Flop"), c.flops);
    EXPECT_EQ(Streets(seen, "Turn"), c.turns);
    EXPECT_EQ(Streets(seen, "River"), c.rivers);
    for (const TPacket& p : seen.TableOf("Flop")) EXPECT_EQ(PacketText(p, "Courchevel"), "No");
    // The rake of the whole pot, then the halves: 99 (the odd chip) on board 1, 98 on board 2.
    const std::vector<TPacket> rakes = seen.TableOf("PotRake");
    ASSERT_FALSE(rakes.empty());
    EXPECT_EQ(PacketMoney(rakes.back(), "Value"), U(197));
    EXPECT_EQ(PacketMoney(rakes.back(), "Rake"), U(3));
    EXPECT_EQ(Awards(seen), (std::vector<std::string>{"1/1 Seat1=99", "1/2 Seat2=98"}));
    EXPECT_EQ(seen.Chips.at("ann"), U(99));
    EXPECT_EQ(seen.Chips.at("bob"), U(98));
    // History: the second run's lines, both boards and both descriptions in the summary.
    EXPECT_EQ(LinesAfter(seen, "** Run It Twice **", c.secondRun.size()), c.secondRun) << seen.History;
    const std::string history = seen.History;
    EXPECT_NE(history.find("Board: " + std::string(c.boards) + ", Rabbit: [], Players: 2, Pots: 1, Total: 197, Rake: 3"),
              std::string::npos)
        << history;
    EXPECT_NE(history.find("Seat 1: ann (-1) [As Ad]"), std::string::npos) << history;
    EXPECT_NE(history.find("Seat 2: bob (-2) [Ks Kd] Showdown with " + std::string(c.bobSummary)), std::string::npos)
        << history;
    EXPECT_NE(history.find("bob wins Pot (98) with Three of a Kind\r\nRake (1) Pot (100) Players (ann: 50, bob: 50)"),
              std::string::npos)
        << history;
    // The rake of each run credited: run 1's 2 and run 2's 1, each shared equally (and, with equal
    // chips, proportionally) between the two players.
    EXPECT_EQ(HouseAccounts->RakeBalance() - houseRake, U(3));
    EXPECT_EQ(ERake("ann") - annE, M("1.5"));
    EXPECT_EQ(PRake("ann") - annP, M("1.5"));
    EXPECT_EQ(ERake("bob") - bobE, M("1.5"));
    EXPECT_EQ(PRake("bob") - bobP, M("1.5"));
  }
}

// Courchevel all-in before the flop: its first flop card is out before the betting, so the second
// board keeps it and deals the other two anew; the second run's flop line shows only those two.
TEST_F(RingTwice, CourchevelKeepsTheFirstFlopCard) {
  const HandSeen seen = Play({{"ann", "100", true, "Twice"}, {"bob", "100", true, "Twice"}},
                             "As Ks Ad Kd Qs Qd Js Jd 9s 9d 2c 7h 4d 5s 8c 3h 6d Tc Th", "Pot Limit Courchevel");
  const std::vector<TPacket> pre = seen.TableOf("PreFlop");
  ASSERT_EQ(pre.size(), 1u);
  EXPECT_EQ(CardText(static_cast<int>(PacketInt(pre[0], "Board1"))), "2c");
  EXPECT_EQ(Streets(seen, "Flop"), (std::vector<std::string>{"1:2c 7h 4d", "2:2c 3h 6d"}));
  for (const TPacket& p : seen.TableOf("Flop")) EXPECT_EQ(PacketText(p, "Courchevel"), "Yes");
  EXPECT_EQ(Streets(seen, "Turn"), (std::vector<std::string>{"1:5s", "2:Tc"}));
  EXPECT_EQ(Streets(seen, "River"), (std::vector<std::string>{"1:8c", "2:Th"}));
  EXPECT_EQ(LinesAfter(seen, "** Run It Twice **", 3),
            (std::vector<std::string>{"** Flop ** [3h 6d]", "** Turn ** [Tc]", "** River ** [Th]"}))
      << seen.History;
  EXPECT_EQ(Awards(seen), (std::vector<std::string>{"1/1 Seat1=99", "1/2 Seat1=98"})) << "the aces win both boards";
  EXPECT_EQ(seen.Chips.at("ann"), U(197));
  EXPECT_NE(seen.History.find("Board: [2c 7h 4d 5s 8c][2c 3h 6d Tc Th]"), std::string::npos) << seen.History;
}

// With the players' boxes hidden (RunTwiceIcon off) the table is told nothing of them, and the hand
// is still run twice when both agree.
TEST_F(RingTwice, HiddenBoxesAreNotSentButStillCount) {
  SysVars::RunTwiceIcon->SetsValue("No");
  const HandSeen seen = Play({{"ann", "100", true, "Twice"}, {"bob", "100", true, "Twice"}},
                             std::string(kHoles) + "2c 7h 9d Jc 3s Kh 5c 8d 4h 6s");
  SysVars::RunTwiceIcon->SetDefault();
  EXPECT_TRUE(seen.TableOf("RunItTwice").empty());
  EXPECT_EQ(Awards(seen), (std::vector<std::string>{"1/1 Seat1=99", "1/2 Seat2=98"}));
}

// No agreement: one refusal ends the question at once, silence runs out the clock, and a player
// without the box is not asked at all. One board, the whole pot on it.
TEST_F(RingTwice, WithoutAgreementOneBoardIsDealt) {
  struct Case {
    const char* name;
    bool annBox, bobBox;
    const char *annAnswer, *bobAnswer;
    bool asked;
  };
  const Case cases[] = {
      {"bob declines", true, true, "Twice", "Once", true},
      {"ann declines first", true, true, "Once", "Twice", true},
      {"nobody answers", true, true, "-", "-", true},
      {"bob has no box", true, false, "Twice", "Twice", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HandSeen seen = Play({{"ann", "100", c.annBox, c.annAnswer}, {"bob", "100", c.bobBox, c.bobAnswer}},
                               std::string(kHoles) + "2c 7h 9d Jc 3s Kh 5c 8d 4h 6s");
    EXPECT_EQ(OwnAfterQuestion(seen, "ann", "Clear") >= 0, c.asked);
    EXPECT_EQ(OwnAfterQuestion(seen, "bob", "Clear") >= 0, c.asked);
    EXPECT_EQ(seen.ChatHas("Waiting for run-it-twice agreement"), c.asked);
    EXPECT_EQ(seen.ChatHas("Run-it-twice declined"), c.asked);
    EXPECT_FALSE(seen.ChatHas("Run-it-twice accepted"));
    EXPECT_EQ(Streets(seen, "Flop"), std::vector<std::string>{"0:2c 7h 9d"});
    EXPECT_EQ(Streets(seen, "Turn"), std::vector<std::string>{"0:Jc"});
    EXPECT_EQ(Streets(seen, "River"), std::vector<std::string>{"0:3s"});
    EXPECT_EQ(Awards(seen), std::vector<std::string>{"1/1 Seat1=197"});
    EXPECT_EQ(seen.Chips.at("ann"), U(197));
    EXPECT_EQ(seen.History.find("Run It Twice"), std::string::npos);
  }
}

// Nine players all-in before the flop in Pot Limit Omaha-5 hold 45 cards: ten more for two boards
// are not left, so the dealer says so, nobody is asked and one board is dealt.
TEST(RingTwiceDeck, TooFewCardsForTwoBoardsDealsOne) {
  MoneyWorld world;
  std::vector<ScriptPlayer> players;
  for (int i = 1; i <= 9; ++i) {
    const std::string name = "p" + std::to_string(i);
    world.AddAccount(name, 1000);
    players.push_back({name, "40", true, "Twice"});
  }
  world.Start();
  const HandSeen seen = PlayScriptedHand(world, "Deck", players, {}, [](HandTable& t) {
    t.SetGameType("Pot Limit Omaha-5");
    t.SetRunItTwice(true);
  });
  const std::vector<TPacket> deal = seen.TableOf("Deal");
  ASSERT_EQ(deal.size(), 1u);
  EXPECT_EQ(PacketText(deal[0], "Seats"), "123456789") << "the watcher is told every seat dealt in";
  EXPECT_TRUE(seen.ChatHas("Not enough cards remaining to run it twice"));
  EXPECT_FALSE(seen.ChatHas("Waiting for run-it-twice agreement"));
  for (const ScriptPlayer& p : players) EXPECT_EQ(OwnAfterQuestion(seen, p.Name, "Clear"), -1) << p.Name;
  EXPECT_EQ(seen.TableOf("Flop").size(), 1u);
  EXPECT_EQ(seen.TableOf("River").size(), 1u);
  for (const std::string& award : Awards(seen)) EXPECT_EQ(award.find("/2 "), std::string::npos) << award;
  EXPECT_EQ(seen.History.find("Run It Twice"), std::string::npos);
  TMoney chips;
  for (const auto& [name, c] : seen.Chips) chips += c;
  EXPECT_EQ(chips, U(360)) << "no rake: all nine stacks are still at the table";
}

}  // namespace
