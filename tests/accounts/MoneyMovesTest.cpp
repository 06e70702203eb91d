// Money texts of the store, the money moves with their checks, and the currency pairs.
#include <gtest/gtest.h>

#include <limits>

#include "AccountsTestSupport.h"
#include "accounts/CurrencyPairs.h"
#include "accounts/MoneyMoves.h"

namespace {

// Pins down how amounts become stored text and back, how money moves between players and the
// house, and which field each currency uses. The text cases go both ways and include the limits of
// the 64-bit raw value. The move tests build up balances step by step, so each expected amount
// depends on the moves before it. A refused move returns zero or false and must leave both sides
// as they were.
TEST(StoredMoney, KeepsEveryStoredDigitAndWritesCentsAsMoneyText) {
  // Raw counts ten-thousandths. Whole amounts have no decimals, whole cents have two (125000 is
  // 12.50), and finer amounts drop their trailing zeros (-50 is -0.005).
  struct {
    int64_t Raw;
    const char* Text;
  } cases[] = {
      {0, "0"},           {1250000, "125"},         {125000, "12.50"},        {-30000, "-3"},
      {165, "0.0165"},    {1234567, "123.4567"},    {-50, "-0.005"},          {10, "0.001"},
      {std::numeric_limits<int64_t>::max(), "922337203685477.5807"},
      {std::numeric_limits<int64_t>::min(), "-922337203685477.5808"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StoredMoneyText(TMoney::FromRaw(c.Raw)), c.Text);
    // The same text written over a place that held a shorter, a longer or no amount (a refilled row).
    for (std::string place : {std::string(), std::string("7"), std::string("-922337203685477.5808 and more")}) {
      AssignStoredMoneyText(place, TMoney::FromRaw(c.Raw));
      EXPECT_EQ(place, c.Text);
    }
    TMoney back;
    ASSERT_TRUE(StoredTextToMoney(c.Text, back)) << c.Text;
    EXPECT_EQ(back.Raw(), c.Raw) << c.Text;
  }
  // Digits past the fourth decimal are rounded, an exact half to the even neighbour: 1.00005 is
  // 10000.5 and gives 10000, 1.00015 is 10001.5 and gives 10002, while 1.000051 lies above the
  // half and gives 10001.
  struct {
    const char* Text;
    bool Ok;
    int64_t Raw;
  } reads[] = {
      {" 12.345 ", true, 123450}, {"+7", true, 70000},       {".5", true, 5000},   {"5.", true, 50000},
      {"1.00005", true, 10000},   {"1.00015", true, 10002},  {"1.000051", true, 10001},
      {"", false, 0},             {"-", false, 0},           {"1,000", false, 0},  {"1e5", false, 0},
      {"12abc", false, 0},        {"922337203685477.5808", false, 0},               {"99999999999999999999", false, 0},
  };
  for (const auto& r : reads) {
    // The -1 shows that a text that is refused leaves the target untouched.
    TMoney m = TMoney::FromRaw(-1);
    EXPECT_EQ(StoredTextToMoney(r.Text, m), r.Ok) << r.Text;
    EXPECT_EQ(m.Raw(), r.Ok ? r.Raw : -1) << r.Text;
  }
}

TEST_F(AccountsStore, MovesCheckBothSidesBeforeEitherChanges) {
  const TMoney max = TMoney::FromRaw(std::numeric_limits<int64_t>::max());
  TAccountData* ann = AddAccount("Ann");
  TAccountData* bob = AddAccount("Bob");
  ann->IncBalance(TMoney::FromUnits(50), "start");

  // The ordinary moves.
  EXPECT_EQ(MovePlayerToHouse(*ann, true, TMoney::FromUnits(80), negZero, THouseAccount::Ring, "Table 1"),
            TMoney::FromUnits(50));
  // negZero takes what is there: 80 was asked, Ann had 50, so 50 moved and she is at zero.
  EXPECT_EQ(HouseAccounts->RingBalance(), TMoney::FromUnits(50));
  EXPECT_TRUE(MoveHouseToPlayer(THouseAccount::Ring, *bob, true, TMoney::FromUnits(20), "Table 1"));
  EXPECT_TRUE(MoveHouseToHouse(THouseAccount::Ring, THouseAccount::Rake, true, TMoney::FromUnits(3), "Table 1"));
  // negSkip moves all or nothing: Bob has 20, so 30 moves nothing and the 15 after it moves in
  // full.
  EXPECT_EQ(MovePlayerToPlayer(*bob, *ann, true, TMoney::FromUnits(30), negSkip, "transfer"), TMoney());
  EXPECT_EQ(MovePlayerToPlayer(*bob, *ann, true, TMoney::FromUnits(15), negSkip, "transfer"), TMoney::FromUnits(15));
  EXPECT_EQ(MovePlayerToPlayer(*bob, *bob, true, TMoney::FromUnits(1), negAllow, "self"), TMoney());
  EXPECT_EQ(MovePlayerToHouse(*ann, true, TMoney::FromUnits(-1), negAllow, THouseAccount::Ring, "x"), TMoney());
  // Ann: 50 - 50 + 15 = 15. Bob: 20 - 15 = 5. Ring: 50 - 20 - 3 = 27. The self transfer and the
  // negative amount added nothing.
  EXPECT_EQ(ann->Balance(), TMoney::FromUnits(15));
  EXPECT_EQ(bob->Balance(), TMoney::FromUnits(5));
  EXPECT_EQ(HouseAccounts->RingBalance(), TMoney::FromUnits(27));
  EXPECT_EQ(HouseAccounts->RakeBalance(), TMoney::FromUnits(3));

  // A side that cannot take the amount stops the whole move.
  HouseAccounts->SetMasterBalance(max, "full");
  // Counted beforehand to show that a refused move records no event, only an error.
  const size_t events = log_.Events().size();
  EXPECT_EQ(MovePlayerToHouse(*ann, true, TMoney::FromUnits(5), negSkip, THouseAccount::Master, "x"), TMoney());
  EXPECT_EQ(ann->Balance(), TMoney::FromUnits(15));
  EXPECT_EQ(log_.Events().size(), events);
  EXPECT_TRUE(log_.HasError("refused"));
  // Bob is one unit below the largest amount, so two more would overflow.
  bob->LoadBalance(max - TMoney::FromUnits(1));
  EXPECT_FALSE(MoveHouseToPlayer(THouseAccount::Ring, *bob, true, TMoney::FromUnits(2), "x"));
  EXPECT_EQ(HouseAccounts->RingBalance(), TMoney::FromUnits(27));
  EXPECT_EQ(MovePlayerToPlayer(*ann, *bob, true, TMoney::FromUnits(2), negSkip, "x"), TMoney());
  EXPECT_EQ(ann->Balance(), TMoney::FromUnits(15));
  TMoney bal, bal2;
  EXPECT_FALSE(DeleteAccountToMaster(*ann, "x", bal, bal2)) << "the Master account cannot take the balance";
  EXPECT_FALSE(ann->Deleted());
}

TEST_F(AccountsStore, ADeletedAccountsBalancesGoToTheHouseBankTogether) {
  TAccountData* ann = AddAccount("Ann");
  ann->IncBalance(TMoney::FromUnits(12), "start");
  ann->IncBalance2(TMoney::FromUnits(3), "start");
  TMoney bal, bal2;
  ASSERT_TRUE(DeleteAccountToMaster(*ann, "Console admin1", bal, bal2));
  EXPECT_EQ(bal, TMoney::FromUnits(12));
  EXPECT_EQ(bal2, TMoney::FromUnits(3));
  EXPECT_EQ(HouseAccounts->MasterBalance(), TMoney::FromUnits(12));
  EXPECT_EQ(HouseAccounts->MasterBalance2(), TMoney::FromUnits(3));
  // A second deletion fails and sets the reported balance to zero, so the 12 cannot be credited
  // twice.
  EXPECT_FALSE(DeleteAccountToMaster(*ann, "again", bal, bal2));
  EXPECT_EQ(bal, TMoney());
  TAccountData* bob = AddAccount("Bob");
  // The deleted account is still in the list here, as it may be while others hold it, but no move
  // may put money on it, not even with negAllow.
  EXPECT_FALSE(MoveHouseToPlayer(THouseAccount::Master, *ann, true, TMoney::FromUnits(1), "late"));
  EXPECT_EQ(MovePlayerToPlayer(*bob, *ann, true, TMoney::FromUnits(1), negAllow, "late"), TMoney());
  EXPECT_EQ(bob->Balance(), TMoney());
  AccountList->RemoveObject(ann);
  WaitWritten();
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Player, Balance FROM Players"), (std::map<std::string, std::string>{{"Bob", "0"}}));
  // With Ann's row gone, her 12 and 3 are found in the house rows alone, so nothing was lost or
  // doubled.
  EXPECT_EQ(ReadStoredTotals(DbPath(), true).Total(), TMoney::FromUnits(12));
  EXPECT_EQ(ReadStoredTotals(DbPath(), false).Total(), TMoney::FromUnits(3));
}

// Each currency gets its own balance, and a different flag is switched off for each, so a helper
// that picks the wrong field gives a wrong answer.
TEST(CurrencyPairs, PickTheFieldOfTheCurrency) {
  CapturedLog log;
  TAccountData a("Ann");
  a.LoadBalance(TMoney::FromUnits(1));
  a.LoadBalance2(TMoney::FromUnits(2));
  a.SetChipsTransfer(false);
  a.SetChipsAccept2(false);
  EXPECT_EQ(BalanceFor(a, true), TMoney::FromUnits(1));
  EXPECT_EQ(BalanceFor(a, false), TMoney::FromUnits(2));
  EXPECT_FALSE(ChipsTransferFor(a, true));
  EXPECT_TRUE(ChipsTransferFor(a, false));
  EXPECT_TRUE(ChipsAcceptFor(a, true));
  EXPECT_FALSE(ChipsAcceptFor(a, false));
}

}  // namespace
