// The rake of a pot: the percentage of its gross chips rounded down to the chip, the cap per hand,
// the raking again of a grown pot, and the players' equal and proportional shares.
#include <gtest/gtest.h>

#include "accounts/Accounts.h"
#include "accounts/AccountsRecord.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "platform/Folders.h"
#include "settings/TGlobalVar.h"
#include "support/CapturedLog.h"
#include "support/TestMoney.h"
#include "tables/HandScript.h"
#include "tables/SeatTable.h"

namespace {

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

// A start with crash recovery off handed the table's stored list to its file (the operator's); with
// recovery on again the table stores the list it reads from that file as its row at once, so a
// kill before its first change of stakes leaves a row that says what the file says.
TEST(RingCrashFile, AListHandedToTheFileIsStoredAgainWhenTheTableOpens) {
  MoneyWorld world;
  CapturedLog log;
  ASSERT_TRUE(AccountsManager->LoadAccounts());
  const std::string folder = GlobalVar->DataFolder() + "CrashProtect/";
  const std::string row = std::string(kCrashStakesRowPrefix) + "Ring-P-Handed.dat";
  AccountsManager->QueueAdd(AccountsRecord{AccountsRecordKind::HouseUpdate, {row, kCrashStakesHandedOver}});
  ASSERT_TRUE(AccountsManager->WaitWritten(30000));
  ASSERT_EQ(platform::MakeFolders(folder, 0700), "");
  WriteFileBytes(folder + "Ring-P-Handed.dat", "\xEF\xBB\xBFold=12\r\n");
  {
    TableHold t(OpenSeatTable("Handed"));
    ASSERT_EQ(t->CrashFile(), folder + "Ring-P-Handed.dat");
    EXPECT_EQ(AccountsManager->StoredHouseValue(row), "old=12\r\n");
    t->Close();
  }
  ASSERT_TRUE(AccountsManager->WaitWritten(30000));
  EXPECT_EQ(AccountsManager->StoredHouseValue(row), "old=12\r\n") << "an earlier run's stake waits for the recovery";
  UnloadAccounts();
}

}  // namespace

// The rake table through whole hands: a table of each size from 2 to 10 plays one all-in hand; the
// pots are raked by the percent and cap of the number dealt in, rounded down to the 0.25 chip (a
// hand of four with a side pot shares its cap between the pots), the house moves the rake from its
// ring balance to its rake balance with its events, and every player gets the equal share of each
// pot's rake and the share of his chips in it. A hand won in its first round pays nothing.
TEST(RingRakeHands, EachTableSizeRakesByItsRow) {
  struct Row {
    std::vector<const char*> stacks;  // one player each, seats 1, 2, ...
    std::vector<const char*> pots;    // "pot:value:rake total" of each PotRake packet
    const char* rake;                 // the hand's rake
    int64_t eRake;                    // each player's equal share, in 1/10000
    std::vector<int64_t> pRake;       // each player's proportional share (empty: the equal share)
  };
  const std::vector<Row> rows = {
      {{"20", "20"}, {"1:37:3"}, "3", 15000, {}},                                  // 10 % = 4, cap 3
      {{"20", "20", "20"}, {"1:57:3"}, "3", 10000, {}},                            // 5 %, no cap
      {{"10", "20", "20", "20"}, {"1:38.50:1.50", "2:29.50:2"}, "2", 5000,        // 4 %: 1.6 and 1.2, cap 2
       {3750, 5417, 5417, 5417}},
      {{"20", "20", "20", "20", "20"}, {"1:97:3"}, "3", 6000, {}},                // 3 %
      {{"20", "20", "20", "20", "20", "20"}, {"1:117:3"}, "3", 5000, {}},         // 2.5 %, at the cap 3
      {{"20", "20", "20", "20", "20", "20", "20"}, {"1:137.25:2.75"}, "2.75", 3929, {}},  // 2 % = 2.80
      {{"20", "20", "20", "20", "20", "20", "20", "20"}, {"1:158:2"}, "2", 2500, {}},     // 1.5 % = 2.40, cap 2
      {{"20", "20", "20", "20", "20", "20", "20", "20", "20"}, {"1:177.75:2.25"}, "2.25", 2500, {}},  // 1.25 %
      {{"20", "20", "20", "20", "20", "20", "20", "20", "20", "20"}, {"1:199:1"}, "1", 1000, {}},     // 1 %, cap 1
  };
  const char* percents[] = {"10", "5", "4", "3", "2.5", "2", "1.5", "1.25", "1"};
  const char* caps[] = {"3", "0", "2", "0", "3", "0", "2", "0", "1"};
  auto setUp = [&](HandTable& t) {
    t.SetGameType("No Limit Hold'em");
    t.SetSmallestChip(M("0.25"));
    TRakeArray percent{}, cap{};
    for (int d = 2; d <= 10; ++d) {
      percent[d] = M(percents[d - 2]);
      cap[d] = M(caps[d - 2]);
    }
    t.SetRakePercent(percent);
    t.SetRakeCap(cap);
  };
  for (const Row& row : rows) {
    const size_t n = row.stacks.size();
    SCOPED_TRACE(std::to_string(n) + " dealt in");
    CapturedLog log;
    MoneyWorld world;
    std::vector<ScriptPlayer> players;
    for (size_t i = 0; i < n; ++i) {
      players.push_back({"r" + std::to_string(i + 1), row.stacks[i], false, ""});
      world.AddAccount(players.back().Name, 1000);
    }
    world.Start();
    const TMoney ring = HouseAccounts->RingBalance(), rake = HouseAccounts->RakeBalance();
    auto PlayersTotal = [&] {
      TMoney sum;
      for (const ScriptPlayer& p : players) sum += world.Balance(p.Name);
      return sum;
    };
    const TMoney before = PlayersTotal();
    const std::string id = "Rake" + std::to_string(n);
    const HandSeen seen = PlayScriptedHand(world, id, players, {}, setUp);
    EXPECT_EQ(seen.Dealt, static_cast<int>(n));
    std::vector<std::string> pots;
    for (const TPacket& p : seen.TableOf("PotRake"))
      pots.push_back(PacketText(p, "Pot") + ":" + MoneyText(PacketMoney(p, "Value")) + ":" +
                     MoneyText(PacketMoney(p, "Rake")));
    EXPECT_EQ(pots, std::vector<std::string>(row.pots.begin(), row.pots.end()));
    // The house: the rake moved from the ring balance to the rake balance, with one event each;
    // the players, paid out at the close, are short of it, and the ring balance is back where it was.
    EXPECT_EQ(HouseAccounts->RakeBalance() - rake, M(row.rake));
    EXPECT_EQ(HouseAccounts->RingBalance(), ring);
    EXPECT_EQ(PlayersTotal() - before, -M(row.rake));
    std::vector<std::string> house;
    for (const std::string& e : log.Events())
      if (e.rfind("House|Rake ", 0) == 0 || e.find("(Rake ") != std::string::npos) house.push_back(e.substr(0, e.find(" balance ")) + e.substr(e.find(" (")));
    EXPECT_EQ(house, (std::vector<std::string>{"House|Ring -" + std::string(row.rake) + " (Rake " + id + ")",
                                               "House|Rake +" + std::string(row.rake) + " (" + id + ")"}));
    for (size_t i = 0; i < n; ++i) {
      DXHold<TAccountData> a(AccountList->GetKeyObject(players[i].Name));
      EXPECT_EQ(a->ERake(), TMoney::FromRaw(row.eRake)) << players[i].Name;
      EXPECT_EQ(a->PRake(), TMoney::FromRaw(row.pRake.empty() ? row.eRake : row.pRake[i])) << players[i].Name;
    }
  }
}

TEST(RingRakeHands, AHandWonInItsFirstRoundPaysNoRake) {
  CapturedLog log;
  MoneyWorld world;
  std::vector<ScriptPlayer> players;
  for (int i = 1; i <= 3; ++i) {
    // Nobody answers: the turns run out and fold to the big blind.
    players.push_back({"f" + std::to_string(i), "100", false, "", RingBot::Style::Silent});
    world.AddAccount(players.back().Name, 1000);
  }
  world.Start();
  const TMoney rake = HouseAccounts->RakeBalance();
  const HandSeen seen = PlayScriptedHand(world, "Folds", players, {}, [](HandTable& t) {
    t.SetGameType("No Limit Hold'em");
    t.SetSmallBlind(TMoney::FromUnits(5));
    t.SetBigBlind(TMoney::FromUnits(10));
    TRakeArray percent{};
    for (int d = 2; d <= 10; ++d) percent[d] = TMoney::FromUnits(5);
    t.SetRakePercent(percent);
  });
  EXPECT_EQ(seen.Dealt, 3);
  EXPECT_TRUE(seen.TableOf("PotRake").empty());
  EXPECT_TRUE(seen.TableOf("Flop").empty()) << "won before the flop";
  EXPECT_EQ(HouseAccounts->RakeBalance(), rake);
  for (const std::string& e : log.Events())
    EXPECT_TRUE(e.rfind("House|Rake ", 0) == std::string::npos && e.find("(Rake ") == std::string::npos) << e;
  for (const ScriptPlayer& p : players) {
    DXHold<TAccountData> a(AccountList->GetKeyObject(p.Name));
    EXPECT_TRUE(a->ERake().IsZero() && a->PRake().IsZero()) << p.Name;
  }
}
