// Busts, bounties and finishing places at a running tournament: the bust sequence of a hand the
// test scripts (who busted, from which stacks, and who won the pots), the places the tournament
// gives, the knockout bounties (progressive ones halved to the unit), a resignation, the win of the
// last player and the automatic chops.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tournaments/ScriptTournament.h"

namespace {

class TourneyBusts : public ScriptedRun {
 protected:
  TourneyBusts() { balance = 1000; }
  ~TourneyBusts() override { SysVars::CallbackTourneyKnockout->SetDefault(); }

  // The seated players of the table, in seat order.
  static std::vector<TTourneyPlayer*> Seated(ScriptTable& table) {
    std::vector<TTourneyPlayer*> list;
    for (int s = 1; s <= table.Seats(); ++s)
      if (TTourneyPlayer* p = table.SeatPlayer(s)) list.push_back(p);
    return list;
  }
  static TTournament::Finish FinishOf(TTournament* t, const std::string& name) {
    for (const auto& f : t->Finishers())
      if (f.Player == name) return f;
    return {};
  }
  // Waits until the script's hand has run its bust sequence.
  static void WaitDone(const std::atomic<bool>& done) { TourneyWorld::WaitFor([&] { return done.load(); }); }
};

struct Seen {
  std::string a, b, c, d, e;
  int koCount = 0;
  TMoney bounties, ownBounty;
};

TEST_F(TourneyBusts, TwoPlayersBustInOneHandByTheSameWinnerWhoTakesBothBounties) {
  SysVars::CallbackTourneyKnockout->SetsValue("Yes");
  Seen seen;
  std::atomic<bool> done{false};
  TTournament* t = Start(
      4, 4,
      [&](ScriptTable& table, int hand) {
        if (hand != 1) return;
        const auto p = Seated(table);
        seen.a = p[0]->Player();
        seen.b = p[1]->Player();
        seen.c = p[2]->Player();
        p[0]->Chips = 0, p[0]->LastChips = 300, p[0]->Pots = 1;
        p[1]->Chips = 0, p[1]->LastChips = 500, p[1]->Pots = 2;
        std::array<std::string, 10> eliminator{};
        eliminator[1] = eliminator[2] = seen.c;
        table.Busts(eliminator);
        seen.koCount = p[2]->KOCount;
        seen.bounties = p[2]->Bounties;
        seen.ownBounty = p[2]->OwnBounty;
        done = true;
      },
      {{"BuyIn", "20"}, {"Bounty", "10"}, {"PKOBounty", "Yes"}});
  WaitDone(done);
  EXPECT_EQ(FinishOf(t, seen.a).Place, 4) << "fewer chips at the start of the hand: the lower place";
  EXPECT_EQ(FinishOf(t, seen.b).Place, 3);
  EXPECT_EQ(FinishOf(t, seen.a).KO, seen.c);
  EXPECT_EQ(FinishOf(t, seen.b).KO, seen.c);
  EXPECT_EQ(seen.koCount, 2);
  EXPECT_EQ(seen.bounties, TMoney::FromUnits(10)) << "half of each progressive bounty in cash";
  EXPECT_EQ(seen.ownBounty, TMoney::FromUnits(20)) << "the other halves on his own head";
  EXPECT_EQ(TourneyWorld::Balance(seen.c), TMoney::FromUnits(1000 - 21 + 10));
  std::vector<std::string> knockouts;
  for (const std::string& record : TourneyWorld::Callbacks())
    if (record.find("Event=TourneyKnockout") != std::string::npos) knockouts.push_back(record);
  ASSERT_EQ(knockouts.size(), 2u);
  EXPECT_NE(knockouts[0].find("Player=" + seen.a + "\rPlace=4\rBounty=" + seen.c), std::string::npos) << knockouts[0];
  EXPECT_NE(knockouts[1].find("Player=" + seen.b + "\rPlace=3"), std::string::npos) << "worst place first";
}

TEST_F(TourneyBusts, AProgressiveBountyPaysHalfRoundedToTheUnitAndTheRestGrowsTheWinnersBounty) {
  // A (own bounty 10) knocks out B (own bounty 15): 7 in cash, A's own bounty grows by 8 to 18.
  Seen seen;
  std::atomic<bool> done{false};
  Start(
      2 * 2, 2,
      [&](ScriptTable& table, int hand) {
        if (hand != 1 || table.TableNum() != 1) return;
        const auto p = Seated(table);
        seen.a = p[0]->Player();
        p[1]->OwnBounty = TMoney::FromUnits(15);
        p[1]->Chips = 0;
        std::array<std::string, 10> eliminator{};
        eliminator[1] = seen.a;
        table.Busts(eliminator);
        seen.bounties = p[0]->Bounties;
        seen.ownBounty = p[0]->OwnBounty;
        done = true;
      },
      {{"BuyIn", "20"}, {"Bounty", "10"}, {"PKOBounty", "Yes"}, {"PayoutFractions", "No"}});
  WaitDone(done);
  EXPECT_EQ(seen.bounties, TMoney::FromUnits(7));
  EXPECT_EQ(seen.ownBounty, TMoney::FromUnits(18));
}

TEST_F(TourneyBusts, AResignedPlayerLeavesAfterTheHandAndTheHouseKeepsHisBountyOnRecord) {
  Seen seen;
  std::atomic<bool> done{false};
  TTournament* t = Start(
      4, 4,
      [&](ScriptTable& table, int hand) {
        if (hand != 1) return;
        const auto p = Seated(table);
        seen.a = p[0]->Player();
        table.ProcessResign(seen.a);
        table.Busts({});
        done = true;
      },
      {{"BuyIn", "20"}, {"Bounty", "10"}, {"PKOBounty", "Yes"}});
  WaitDone(done);
  const TTournament::Finish f = FinishOf(t, seen.a);
  EXPECT_EQ(f.KO, "[resigned]");
  EXPECT_EQ(f.Place, 4);
  EXPECT_EQ(t->BountiesKept(), TMoney::FromUnits(10)) << "paid to nobody, never lost: kept with a record";
  EXPECT_EQ(TourneyWorld::Balance(seen.a), TMoney::FromUnits(1000 - 21));
}

TEST_F(TourneyBusts, TheLastPlayerWinsThePoolAndHisOwnBountyInPlaceOne) {
  Seen seen;
  std::atomic<bool> done{false};
  TTournament* t = Start(
      2, 2,
      [&](ScriptTable& table, int hand) {
        if (hand != 1) return;
        const auto p = Seated(table);
        seen.a = p[0]->Player();
        seen.b = p[1]->Player();
        p[1]->Chips = 0;
        std::array<std::string, 10> eliminator{};
        eliminator[1] = seen.a;
        table.Busts(eliminator);
        done = true;
      },
      {{"BuyIn", "20"}, {"Bounty", "10"}, {"PKOBounty", "Yes"}});
  WaitDone(done);
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsResetting; });
  const TTournament::Finish w = FinishOf(t, seen.a), l = FinishOf(t, seen.b);
  EXPECT_EQ(w.Place, 1);
  EXPECT_EQ(w.KO, seen.a) << "he collects his own bounty";
  EXPECT_EQ(w.KOCount, 2);
  EXPECT_EQ(w.Winnings, TMoney::FromUnits(20)) << "the pool of two entries less their bounties";
  EXPECT_EQ(w.Bounties, TMoney::FromUnits(20)) << "5 in cash for the knockout and his own bounty grown to 15";
  EXPECT_EQ(l.Place, 2);
  EXPECT_EQ(TourneyWorld::Balance(seen.a), TMoney::FromUnits(1000 - 21 + 20 + 20));
  EXPECT_EQ(TourneyWorld::Total(), total) << "players plus house as before";
}

TEST_F(TourneyBusts, AnEqualAutomaticChopEndsItWithThreeLeftEachKeepingHisOwnBounty) {
  Seen seen;
  std::atomic<bool> done{false};
  TTournament* t = Start(
      4, 4,
      [&](ScriptTable& table, int hand) {
        if (hand != 1) return;
        const auto p = Seated(table);
        seen.a = p[0]->Player(), seen.b = p[1]->Player(), seen.c = p[2]->Player(), seen.d = p[3]->Player();
        p[0]->Chips = 0;
        p[1]->Chips = 100, p[2]->Chips = 300, p[3]->Chips = 200;
        std::array<std::string, 10> eliminator{};
        eliminator[1] = seen.b;
        table.Busts(eliminator);
        done = true;
      },
      {{"BuyIn", "11"}, {"Bounty", "1"}, {"AutoChop", "Equal"}, {"Payout", "2-4, 33.33, 33.33, 33.34"},
       {"PayoutFractions", "No"}});
  WaitDone(done);
  TourneyWorld::WaitFor([&] { return t->PlayersRemaining() == 0; });
  EXPECT_EQ(t->ChopCount(), 3);
  EXPECT_EQ(FinishOf(t, seen.c).Place, 1) << "the largest stack";
  EXPECT_EQ(FinishOf(t, seen.d).Place, 2);
  EXPECT_EQ(FinishOf(t, seen.b).Place, 3);
  EXPECT_EQ(FinishOf(t, seen.a).Place, 4);
  EXPECT_EQ(FinishOf(t, seen.c).Winnings, TMoney::FromUnits(14)) << "the remainder's unit to first place";
  EXPECT_EQ(FinishOf(t, seen.d).Winnings, TMoney::FromUnits(13));
  EXPECT_EQ(FinishOf(t, seen.b).Winnings, TMoney::FromUnits(13));
  for (const std::string& name : {seen.c, seen.d}) EXPECT_EQ(FinishOf(t, name).KO, name) << "his own bounty";
  EXPECT_EQ(FinishOf(t, seen.b).Bounties, TMoney::FromUnits(2)) << "the knockout's and his own";
  EXPECT_EQ(TourneyWorld::Total(), total);
}

TEST_F(TourneyBusts, AFiftyFiftyChopSharesHalfThePrizesByPlaceAndHalfByChips) {
  // Prizes 100, 100, 100, 125, 75: three equal top prizes. Two bust, then the three left chop with
  // 6000, 3000 and 1000 chips: 65, 95 and the rest, 140.
  Seen seen;
  std::atomic<bool> done{false};
  TTournament* t = Start(
      5, 5,
      [&](ScriptTable& table, int hand) {
        if (hand != 1) return;
        const auto p = Seated(table);
        seen.a = p[2]->Player(), seen.b = p[3]->Player(), seen.c = p[4]->Player();
        p[0]->Chips = p[1]->Chips = 0;
        p[0]->LastChips = 10, p[1]->LastChips = 20;
        p[2]->Chips = 6000, p[3]->Chips = 3000, p[4]->Chips = 1000;
        std::array<std::string, 10> eliminator{};
        eliminator[1] = seen.a;
        table.Busts(eliminator);
        done = true;
      },
      {{"BuyIn", "100"}, {"AutoChop", "50/50"}, {"Payout", "2-10, 20.00, 20.00, 20.00, 25.00, 15.00"}});
  WaitDone(done);
  TourneyWorld::WaitFor([&] { return t->PlayersRemaining() == 0; });
  EXPECT_EQ(FinishOf(t, seen.c).Winnings, TMoney::FromUnits(65));
  EXPECT_EQ(FinishOf(t, seen.b).Winnings, TMoney::FromUnits(95));
  EXPECT_EQ(FinishOf(t, seen.a).Winnings, TMoney::FromUnits(140));
  TMoney paid;
  for (const auto& f : t->Finishers()) paid += f.Winnings;
  EXPECT_EQ(paid, t->PrizePool());
  EXPECT_EQ(TourneyWorld::Total(), total);
}

}  // namespace
