// The cash table's betting round: the buttons and amounts each limit form offers, the actions and
// their history lines, the hostile clicks, and the bets into pots with side pots and refunds. Every
// case checks that chips + bets + pots are unchanged by the round.
#include <gtest/gtest.h>

#include "support/CapturedLog.h"
#include "tables/RingBettingSupport.h"

namespace {

using Lines = std::vector<std::string>;

// Plays one round; the money must be the same afterwards and no bet left in front of anybody.
int PlayRound(BetTable& t) {
  // The sum is taken after the caller has posted its blinds, so bets already in front of the seats
  // are part of it. The round may move money between stacks, bets and pots, but a side pot or
  // refund that makes or loses a chip shows up as a difference.
  const TMoney before = t.Money();
  // The result counts the seats still holding cards, all-in seats included: the no-limit case with
  // two all-ins expects 3, the pot-limit case with one fold among three expects 2.
  const int holding = t.PlayStreet();
  EXPECT_EQ(t.Money(), before) << "chips + bets + pots";
  for (int i = 1; i <= 10; ++i) EXPECT_TRUE(t.Seat[i].Bet.IsZero()) << "seat " << i;
  return holding;
}

// Hold'em with blinds posted: button seat 1, small blind seat 2, big blind seat 3.
void Blinds(BetTable& t, int sb, int bb, int bbSeat = 3) {
  // This also sets the button, so a case with another button sets Dealer itself. The value of
  // bbSeat picks the layout: 3 puts the small blind on seat 2, another value puts it on seat 1,
  // the heads-up order where the button pays it. Seat the players first, since the blinds come out
  // of their stacks.
  t.Dealer = 1;
  t.BBPos = bbSeat;
  if (bbSeat == 3) t.Post(2, sb);
  else t.Post(1, sb);
  t.Post(bbSeat, bb);
}

// The step before the flop is the small bet of 10, so the bet goes from the blind of 10 to 20
// (p4), 30 (p1) and 40 (p2). The posted big blind is not counted as a raise, which makes these
// raises one to three. The other three then pay up to 40 and the pot is 4 x 40 = 160.
TEST(RingBetting, LimitOffersFixedRaisesUpToTheCap) {
  BetWorld w;
  BetTable t("Limit Hold'em");
  t.SetSmallBet(U(10));
  t.SetBigBet(U(20));
  for (int i = 1; i <= 4; ++i) t.SitIn(i, "p" + std::to_string(i), 1000);
  Blinds(t, 5, 10);
  Scripted s(t);
  s.Add("p1", {"Raise 30", "Call"});
  s.Add("p2", {"Raise 999"});  // more than the fixed step: the step
  s.Add("p3", {"Call"});
  s.Add("p4", {"Raise 20", "Call"});
  EXPECT_EQ(PlayRound(t), 4);
  // Call is what the seat still has to add, while MinRaise and MaxRaise are the total its bet
  // would reach. p2 has 5 in front against a bet of 30, so he sees Call=25 and a raise to 40. The
  // two raise amounts are equal because a limit raise leaves no choice of size.
  EXPECT_EQ(s.TurnLines(), (Lines{
                               "p4: Fold|Call|Raise| Call=10 MinRaise=20 MaxRaise=20 IncRaise=0 BB=0 Bet=0 Pot=0",
                               "p1: Fold|Call|Raise| Call=20 MinRaise=30 MaxRaise=30 IncRaise=0 BB=0 Bet=0 Pot=0",
                               "p2: Fold|Call|Raise| Call=25 MinRaise=40 MaxRaise=40 IncRaise=0 BB=0 Bet=0 Pot=0",
                               // three raises and four seats with bets: no more raising
                               "p3: Fold|Call|| Call=30 MinRaise=0 MaxRaise=0 IncRaise=0 BB=0 Bet=0 Pot=0",
                               "p4: Fold|Call|| Call=20 MinRaise=0 MaxRaise=0 IncRaise=0 BB=0 Bet=0 Pot=0",
                               "p1: Fold|Call|| Call=10 MinRaise=0 MaxRaise=0 IncRaise=0 BB=0 Bet=0 Pot=0",
                           }));
  // A raise line gives the total reached, a call line the chips added: p3 calls 30 on top of his
  // blind of 10 and so also stands at 40.
  EXPECT_EQ(t.History(), (Lines{"p4 raises to 20", "p1 raises to 30", "p2 raises to 40", "p3 calls 30",
                                "p4 calls 20", "p1 calls 10"}));
  EXPECT_EQ(t.Pot[1][1], U(160));
  EXPECT_EQ(t.NPot, 1);
  EXPECT_EQ(t.NRaises, 3);
}

// With two players the raises are a to 20, b to 30 and a to 40, which is three. With the strict
// setting b is then offered a call at most and the pot is 2 x 40 = 80. Without it b raises to 50,
// a calls, and the pot is 2 x 50 = 100.
TEST(RingBetting, HeadsUpLimitRaisingGoesOnUnlessStrictLimitCap) {
  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "StrictLimitCap" : "no StrictLimitCap");
    BetWorld w;
    // The setting is a shared system variable and not part of the table, so both passes write it
    // explicitly instead of relying on what an earlier pass or test left there.
    SysVars::StrictLimitCap->SetsValue(strict ? "Yes" : "No");
    BetTable t("Limit Hold'em");
    t.SetSmallBet(U(10));
    t.SetBigBet(U(20));
    t.SitIn(1, "a", 1000);
    t.SitIn(2, "b", 1000);
    Blinds(t, 5, 10, 2);  // heads-up: the button posts the small blind and acts first
    Scripted s(t);
    s.Add("a", {"Raise 20", "Raise 40", "Call"});
    // The second click has to follow the setting: b is not offered a raise at his second turn
    // under the strict cap, so the script calls there instead of raising to 50.
    s.Add("b", {"Raise 30", strict ? "Call" : "Raise 50"});
    PlayRound(t);
    const Lines turns = s.TurnLines();
    // Indexing past the end of the vector would be undefined, so the test stops here if the round
    // was shorter than the four turns both settings must produce.
    ASSERT_GE(turns.size(), 4u);
    if (strict) {
      EXPECT_EQ(turns[3], "b: Fold|Call|| Call=10 MinRaise=0 MaxRaise=0 IncRaise=0 BB=0 Bet=0 Pot=0");
      EXPECT_EQ(t.Pot[1][1], U(80));
    } else {
      EXPECT_EQ(turns[3], "b: Fold|Call|Raise| Call=10 MinRaise=50 MaxRaise=50 IncRaise=0 BB=0 Bet=0 Pot=0");
      // Past three the count no longer equals three: raising stays open.
      ASSERT_EQ(turns.size(), 5u);
      EXPECT_EQ(turns[4], "a: Fold|Call|Raise| Call=10 MinRaise=60 MaxRaise=60 IncRaise=0 BB=0 Bet=0 Pot=0");
      EXPECT_EQ(t.Pot[1][1], U(100));
    }
  }
}

// The highest raise is the current bet plus the pot as it would be after the call. For p1 that is
// 2 + (3 + 2) = 7, for p2 7 + (10 + 6) = 23 and for p3 7 + (10 + 5) = 22. The click of 100 is
// therefore cut to 7.
TEST(RingBetting, PotLimitRaisesToThePotAfterTheCall) {
  BetWorld w;
  BetTable t("Pot Limit Hold'em");
  t.SetSmallBlind(U(1));
  t.SetBigBlind(U(2));
  for (int i = 1; i <= 3; ++i) t.SitIn(i, "p" + std::to_string(i), 100);
  Blinds(t, 1, 2);
  Scripted s(t);
  s.Add("p1", {"Raise 100"});  // above the pot: the pot
  s.Add("p2", {"Fold"});
  s.Add("p3", {"Call"});
  EXPECT_EQ(PlayRound(t), 2);
  // MinRaise adds the last raise to the current bet: p1 went from 2 to 7, a raise of 5, so the
  // next must reach 12. IncRaise stays at the big blind. The Pot shown to p3 is still 10 after p2
  // folds, because the folded small blind of 1 remains counted.
  EXPECT_EQ(s.TurnLines(), (Lines{
                               "p1: Fold|Call|Raise| Call=2 MinRaise=4 MaxRaise=7 IncRaise=2 BB=2 Bet=0 Pot=3",
                               "p2: Fold|Call|Raise| Call=6 MinRaise=12 MaxRaise=23 IncRaise=2 BB=2 Bet=1 Pot=10",
                               "p3: Fold|Call|Raise| Call=5 MinRaise=12 MaxRaise=22 IncRaise=2 BB=2 Bet=2 Pot=10",
                           }));
  EXPECT_EQ(t.History(), (Lines{"p1 raises to 7", "p2 folds", "p3 calls 5"}));
  EXPECT_EQ(t.Pot[1][1], U(15));
  // A zero in the first card is how a folded seat is told from one still in the hand. Other cases
  // use the same mark when they fill Cards with 0 to set up a fold.
  EXPECT_EQ(t.Seat[2].Cards[0], 0);
  EXPECT_EQ(t.Seat[2].Summary.Action[0], "Folded on ");  // the flow names the street in HandEnds
}

// The bets end at 50, 50 and 30. Everybody matches the first 30, so pot 1 is 3 x 30 = 90, and the
// remaining 20 from p1 and p2 make pot 2 of 40. p1 keeps 50 chips but is offered no raise at his
// last turn.
TEST(RingBetting, NoLimitAllInsMakeSidePotsAndCapTheRaise) {
  BetWorld w;
  BetTable t("No Limit Hold'em");
  t.SetSmallBlind(U(1));
  t.SetBigBlind(U(2));
  t.SitIn(1, "p1", 100);
  t.SitIn(2, "p2", 50);
  t.SitIn(3, "p3", 30);
  Blinds(t, 1, 2);
  Scripted s(t);
  s.Add("p1", {"Raise 10", "Call"});
  s.Add("p2", {"Raise 50"});
  s.Add("p3", {"Call"});
  EXPECT_EQ(PlayRound(t), 3);
  // p2 may raise from 18, which is the bet of 10 plus the last raise of 8, up to 50, his posted 1
  // plus the 49 behind it. The maximum is thus measured as a total bet and not as the chips left.
  EXPECT_EQ(s.TurnLines(), (Lines{
                               "p1: Fold|Call|Raise| Call=2 MinRaise=4 MaxRaise=100 IncRaise=2 BB=2 Bet=0 Pot=3",
                               "p2: Fold|Call|Raise| Call=9 MinRaise=18 MaxRaise=50 IncRaise=2 BB=2 Bet=1 Pot=13",
                               // less than a call and a full raise: only the call of what he has
                               "p3: Fold|Call|| Call=28 MinRaise=0 MaxRaise=0 IncRaise=2 BB=2 Bet=2 Pot=62",
                               // everybody else all-in: nothing left to raise against
                               "p1: Fold|Call|| Call=40 MinRaise=0 MaxRaise=0 IncRaise=2 BB=2 Bet=10 Pot=90",
                           }));
  EXPECT_EQ(t.History(), (Lines{"p1 raises to 10", "p2 raises to 50 (All-in)", "p3 calls 28 (All-in)",
                                "p1 calls 40"}));
  EXPECT_EQ(t.NPot, 2);
  EXPECT_EQ(t.Pot[1][1], U(90));
  EXPECT_EQ(t.Pot[1][2], U(40));
  // Pots holds the number of the highest pot the seat has a share in. p3 stops at pot 1 because
  // his 30 chips paid for nothing above that level.
  EXPECT_EQ(t.Seat[3].Pots, 1);
  EXPECT_EQ(t.Seat[1].Pots, 2);
  EXPECT_EQ(t.Seat[2].Pots, 2);
  // PotChips keeps each seat's own part of a pot, so p1's parts must add up to his whole bet: 30
  // in pot 1 and 20 in pot 2.
  EXPECT_EQ(t.Seat[1].PotChips[1][1] + t.Seat[1].PotChips[1][2], U(50));
  // Only p1 still has chips and everyone has matched as far as he can, so later streets have no
  // betting. Both tests are read after the bets went into the pots.
  EXPECT_TRUE(t.BettingClosed());
  EXPECT_TRUE(t.OneWithChips());
  EXPECT_TRUE(t.Seat[1].Show && t.Seat[3].Show) << "nobody can bet: every hand is shown";
}

// The cap of 20 limits what a seat may put in, whatever its stack: the click of 500 becomes 20 and
// the next two seats are offered just a call although each has far more behind. The pot is 3 x 20
// = 60 and each stack keeps 80.
TEST(RingBetting, CapLimitStopsAtTheCapAndTreatsItAsAllIn) {
  BetWorld w;
  BetTable t("Cap Limit Hold'em");
  t.SetSmallBlind(U(1));
  t.SetBigBlind(U(2));
  t.SetCapLimit(U(20));
  t.UpdateHandGame();
  for (int i = 1; i <= 3; ++i) t.SitIn(i, "p" + std::to_string(i), 100);
  Blinds(t, 1, 2);
  Scripted s(t);
  s.Add("p1", {"Raise 500"});
  s.Add("p2", {"Call"});
  s.Add("p3", {"Call"});
  PlayRound(t);
  EXPECT_EQ(s.TurnLines(), (Lines{
                               "p1: Fold|Call|Raise| Call=2 MinRaise=4 MaxRaise=20 IncRaise=2 BB=2 Bet=0 Pot=3",
                               "p2: Fold|Call|| Call=19 MinRaise=0 MaxRaise=0 IncRaise=2 BB=2 Bet=1 Pot=23",
                               "p3: Fold|Call|| Call=18 MinRaise=0 MaxRaise=0 IncRaise=2 BB=2 Bet=2 Pot=42",
                           }));
  EXPECT_EQ(t.Pot[1][1], U(60));
  EXPECT_FALSE(t.BettingClosed()) << "never in a cap game";
  // The next round: everybody is at the cap, so nobody acts.
  t.PreFlop = t.PreTurn = false;
  // The street is moved on by hand, since the test calls the betting round directly. The pots,
  // stacks and per-seat amounts of the first round stay in place, and the second round must still
  // see the cap as used up.
  t.Street = 4;
  // The recorder keeps adding to one list across rounds, so the size is remembered and compared
  // instead of expecting an empty list. The return value of 3 shows that the seats were passed
  // while still holding cards.
  const size_t turns = s.turns.size();
  EXPECT_EQ(PlayRound(t), 3);
  EXPECT_EQ(s.turns.size(), turns);
  EXPECT_EQ(t.Pot[1][1], U(60));
}

// Stud: 3c 3d / 4h up for p1, 2s up (the lowest) for p2, Ks up for p3.
void StudHands(BetTable& t, int64_t chips2 = 100) {
  // The third card in each string is the one face up, the first two are down. The down pairs of
  // threes, fives and sixes must not decide who brings it in: seat 2 does so for its deuce.
  t.SitIn(1, "p1", 100, "3c 3d 4h");
  t.SitIn(2, "p2", chips2, "5c 5d 2s");
  t.SitIn(3, "p3", 100, "6c 6d Ks");
}

// The bring-in seat has posted nothing beforehand, so it is offered the forced 2 or a full bet of
// 5. p3 completes to 5, not 2 + 5 = 7, and the next raise is a full step on top, 10. p2 then faces
// 5 - 2 = 3 and folds, which leaves 5 + 5 + 2 = 12 in the pot.
TEST(RingBetting, StudBringInAndCompletion) {
  BetWorld w;
  BetTable t("Limit Stud");
  t.SetSmallBet(U(5));
  t.SetBigBet(U(10));
  t.SetBringIn(U(2));
  StudHands(t);
  Scripted s(t);
  s.Add("p2", {"Bring", "Fold"});
  s.Add("p3", {"Raise 5"});
  s.Add("p1", {"Call"});
  EXPECT_EQ(PlayRound(t), 2);
  EXPECT_EQ(t.BringInPos, 2);
  EXPECT_EQ(s.TurnLines(), (Lines{
                               "p2: Bring||Bet| BringIn=2 Call=0 MinRaise=5 MaxRaise=5 IncRaise=0 BB=0 Bet=0 Pot=0",
                               "p3: Fold|Call|Raise| Call=2 MinRaise=5 MaxRaise=5 IncRaise=0 BB=0 Bet=0 Pot=0",
                               "p1: Fold|Call|Raise| Call=5 MinRaise=10 MaxRaise=10 IncRaise=0 BB=0 Bet=0 Pot=0",
                               "p2: Fold|Call|Raise| Call=3 MinRaise=10 MaxRaise=10 IncRaise=0 BB=0 Bet=0 Pot=0",
                           }));
  EXPECT_EQ(t.History(), (Lines{"p2 brings in for 2", "p3 raises to 5", "p1 calls 5", "p2 folds"}));
  EXPECT_EQ(t.Pot[1][1], U(12));
}

// The buttons keep their usual form for a stack of 1 under a bring-in of 2. The click then takes
// what there is, and the history line carries the all-in mark with the amount really paid.
TEST(RingBetting, StudBringInWithFewerChipsIsAllIn) {
  BetWorld w;
  BetTable t("Limit Stud");
  t.SetSmallBet(U(5));
  t.SetBigBet(U(10));
  t.SetBringIn(U(2));
  StudHands(t, 1);
  Scripted s(t);
  s.Add("p2", {"Bring"});
  s.Add("p3", {"Call"});
  s.Add("p1", {"Call"});
  PlayRound(t);
  // Both the recorded turn and the first history line are read by index below, so an empty round
  // must stop the test here.
  ASSERT_FALSE(s.turns.empty());
  EXPECT_EQ(ButtonsLine(s.turns[0].packet).substr(0, 20), "Bring||Bet| BringIn=");
  EXPECT_EQ(t.History()[0], "p2 brings in for 1 (All-in)");
  EXPECT_TRUE(t.Seat[2].Chips.IsZero());
}

// The best hand showing acts first on this street, and its pair opens a choice between bets of 5
// and 10, hence the second Bet button. After the bet of 10 the step is 10: the click of 12 is
// lifted to 20, the others add 10 each, and the pot is 3 x 20 = 60.
TEST(RingBetting, StudFourthStreetOpenPairAllowsTheBigBet) {
  BetWorld w;
  BetTable t("Limit Stud");
  t.SetSmallBet(U(5));
  t.SetBigBet(U(10));
  t.SetBringIn(U(2));
  t.SitIn(1, "p1", 100, "2c 2d 9h 9s");  // the open pair shows best
  t.SitIn(2, "p2", 100, "5c 5d 2s 7h");
  t.SitIn(3, "p3", 100, "6c 6d Ks 3h");
  t.Street = 4;
  t.PreFlop = false;
  // PreTurn still being true keeps the street on the small bet of 5. Without that the minimum
  // would not show the 5 to 10 choice that this case is about.
  t.PreTurn = true;
  Scripted s(t);
  s.Add("p1", {"Bet 10", "Call"});
  s.Add("p2", {"Call", "Call"});
  s.Add("p3", {"Raise 12"});  // a raise below the minimum: the minimum
  PlayRound(t);
  const Lines turns = s.TurnLines();
  ASSERT_GE(turns.size(), 3u);
  EXPECT_EQ(turns[0], "p1: Fold|Check|Bet|Bet Call=0 MinRaise=5 MaxRaise=10 IncRaise=5 BB=0 Bet=0 Pot=0");
  // Once the big bet is bet, every later bet of the round is a big bet.
  EXPECT_EQ(turns[1], "p2: Fold|Call|Raise| Call=10 MinRaise=20 MaxRaise=20 IncRaise=0 BB=0 Bet=0 Pot=0");
  EXPECT_EQ(t.History(), (Lines{"p1 bets 10", "p2 calls 10", "p3 raises to 20", "p1 calls 10", "p2 calls 10"}));
  EXPECT_EQ(t.Pot[1][1], U(60));
}

// p3 lifts the bet from 10 to 14, which is 4 more and not a full raise of 10. p1 and p2 have
// already answered the 10 and must only add 4. p4 has not, and his smallest raise is counted from
// 14 by the last full step: 14 + 10 = 24. All four end at 14, so the pot is 56.
TEST(RingBetting, AShortAllInRaiseDoesNotReopenTheBetting) {
  BetWorld w;
  BetTable t("No Limit Hold'em");
  t.SetSmallBlind(U(1));
  t.SetBigBlind(U(2));
  t.SitIn(1, "p1", 100);
  t.SitIn(2, "p2", 100);
  t.SitIn(3, "p3", 14);
  t.SitIn(4, "p4", 100);
  t.Dealer = 4;
  t.PreFlop = false;
  t.Street = 4;
  Scripted s(t);
  // The second click answers the extra 4 when the turn comes round again. p4 closes the first lap
  // and needs one click.
  s.Add("p1", {"Bet 10", "Call"});
  s.Add("p2", {"Call", "Call"});
  s.Add("p3", {"Raise 14"});  // all-in, 4 more: less than the 10 of the last full raise
  s.Add("p4", {"Call"});
  PlayRound(t);
  const Lines turns = s.TurnLines();
  ASSERT_EQ(turns.size(), 6u) << testing::PrintToString(turns);
  // p4 has not acted yet: he may raise, by at least the last full raise.
  EXPECT_EQ(turns[3], "p4: Fold|Call|Raise| Call=14 MinRaise=24 MaxRaise=100 IncRaise=2 BB=2 Bet=0 Pot=34");
  // p1 and p2 acted on the full bet: call or fold only.
  EXPECT_EQ(turns[4], "p1: Fold|Call|| Call=4 MinRaise=0 MaxRaise=0 IncRaise=2 BB=2 Bet=10 Pot=48");
  EXPECT_EQ(turns[5], "p2: Fold|Call|| Call=4 MinRaise=0 MaxRaise=0 IncRaise=2 BB=2 Bet=10 Pot=52");
  EXPECT_EQ(t.Pot[1][1], U(56));
}

TEST(RingBetting, ALimitAllInReopensTheBettingOnlyWithHalfTheBetOfTheStreet) {
  // 5/10 Limit Hold'em with blinds of 2 and 5: p1 checks, p2 bets all he has, p3 calls, and p1 may
  // raise only when that all-in was at least half the bet of the street (5 on the flop, 10 on the
  // turn and river).
  struct Case {
    const char* street;
    bool preTurn;
    int64_t allIn;
    bool reopens;
  };
  // Half of the turn and river bet of 10 is 5, so 3 and 4 do not reopen while 5 and 6 do. Half of
  // the flop bet of 5 is 2.5, which puts the border between 2 and 3.
  const Case cases[] = {
      {"turn", false, 3, false}, {"turn", false, 4, false}, {"river", false, 4, false},
      {"turn", false, 5, true},  {"turn", false, 6, true},  {"flop", true, 2, false},
      {"flop", true, 3, true},
  };
  for (const Case& c : cases) {
    BetWorld w;
    BetTable t("Limit Hold'em");
    t.SetSmallBlind(U(2));
    t.SetBigBlind(U(5));
    t.SetSmallBet(U(5));
    t.SetBigBet(U(10));
    t.SitIn(1, "p1", 100);
    t.SitIn(2, "p2", c.allIn);
    t.SitIn(3, "p3", 100);
    t.Dealer = 3;
    t.PreFlop = false;
    t.PreTurn = c.preTurn;
    t.Street = c.preTurn ? 4 : 5;
    // This must follow the same choice as PreTurn above, because the expected raise amount is
    // built from it. The street name in the case is a label for the messages.
    const int64_t bet = c.preTurn ? 5 : 10;
    Scripted s(t);
    // p1 calls at the end even where he could raise, so every case has the same four turns: check,
    // bet, call and p1's answer. The offered buttons are then the only thing that differs.
    s.Add("p1", {"Check", "Call"});
    s.Add("p2", {"Bet " + std::to_string(c.allIn)});
    s.Add("p3", {"Call"});
    PlayRound(t);
    const Lines turns = s.TurnLines();
    const std::string where = std::string(c.street) + ", all-in " + std::to_string(c.allIn);
    ASSERT_EQ(turns.size(), 4u) << where << ": " << testing::PrintToString(turns);
    // A reopened raise adds a whole bet to the short all-in instead of completing it: an all-in of
    // 5 on the turn allows a raise to 15, one of 3 on the flop a raise to 8.
    const std::string to = std::to_string(c.allIn + bet);
    const std::string expected = "p1: Fold|Call|" + std::string(c.reopens ? "Raise" : "") + "| Call=" +
                                 std::to_string(c.allIn) +
                                 (c.reopens ? " MinRaise=" + to + " MaxRaise=" + to : " MinRaise=0 MaxRaise=0") +
                                 " IncRaise=0 BB=0 Bet=0 Pot=0";
    EXPECT_EQ(turns[3], expected) << where;
  }
}

// The straddle of 4 is the bet to match, yet the raise step stays the big blind, so the first
// raise goes to 4 + 2 = 6. Action starts at seat 1, after the straddler, and ends with him: he may
// check or raise although he is already level. The pot is 4 + 1 + 4 + 4 = 13.
TEST(RingBetting, AStraddleOpensAtTwiceTheBigBlindAndActsLast) {
  BetWorld w;
  BetTable t("No Limit Hold'em");
  t.SetSmallBlind(U(1));
  t.SetBigBlind(U(2));
  for (int i = 1; i <= 4; ++i) t.SitIn(i, "p" + std::to_string(i), 100);
  Blinds(t, 1, 2);
  t.Post(4, 4);
  t.StraddlePos = 4;
  Scripted s(t);
  s.Add("p1", {"Call"});
  s.Add("p2", {"Fold"});
  s.Add("p3", {"Call"});
  s.Add("p4", {"Check"});
  PlayRound(t);
  const Lines turns = s.TurnLines();
  ASSERT_EQ(turns.size(), 4u);
  EXPECT_EQ(turns[0], "p1: Fold|Call|Raise| Call=4 MinRaise=6 MaxRaise=100 IncRaise=2 BB=2 Bet=0 Pot=7");
  EXPECT_EQ(turns[3], "p4: Fold|Check|Raise| Call=0 MinRaise=6 MaxRaise=100 IncRaise=2 BB=2 Bet=4 Pot=13");
  EXPECT_EQ(t.Pot[1][1], U(13));
}

// The walk round the table passes empty seats, folded seats and seats already all-in: the round
// ends as soon as the last seat that was owed a turn is passed, nobody acting twice without a bet
// to answer. Six seats, the button on seat 1; a seat's chips of 0 with a bet is all-in.
TEST(RingBetting, TheRoundEndsWhenTheWalkPassesTheLastSeatOwedATurn) {
  struct SeatSetUp {
    int seat;
    // The chips are those left behind the bet. The setup seats the player with the sum of both and
    // then posts the bet, so {3, 0, 2} becomes a big blind of 2 with nothing left.
    int64_t chips, bet;
  };
  struct Case {
    const char* name;
    bool preFlop;
    std::vector<SeatSetUp> seats;  // the others stay empty
    std::vector<int> folded;       // seated, cards gone
    std::vector<std::pair<int, std::string>> clicks;
    Lines turns;  // who was asked, in order
    int holding;
  };
  // In the last case p6's raise to 30 gives p1 his first turn and p3 a second one, and the round
  // stops before p6 because nobody raised him. In the first case p2's call completes the lap, as
  // the all-in seat 3 cannot act on its blind.
  const std::vector<Case> cases = {
      {"the big blind all-in: passing him ends the round",
       true,
       {{1, 100, 0}, {2, 99, 1}, {3, 0, 2}, {5, 100, 0}},
       {4, 6},
       {{5, "Call"}, {1, "Call"}, {2, "Call"}},
       {"p5", "p1", "p2"},
       4},
      {"an all-in seat between the checks after the flop",
       false,
       {{1, 100, 0}, {2, 100, 0}, {4, 0, 0}, {6, 100, 0}},
       {3, 5},
       {{2, "Check"}, {6, "Check"}, {1, "Check"}},
       {"p2", "p6", "p1"},
       4},
      {"a bet answered with folded seats after the last caller",
       false,
       {{1, 100, 0}, {2, 100, 0}, {3, 100, 0}},
       {4, 5, 6},
       {{2, "Bet 10"}, {3, "Call"}, {1, "Call"}},
       {"p2", "p3", "p1"},
       3},
      {"a raise reopens the round for the seats before it, past the folded ones",
       false,
       {{1, 100, 0}, {3, 100, 0}, {6, 100, 0}},
       {2, 4, 5},
       {{3, "Bet 10"}, {6, "Raise 30"}, {1, "Call"}, {3, "Call"}},
       {"p3", "p6", "p1", "p3"},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BetWorld w;
    BetTable t("No Limit Hold'em");
    t.SetSmallBlind(U(1));
    t.SetBigBlind(U(2));
    for (const SeatSetUp& seat : c.seats) {
      t.SitIn(seat.seat, "p" + std::to_string(seat.seat), seat.chips + seat.bet);
      t.Post(seat.seat, seat.bet);
    }
    for (int seat : c.folded) {
      // Folded seats get a normal stack on purpose: it is the missing cards, not missing chips,
      // that must make the walk pass them.
      t.SitIn(seat, "p" + std::to_string(seat), 100);
      t.Seat[seat].Cards.fill(0);
    }
    t.Dealer = 1;
    t.BBPos = c.preFlop ? 3 : 0;
    t.PreFlop = t.PreTurn = c.preFlop;
    Scripted s(t);
    std::map<std::string, std::vector<std::string>> scripts;
    // The clicks are listed in table order across players, while the recorder wants one list per
    // player. Grouping them keeps each player's own order, as for p3's bet and later call.
    for (const auto& [seat, click] : c.clicks) scripts["p" + std::to_string(seat)].push_back(click);
    // The map lookup creates an empty list for a seat without clicks, so the all-in seats are
    // registered too and would show in the asked list if the round wrongly stopped at them.
    for (const SeatSetUp& seat : c.seats) s.Add("p" + std::to_string(seat.seat), scripts["p" + std::to_string(seat.seat)]);
    EXPECT_EQ(PlayRound(t), c.holding);
    Lines asked;
    for (const Scripted::Seen& seen : s.turns) asked.push_back(seen.player);
    EXPECT_EQ(asked, c.turns) << ::testing::PrintToString(t.History());
  }
}

// In this game the ante of 3 stands in for the big blind: it is the amount to call, the raise step
// and the BB value. The first raise is therefore 3 + 3 = 6. The antes themselves are not posted
// here, so the pot is just the two bets of 9.
TEST(RingBetting, SixPlusOpensAtTheButtonBlind) {
  BetWorld w;
  BetTable t("No Limit 6+Hold'em");
  t.SetAnte(U(3));
  t.UpdateHandGame();
  for (int i = 1; i <= 3; ++i) t.SitIn(i, "p" + std::to_string(i), 100);
  t.Dealer = 1;
  t.Post(1, 3);
  Scripted s(t);
  s.Add("p2", {"Raise 9"});
  s.Add("p3", {"Fold"});
  s.Add("p1", {"Call"});
  PlayRound(t);
  const Lines turns = s.TurnLines();
  ASSERT_EQ(turns.size(), 3u);
  EXPECT_EQ(turns[0], "p2: Fold|Call|Raise| Call=3 MinRaise=6 MaxRaise=100 IncRaise=3 BB=3 Bet=0 Pot=3");
  EXPECT_EQ(t.History(), (Lines{"p2 raises to 9", "p3 folds", "p1 calls 6"}));
  EXPECT_EQ(t.Pot[1][1], U(18));
}

TEST(RingBetting, FoldAndShowOnlyWhenNobodyElseCanAct) {
  for (const bool othersLeft : {false, true}) {
    SCOPED_TRACE(othersLeft ? "a third player still to act" : "heads-up");
    BetWorld w;
    BetTable t("No Limit Hold'em");
    t.SetSmallBlind(U(1));
    t.SetBigBlind(U(2));
    t.SitIn(1, "p1", 100);
    t.SitIn(2, "p2", 100, "2h Ks");
    if (othersLeft) t.SitIn(3, "p3", 100);
    // The button goes to the last occupied seat, so that p1 opens the betting in both passes.
    t.Dealer = othersLeft ? 3 : 2;
    t.PreFlop = t.PreTurn = false;
    t.Street = 4;
    Scripted s(t);
    s.Add("p1", {"Bet 5"});
    // The extra text of the click picks the cards to show, here the first but not the second. With
    // p3 still to act the request is dropped and the click counts as a plain fold, so that no
    // later decision is influenced by the card.
    s.Add("p2", {Click("p2", "Fold", "ud")});
    s.Add("p3", {"Fold"});
    PlayRound(t);
    if (othersLeft) {
      EXPECT_EQ(t.History(), (Lines{"p1 bets 5", "p2 folds", "p3 folds", "p1 refunded 5"}));
      EXPECT_EQ(t.Seat[2].Summary.ShowCards, "");
    } else {
      EXPECT_EQ(t.History(), (Lines{"p1 bets 5", "p2 folds and shows [2h ??]", "p1 refunded 5"}));
      EXPECT_EQ(t.Seat[2].Summary.ShowCards, "[2h ??]");
    }
    // The shown card is carried by the Summary text alone. The seat's Show flag stays off and its
    // cards are cleared as for a normal fold.
    EXPECT_FALSE(t.Seat[2].Show);
    EXPECT_EQ(t.Seat[2].Cards[0], 0);
  }
}

TEST(RingBetting, TheSitOutAnswers) {
  BetWorld w;
  BetTable t("No Limit Hold'em");
  t.SetSmallBlind(U(1));
  t.SetBigBlind(U(2));
  t.SitIn(1, "p1", 100);
  t.SitIn(2, "p2", 1);
  Scripted s(t);
  s.Add("p1");
  s.Add("p2");
  // The search runs backwards to find the newest Buttons packet. If there is none, the empty
  // string makes the comparison fail.
  auto lastButtons = [&]() {
    for (auto it = s.all.rbegin(); it != s.all.rend(); ++it)
      if (PacketText(it->packet, "Command") == "Buttons") return ButtonsLine(it->packet);
    return std::string();
  };
  // A seat holding cards keeps playing whatever it clicks.
  t.ProcessButtonClick("p1", "Wait", "0");
  t.ProcessButtonClick("p1", "Ready", "0");
  EXPECT_EQ(t.Seat[1].Status, ssPlaying);
  EXPECT_FALSE(t.Seat[1].WaitForBigBlind);
  // Sitting out, out of the hand.
  t.Seat[1].Cards.fill(0);
  t.Seat[1].Status = ssSitOut;
  t.Seat[1].Action = paSit;
  t.ProcessButtonClick("p1", "Wait", "0");
  EXPECT_EQ(t.Seat[1].Status, ssSkip);
  EXPECT_EQ(t.Seat[1].Action, paWait);
  EXPECT_TRUE(t.Seat[1].WaitForBigBlind);
  EXPECT_EQ(lastButtons().substr(0, 8), "|Ready||");
  // The flag is switched on first so the next check proves that Ready clears it, along with the
  // wait for the big blind.
  t.Seat[1].SitoutNextHand = true;
  t.ProcessButtonClick("p1", "Ready", "0");
  EXPECT_FALSE(t.Seat[1].WaitForBigBlind);
  EXPECT_FALSE(t.Seat[1].SitoutNextHand);
  EXPECT_EQ(t.Seat[1].Action, paNone);
  // Too few chips to be dealt in: the sit-out buttons again, nothing changes.
  t.Seat[2].Cards.fill(0);
  t.Seat[2].Status = ssSitOut;
  t.Seat[2].Action = paSit;
  t.Seat[2].SitoutNextHand = true;
  // Dropping the earlier packets matters here: p1's old answer has the same buttons and would
  // satisfy the check even if p2 were sent nothing.
  s.all.clear();
  t.ProcessButtonClick("p2", "Ready", "0");
  EXPECT_EQ(t.Seat[2].Action, paSit);
  EXPECT_TRUE(t.Seat[2].SitoutNextHand);
  EXPECT_EQ(lastButtons().substr(0, 8), "|Ready||");
  t.Seat[2].BustWait = true;
  t.ProcessButtonClick("p2", "Add Chips", "0");
  EXPECT_FALSE(t.Seat[2].BustWait);
}

// --- Hostile clicks

TEST(RingBetting, BadClicksAreIgnoredOrClampedNeverAFold) {
  BetWorld w;
  BetTable t("No Limit Hold'em");
  t.SetSmallBlind(U(1));
  t.SetBigBlind(U(2));
  for (int i = 1; i <= 3; ++i) t.SitIn(i, "p" + std::to_string(i), 100);
  Blinds(t, 1, 2);
  // The log capture has to exist before the clicks are played, because the repeated Button key is
  // reported while the round is running.
  CapturedLog log;
  Scripted s(t);
  // The clicks are joined with semicolons so that they all reach the same turn. The last one is
  // valid, and the single history line of a raise to 4 proves that the ones before it neither
  // acted nor ended the turn.
  const std::string junk = Click("p1", "Raise", "1,000") + ";" + Click("p1", "Raise", "-5") + ";" +
                           Click("p1", "Bet", "abc") + ";" + Click("p1", "Raise", "99999999999999999999999") + ";" +
                           Click("p1", "Raise", "") + ";" + Click("p1", "Bring") + ";" + Click("p1", "Time") + ";" +
                           Click("p1", "Nonsense", "5") + ";" + Click("nobody", "Fold") + ";" +
                           Click("p2", "Fold") + ";" +  // out of turn: cleared when p2's turn begins
                           "Command=ButtonClick|Player=p1|Button=Fold|Button=Raise" + ";" +  // a repeated key
                           Click("p1", "Raise", "3");  // below the minimum: the minimum
  s.Add("p1", {junk});
  // A second click of p1 after his turn stays on his seat unused.
  s.Add("p2", {Click("p1", "Raise", "50") + ";Call"});
  // p3 has 2 in front against a bet of 4, so this Check cannot stand as one. It is taken as a call
  // of 2, as the history shows.
  s.Add("p3", {"Check"});
  EXPECT_EQ(PlayRound(t), 3);
  EXPECT_EQ(t.History(), (Lines{"p1 raises to 4", "p2 calls 3", "p3 calls 2"}));
  EXPECT_TRUE(log.HasError("the key Button twice"));
  EXPECT_EQ(t.Pot[1][1], U(12));
  EXPECT_EQ(t.Seat[1].Status, ssPlaying);
}

TEST(RingBetting, ABetWhenRaisingIsNotOfferedIsIgnored) {
  BetWorld w;
  BetTable t("No Limit Hold'em");
  t.SetSmallBlind(U(1));
  t.SetBigBlind(U(2));
  t.SitIn(1, "p1", 100);
  t.SitIn(2, "p2", 5);
  t.Seat[2].TimeBank = 10;  // the warning sends the buttons again: the second answer
  t.Dealer = 2;
  t.PreFlop = false;
  t.Street = 4;
  Scripted s(t);
  s.Add("p1", {"Bet 5"});
  // Raising is not offered (he can only call all-in): the clicks are no fold, the turn goes on.
  s.Add("p2", {"Raise 50;Bet 20", "Call"});
  PlayRound(t);
  // The three turns are one for p1 and two for p2, whose refused clicks left his turn open until
  // the buttons came again.
  EXPECT_EQ(s.turns.size(), 3u);
  EXPECT_EQ(t.History(), (Lines{"p1 bets 5", "p2 calls 5 (All-in)"}));
  EXPECT_EQ(t.Pot[1][1], U(10));
}

// Amounts are cut down to whole chips of 0.25, so 7.37 becomes 7.25. The raise of a billion is
// held to the stack of 300. p1 can add 92.75 to reach 100, which leaves 200 of p2's bet unmatched
// and returned, and a pot of 200.
TEST(RingBetting, HugeAndUnroundedAmountsAreClamped) {
  BetWorld w;
  BetTable t("No Limit Hold'em");
  t.SetSmallBlind(U(1));
  t.SetBigBlind(U(2));
  t.SetSmallestChip(TMoney::FromRaw(2500));  // 0.25
  t.SitIn(1, "p1", 100);
  t.SitIn(2, "p2", 300);
  t.Dealer = 2;
  t.PreFlop = false;
  t.Street = 4;
  Scripted s(t);
  s.Add("p1", {"Bet 7.37", "Call"});
  s.Add("p2", {"Raise 1000000000"});
  PlayRound(t);
  EXPECT_EQ(t.History(),
            (Lines{"p1 bets 7.25", "p2 raises to 300 (All-in)", "p1 calls 92.75 (All-in)", "p2 refunded 200"}));
  EXPECT_EQ(t.Pot[1][1], U(200));
  EXPECT_EQ(t.Seat[2].Chips, U(200));
}

// --- Pots

struct PotSeat {
  int64_t bet, chips;
  bool cards;
  // This is the seat's highest pot from earlier rounds; 0 means it has put nothing in a pot yet.
  int pots;
};

TEST(RingBetting, BetsIntoPots) {
  struct Case {
    const char* name;
    std::vector<PotSeat> seats;  // seats 1..n
    int npot;                    // NPot before
    std::vector<int64_t> pots;   // after: pots 1..
    std::vector<int> eligible;   // after: each seat's Pots
    Lines history;
  };
  // The first case takes 20 from three seats for 60, then 80 from two for 160. When all fold to
  // the blind of 2, the 1 nobody matched goes back. A folded 50 is not split at the live 20 and
  // nothing is refunded. In the last case 15 is matched, so 60 - 15 = 45 returns.
  const std::vector<Case> cases = {
      {"three players, one all-in for 20 against 100",
       {{20, 0, true, 0}, {100, 50, true, 0}, {100, 50, true, 0}},
       1,
       {60, 160},
       {1, 2, 2},
       {}},
      {"everybody folds to the big blind",
       {{0, 100, false, 0}, {1, 99, false, 0}, {2, 98, true, 0}},
       1,
       {2},
       {0, 1, 1},
       {"p3 refunded 1"}},
      {"a folded bet larger than the live one goes in whole",
       {{50, 50, false, 0}, {20, 80, true, 0}, {0, 100, true, 0}},
       1,
       {70},
       {1, 1, 0},
       {}},
      {"an all-in that exactly matched last round opens the next pot",
       {{0, 0, true, 1}, {30, 20, true, 1}, {30, 70, true, 1}},
       1,
       {0, 60},
       {1, 2, 2},
       {}},
      {"a lone bet is refunded",
       {{40, 60, true, 0}, {0, 100, true, 0}},
       1,
       {0},
       {1, 0},
       {"p1 refunded 40"}},
      {"an all-in caller short of the bet: the rest of the bet comes back",
       {{15, 0, true, 0}, {60, 40, true, 0}},
       1,
       {30},
       {1, 1},
       {"p2 refunded 45"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BetWorld w;
    BetTable t("No Limit Hold'em");
    for (size_t i = 0; i < c.seats.size(); ++i) {
      const int seat = static_cast<int>(i) + 1;
      // Seats start with no chips and get bet and stack written directly, which allows states that
      // ordinary posting would not give, such as a folded seat with a bet.
      t.SitIn(seat, "p" + std::to_string(seat), 0);
      t.Seat[seat].Bet = U(c.seats[i].bet);
      t.Seat[seat].Chips = U(c.seats[i].chips);
      t.Seat[seat].Pots = c.seats[i].pots;
      if (!c.seats[i].cards) t.Seat[seat].Cards.fill(0);
    }
    t.NPot = c.npot;
    // A first seat already in pot 1 marks the case with an earlier round. Its 150 is put in before
    // the money is summed, so the total includes it.
    if (c.npot == 1 && c.seats[0].pots == 1) t.Pot[1][1] = U(150);  // last round's pot
    const TMoney before = t.Money();
    t.CollectBets();
    EXPECT_EQ(t.Money(), before);
    for (size_t p = 0; p < c.pots.size(); ++p) {
      // The expected pots list what this round added, so the earlier 150 is taken off pot 1. There
      // the all-in seat pays nothing more, pot 1 gains 0 and the 60 opens pot 2.
      const TMoney last = (p == 0 && c.seats[0].pots == 1) ? U(150) : TMoney();
      EXPECT_EQ(t.Pot[1][static_cast<int>(p) + 1] - last, U(c.pots[p])) << "pot " << p + 1;
    }
    EXPECT_EQ(t.NPot, static_cast<int>(c.pots.size()));
    for (size_t i = 0; i < c.eligible.size(); ++i) {
      const int seat = static_cast<int>(i) + 1;
      EXPECT_EQ(t.Seat[seat].Pots, c.eligible[i]) << "seat " << seat;
      EXPECT_TRUE(t.Seat[seat].Bet.IsZero());
      TMoney inPots;
      for (int p = 1; p <= 9; ++p) inPots += t.Seat[seat].PotChips[1][p];
      // The parts may be less than the bet because a refunded amount belongs to no pot: the bet of
      // 60 against 15 leaves 15 here.
      EXPECT_LE(inPots, U(c.seats[i].bet));
    }
    EXPECT_EQ(t.History(), c.history);
  }
}

// While the others are all-in, the most one of them can match is the larger live bet, 50. The
// folded 80 is left out of that limit but still belongs to the total, 7 + 30 + 50 + 80 = 167, and
// to the count of seats with a bet.
TEST(RingBetting, MaxCallableAndTheTotal) {
  BetWorld w;
  BetTable t("No Limit Hold'em");
  t.SitIn(1, "p1", 200);
  t.SitIn(2, "p2", 0);
  t.SitIn(3, "p3", 0);
  t.SitIn(4, "p4", 0);
  t.Seat[2].Bet = U(30);
  t.Seat[3].Bet = U(50);
  t.Seat[4].Bet = U(80);
  t.Seat[4].Cards.fill(0);  // folded: his bet does not count
  t.Pot[1][1] = U(7);
  t.Turn = 1;
  EXPECT_EQ(t.MaxCallable(), U(50));
  EXPECT_EQ(t.PotTotal(), U(167));
  EXPECT_EQ(t.BetCount(), 3);
  // One chip behind a live opponent is enough to lift the limit altogether; the result is not his
  // bet plus that chip.
  t.Seat[3].Chips = U(1);
  EXPECT_GT(t.MaxCallable(), U(1000000000)) << "someone can still match anything";
  t.Seat[2].Cards.fill(0);
  t.Seat[3].Cards.fill(0);
  EXPECT_EQ(t.MaxCallable(), TMoney()) << "nobody else holds cards";
}

// A street is complete when the bets are level and the seats have had their turn; equal bets alone
// are not enough. The all-in p3 never blocks it. p1 and p2 both having chips keeps betting open,
// and it closes when p2's stack is emptied.
TEST(RingBetting, RoundStateTests) {
  BetWorld w;
  BetTable t("No Limit Hold'em");
  t.SitIn(1, "p1", 100);
  t.SitIn(2, "p2", 100);
  t.SitIn(3, "p3", 0);
  t.Seat[3].Bet = U(40);
  t.Seat[1].Bet = U(40);
  t.Seat[2].Bet = U(20);
  t.Turn = 1;
  EXPECT_FALSE(t.StreetComplete()) << "p2 is behind";
  EXPECT_FALSE(t.FoldShowAllowed()) << "p2 can still act";
  t.Seat[2].Bet = U(40);
  EXPECT_FALSE(t.StreetComplete()) << "nobody has had a turn";
  for (int i = 1; i <= 3; ++i) t.Seat[i].HadTurn = true;
  EXPECT_TRUE(t.StreetComplete());
  EXPECT_TRUE(t.FoldShowAllowed());
  EXPECT_FALSE(t.OneWithChips());
  EXPECT_FALSE(t.BettingClosed());
  t.Seat[2].Chips = TMoney();
  EXPECT_TRUE(t.OneWithChips());
  EXPECT_TRUE(t.BettingClosed());
  // Both seats are without chips here, so the answer of false comes from the kind of game and not
  // from the stacks.
  BetTable limit("Limit Omaha");
  limit.SitIn(1, "a", 0);
  limit.SitIn(2, "b", 0);
  EXPECT_FALSE(limit.BettingClosed()) << "never in a Limit game";
}

}  // namespace
