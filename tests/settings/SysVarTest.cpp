// Typed reads and writes of one setting, and the global run-time state.
#include <gtest/gtest.h>

#include <string>

#include "base/TextHelpers.h"
#include "settings/SystemSettings.h"

namespace {

// CreateSysVars has to run before a test body touches any SysVars pointer, and FreeSysVars runs
// after it, so no test may keep such a pointer beyond its own end.
class SysVarValues : public ::testing::Test {
 protected:
  void SetUp() override { CreateSysVars(); }
  void TearDown() override { FreeSysVars(); }
};

TEST_F(SysVarValues, TypedReadsNeverThrowOnGarbage) {
  TSysVar& v = *SysVars::SiteName;
  struct BoolCase {
    const char* text;
    bool expected;
  };
  // Only the whole word yes, in any letter case, reads as true. The trailing space in "yes " is
  // enough to make it false, so the text is not trimmed first.
  for (const BoolCase& c : {BoolCase{"yes", true}, {"YES", true}, {"Yes", true}, {"yEs", true}, {"Y", false},
                            {"1", false}, {"true", false}, {"", false}, {"yes ", false}, {"no", false},
                            {"yess", false}}) {
    v.SetsValue(c.text);
    EXPECT_EQ(v.bValue(), c.expected) << '"' << c.text << '"';
  }

  struct IntCase {
    const char* text;
    int expected;
  };
  // The whole text must be a number that fits 32 bits: 2147483648 gives 0 instead of wrapping or
  // clamping, and "12abc" gives 0, not 12. A result of 0 therefore can't tell bad text from a
  // stored zero.
  for (const IntCase& c : {IntCase{"abc", 0}, {"", 0}, {"-5", -5}, {"8081", 8081}, {"12abc", 0}, {"1.5", 0},
                           {"2147483647", 2147483647}, {"2147483648", 0}, {"-2147483648", -2147483647 - 1},
                           {"99999999999999999999", 0}, {"+-5", 0}, {"-", 0}}) {
    v.SetsValue(c.text);
    EXPECT_EQ(v.iValue(), c.expected) << '"' << c.text << '"';
  }

  // Money: raw count of 1/10000; fractions rounded to cents half to even.
  struct MoneyCase {
    const char* text;
    int64_t expected;
  };
  // 12.345 is 1234.5 cents and goes to the even 1234, raw 123400; 12.355 is 1235.5 cents and goes
  // to 1236, raw 123600. 7.1251 lies just above the half, so it rounds up to 7.13.
  for (const MoneyCase& c : {MoneyCase{"1,000", 0}, {"7.5", 75000}, {"12.345", 123400}, {"12.355", 123600},
                             {"7.125", 71200}, {"7.375", 73800}, {"7.1251", 71300}, {"abc", 0}, {"", 0},
                             {"-3", -30000}, {"25", 250000}, {"$5", 0}, {"1e3", 0},
                             {"99999999999999999999999", 0}}) {
    v.SetsValue(c.text);
    EXPECT_EQ(v.cValue().Raw(), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(v.sValue(), c.text);  // the text stays as typed
  }
}

TEST_F(SysVarValues, TypedWritesStoreTheirTextForm) {
  TSysVar& v = *SysVars::BalanceStarting;
  struct Case {
    int64_t raw;
    const char* text;
  };
  // Whole amounts get no decimals, others get two. Raw 1 still prints as "0.00", so the choice
  // depends on the exact amount, before rounding.
  for (const Case& c : {Case{75000, "7.50"}, {70000, "7"}, {125000, "12.50"}, {1, "0.00"}, {-30000, "-3"},
                        {10000000000, "1000000"}}) {
    EXPECT_EQ(v.SetcValue(TMoney::FromRaw(c.raw)), "");
    EXPECT_EQ(v.sValue(), c.text);
  }
  v.SetcValue(TMoney::FromRaw(123456));  // 12.3456 -> "12.35" reads back as 12.35
  EXPECT_EQ(v.cValue().Raw(), 123500);
  v.SetcValue(TMoney::FromRaw(75000));
  EXPECT_EQ(v.cValue().Raw(), 75000);

  v.SetbValue(true);
  EXPECT_EQ(v.sValue(), "Yes");
  v.SetbValue(false);
  EXPECT_EQ(v.sValue(), "No");
  v.SetiValue(-42);
  EXPECT_EQ(v.sValue(), "-42");
  v.SetDefault();
  EXPECT_EQ(v.sValue(), "0");
}

// The typed reads are kept with the text: from the start (the default, never stored), and after
// every kind of write, each read gives what parsing the text then gives.
TEST_F(SysVarValues, TypedReadsFollowEveryWriteAtOnce) {
  TSysVar fresh(vtSiteName, etText, "Fresh", "15", "", "");
  EXPECT_EQ(fresh.iValue(), 15);
  EXPECT_EQ(fresh.cValue().Raw(), 150000);
  TSysVar& v = *SysVars::ShowdownSeconds;
  v.SetiValue(7);
  EXPECT_EQ(v.iValue(), 7);
  EXPECT_EQ(v.cValue().Raw(), 70000);
  v.SetcValue(TMoney::FromRaw(25000));  // "2.50"
  // "2.50" is no integer, so this read gives 0, not 2; a leftover 7 would mean the kept integer
  // missed the write.
  EXPECT_EQ(v.iValue(), 0);
  EXPECT_EQ(v.cValue().Raw(), 25000);
  v.SetbValue(true);
  EXPECT_TRUE(v.bValue());
  EXPECT_EQ(v.iValue(), 0);
  EXPECT_EQ(v.cValue().Raw(), 0);
  v.SetsValue("9");
  v.SetDefault();
  // The expected values are parsed from Default() itself, so the check holds even if the default
  // changes. The "9" written before it makes sure there is something to replace.
  EXPECT_EQ(v.iValue(), TextToInt(v.Default(), 0));
  EXPECT_EQ(v.cValue(), TextToMoney(v.Default(), TMoney()));
  TGlobalVar g;
  EXPECT_FALSE(g.Running());
  g.SetRunning(true);
  EXPECT_TRUE(g.Running());
  g.SetRunning(false);
  EXPECT_FALSE(g.Running());
}

TEST(GlobalState, IdentifierCounters) {
  TGlobalVar g;
  EXPECT_EQ(g.NextAdminID(), "A-00000001");
  EXPECT_EQ(g.NextAdminID(), "A-00000002");
  // Two calls plus these thirteen use up 1 to 15, so the next number is 16, which prints as 10 in
  // hexadecimal. The blacklist key counts separately and still starts at 1.
  for (int i = 0; i < 13; ++i) g.NextAdminID();
  EXPECT_EQ(g.NextAdminID(), "A-00000010");
  EXPECT_EQ(g.NextBlackListKey(), "00000001");
}

TEST(GlobalState, ByteTotalsResetInOneStep) {
  TGlobalVar g;
  g.SumBytesIn(100);
  g.SumBytesIn(23);
  g.SumBytesOut(5);
  // The reset hands back 100 + 23 and leaves zero behind, without touching the outgoing total.
  EXPECT_EQ(g.ResetBytesIn(), 123);
  EXPECT_EQ(g.BytesIn(), 0);
  EXPECT_EQ(g.ResetBytesIn(), 0);
  EXPECT_EQ(g.ResetBytesOut(), 5);
}

TEST_F(SysVarValues, FontFamilyFallsBackOnBlankLanguageFonts) {
  TGlobalVar g;
  SysVars::FontFamily->SetsValue("Main");
  SysVars::FontFamily3->SetsValue("  \t ");
  EXPECT_EQ(g.FontFamily(3), "Main");
  SysVars::FontFamily3->SetsValue(" Serif");
  EXPECT_EQ(g.FontFamily(3), " Serif");  // untrimmed
  EXPECT_EQ(g.FontFamily(0), "Main");
  EXPECT_EQ(g.FontFamily(1), "Main");
  EXPECT_EQ(g.FontFamily(9), "Main");
  EXPECT_EQ(g.FontFamily(-1), "Main");
}

TEST_F(SysVarValues, CurrencyPairsPickTheirMember) {
  // Just one member of each pair is switched on, so picking the wrong one shows up. This relies on
  // the other members defaulting to a false value.
  SysVars::BalanceNegative->SetbValue(true);
  SysVars::AllowTransfers2->SetbValue(true);
  EXPECT_TRUE(BalanceNegativeFor(true));
  EXPECT_FALSE(BalanceNegativeFor(false));
  EXPECT_FALSE(AllowTransfersFor(true));
  EXPECT_TRUE(AllowTransfersFor(false));
}

}  // namespace
