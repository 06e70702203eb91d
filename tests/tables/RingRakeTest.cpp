// The rake of a pot: the percentage of its gross chips rounded down to the chip, the cap per hand,
// the raking again of a grown pot, and the players' equal and proportional shares.
#include <gtest/gtest.h>

#include "tables/SeatTable.h"

namespace {

TMoney M(const char* text) { return TextToMoney(text, TMoney::FromUnits(-1)); }

class RakeTable : public TRingGame {
 public:
  RakeTable() : TRingGame("Rake", "") {
    MinChip = M("0.25");
    TRakeArray percent{}, cap{};
    for (int d = 2; d <= 10; ++d) {
      percent[d] = M("5");
      cap[d] = M("3");
    }
    percent[2] = TMoney();
    SetRakePercent(percent);
    SetRakeCap(cap);
  }
};

TEST(RingRake, ThePotPaysItsPercentRoundedDownToTheChipWithinTheHandsCap) {
  RakeTable t;
  t.Dealt = 5;
  t.Pot[1][1] = M("37");
  EXPECT_TRUE(t.ComputeRake(1));
  EXPECT_EQ(t.Raked[1][1], M("1.75")) << "5 % of 37.00 is 1.85, down to the chip";
  EXPECT_EQ(t.Pot[1][1], M("35.25"));
  // The pot grows to 100.00 gross in a later round: only the difference is taken.
  t.Pot[1][1] = M("98.25");  // 35.25 + 63.00
  EXPECT_TRUE(t.ComputeRake(1));
  EXPECT_EQ(t.Raked[1][1], M("3")) << "5.00 capped at 3.00 for the hand";
  EXPECT_EQ(t.Pot[1][1] + t.Raked[1][1], M("100"));
  EXPECT_FALSE(t.ComputeRake(1)) << "nothing new to rake";
  // A side pot after the cap is reached pays nothing.
  t.Pot[1][2] = M("40");
  EXPECT_FALSE(t.ComputeRake(2));
  EXPECT_EQ(t.Pot[1][2], M("40"));
}

TEST(RingRake, TheCapIsSharedByThePotsOfAHand) {
  RakeTable t;
  t.Dealt = 4;
  t.Pot[1][1] = M("40");
  t.Pot[1][2] = M("40");
  EXPECT_TRUE(t.ComputeRake(1));
  EXPECT_TRUE(t.ComputeRake(2));
  EXPECT_EQ(t.Raked[1][1], M("2"));
  EXPECT_EQ(t.Raked[1][2], M("1"));
  EXPECT_EQ(t.RakeTotal(), M("3"));
}

TEST(RingRake, NoRakeForTwoPlayersAtZeroPercentOrAnImpossibleCount) {
  RakeTable t;
  for (int dealt : {0, 1, 2, 11}) {
    t.Dealt = dealt;
    t.Pot[1][1] = M("100");
    EXPECT_FALSE(t.ComputeRake(1)) << dealt;
    EXPECT_EQ(t.Pot[1][1], M("100"));
  }
}

TEST(RingRake, EachPlayerGetsTheEqualShareAndHisProportionalShare) {
  MoneyWorld world;
  world.AddAccount("ann", 0);
  world.AddAccount("bob", 0);
  RakeTable t;
  t.SetPrimaryCurrency(true);
  t.CreditPlayerRake("ann", 3, M("1"), M("10"), M("30"));
  t.CreditPlayerRake("bob", 3, M("1"), TMoney(), M("30"));
  t.CreditPlayerRake("nobody", 3, M("1"), M("20"), M("30"));  // a deleted account: nothing
  DXHold<TAccountData> ann(AccountList->GetKeyObject("ann")), bob(AccountList->GetKeyObject("bob"));
  EXPECT_EQ(ann->ERake(), TMoney::FromRaw(3333));
  EXPECT_EQ(ann->PRake(), TMoney::FromRaw(3333));
  EXPECT_EQ(bob->ERake(), TMoney::FromRaw(3333)) << "the equal share also of a pot he put nothing into";
  EXPECT_EQ(bob->PRake(), TMoney());
}

TEST(RingRake, HalvesOfThePotsForTwoRuns) {
  RakeTable t;
  t.MinChip = TMoney::FromUnits(1);
  t.NPot = 2;
  t.Pot[1][1] = TMoney::FromUnits(101);
  t.Pot[1][2] = TMoney::FromUnits(10);
  t.Seat[1].PotChips[1][1] = TMoney::FromUnits(51);
  t.SplitPotsForTwice();
  EXPECT_EQ(t.Pot[1][1], TMoney::FromUnits(51)) << "the odd chip stays with the first board";
  EXPECT_EQ(t.Pot[2][1], TMoney::FromUnits(50));
  EXPECT_EQ(t.Pot[1][2] + t.Pot[2][2], TMoney::FromUnits(10));
  EXPECT_EQ(t.Seat[1].PotChips[1][1] + t.Seat[1].PotChips[2][1], TMoney::FromUnits(51));
  EXPECT_EQ(TRingGame::ChipUnits(M("2.5"), TMoney::FromUnits(1)), 2) << "a half goes to the even unit";
  EXPECT_EQ(TRingGame::ChipUnits(M("3.5"), TMoney::FromUnits(1)), 4);
}

TEST(RingCrashFile, WithCrashRecoveryOffTheFileIsLeftAloneAtClose) {
  MoneyWorld world;
  world.AddAccount("ann", 500);
  world.Start();
  {
    TableHold t(OpenSeatTable("Off"));
    t->Run("Command=SeatRequest|Player=ann|Seat=1|IP=10.0.0.1");
    t->Run("Command=SeatPlayer|Player=ann|BuyIn=100|AutoRebuy=No|Lang=0");
    SysVars::CrashRecovery->SetsValue("No");
    // What an earlier run left for the operator.
    WriteFileBytes(t->CrashFile(), "\xEF\xBB\xBFold=12\r\n");
    t->Close();
    EXPECT_EQ(ReadFileBytes(t->CrashFile()), "\xEF\xBB\xBFold=12\r\n");
  }
  EXPECT_EQ(world.Balance("ann"), TMoney::FromUnits(500)) << "the close still pays the seat";
}

}  // namespace
