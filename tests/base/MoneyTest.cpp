#include "base/Money.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TMoney Raw(int64_t r) { return TMoney::FromRaw(r); }

TEST(Money, MoneyText) {
  struct {
    int64_t raw;
    const char* text;
  } cases[] = {
      {125000, "12.50"},       {120000, "12"},        {1, "0.00"},          {-30000, "-3"},
      {10000000000, "1000000"}, {123450, "12.34"},     {123550, "12.36"},    // cents ties to even
      {123451, "12.35"},       {-123450, "-12.34"},   {-1, "0.00"},         {0, "0"},
      {std::numeric_limits<int64_t>::max(), "922337203685477.58"},
      {std::numeric_limits<int64_t>::min(), "-922337203685477.58"},
  };
  for (const auto& c : cases) EXPECT_EQ(MoneyText(Raw(c.raw)), c.text) << c.raw;
}

TEST(Money, GroupedMoneyText) {
  struct {
    int64_t raw;
    const char* text;
  } cases[] = {{12345000, "1,234.50"}, {0, "0.00"}, {9990000, "999.00"}, {10000000, "1,000.00"},
               {-12345678900000, "-1,234,567,890.00"}, {1000000000, "100,000.00"}};
  for (const auto& c : cases) EXPECT_EQ(GroupedMoneyText(Raw(c.raw)), c.text) << c.raw;
}

TEST(Money, ShortMoneyText) {
  struct {
    int64_t raw;
    const char* text;
  } cases[] = {
      {125000000, "12.50K"},        {100000000, "10K"},        {99995000, "9999.50"},
      {99999900, "9999.99"},        {12345678900000, "1.23B"}, {10000000000000, "1B"},
      {25000000000, "2.50M"},       {10000000000, "1M"},       {99999990000, "10M"},  // 9.999999M rounds up
      {-500000000, "-50000"},       {0, "0"},                  {123456789, "12.35K"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortMoneyText(Raw(c.raw)), c.text) << c.raw;
}

TEST(Money, TextToMoney) {
  const TMoney def = Raw(-777);
  struct {
    const char* text;
    int64_t raw;  // -777 = the default came back
  } cases[] = {
      {"7.125", 71200}, {"7.375", 73800}, {"7.135", 71400}, {"7.1251", 71300}, {"12", 120000},
      {"-7.125", -71200}, {"-0.5", -5000}, {".5", 5000}, {"5.", 50000}, {" 3.10 ", 31000},
      {"0.005", 0}, {"0.015", 200}, {"+2", 20000},
      {"1,000", -777}, {"", -777}, {"abc", -777}, {"$5", -777}, {"1e3", -777}, {".", -777}, {"-", -777},
      {"1.2.3", -777}, {"99999999999999999999", -777}, {"922337203685477", 9223372036854770000},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToMoney(c.text, def).Raw(), c.raw) << c.text;
}

TEST(Money, FixedDecimalText) {
  struct {
    int count;
    double v;
    const char* text;
  } cases[] = {{2, 0.05, "0.05"},  {1, 12.5, "12.5"},    {0, 2.5, "2"},      {0, 3.5, "4"},
               {2, 0.125, "0.12"}, {2, 0.375, "0.38"},    {3, 1, "1.000"},   {1, -0.01, "0.0"},
               {1, 99.95, "100.0"}};  // 99.95 is stored just above .95
  for (const auto& c : cases) EXPECT_EQ(FixedDecimalText(c.count, c.v), c.text) << c.v;
}

TEST(Money, ArithmeticSaturatesAndRoundsHalfEven) {
  const TMoney max = Raw(std::numeric_limits<int64_t>::max());
  EXPECT_EQ(max + Raw(1), max);
  EXPECT_EQ((-max - Raw(5)).Raw(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(TMoney::FromUnits(3) * 4, TMoney::FromUnits(12));
  EXPECT_EQ(Raw(5).ScaledBy(1, 2).Raw(), 2);  // 2.5 -> 2
  EXPECT_EQ(Raw(7).ScaledBy(1, 2).Raw(), 4);  // 3.5 -> 4
  EXPECT_EQ(Raw(-7).ScaledBy(1, 2).Raw(), -4);
  EXPECT_EQ(TMoney::FromUnits(100).ScaledBy(5, 100), TMoney::FromUnits(5));
  EXPECT_EQ(Raw(123450).RoundedToCents().Raw(), 123400);
  EXPECT_EQ(Raw(1).ScaledBy(1, 0).Raw(), 0);
  EXPECT_LT(Raw(-1), Raw(0));
}

}  // namespace

#include <clocale>
#include <locale>

#include "base/TextHelpers.h"

namespace {

// Numbers never go through the C or C++ locale: under a German one ("," decimal, "." thousands)
// every text keeps "." and ",".
TEST(Money, TextsIgnoreTheMachineLocale) {
  std::string old = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
  std::locale oldGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
  EXPECT_EQ(MoneyText(TMoney::FromRaw(125000)), "12.50");
  EXPECT_EQ(GroupedMoneyText(TMoney::FromRaw(12345000)), "1,234.50");
  EXPECT_EQ(ShortMoneyText(TMoney::FromRaw(125000000)), "12.50K");
  EXPECT_EQ(TextToMoney("7.375", TMoney()).Raw(), 73800);
  EXPECT_EQ(TextToMoney("7,375", TMoney::FromRaw(-1)).Raw(), -1);
  EXPECT_EQ(FixedDecimalText(1, 12.5), "12.5");
  EXPECT_EQ(IntText(1234567), "1234567");
  std::locale::global(oldGlobal);
  std::setlocale(LC_ALL, old.c_str());
}

}  // namespace

TEST(Money, CheckedSumsRefuseToLeaveTheRangeAndLeaveTheTargetAlone) {
  const TMoney max = TMoney::FromRaw(std::numeric_limits<int64_t>::max());
  const TMoney min = TMoney::FromRaw(std::numeric_limits<int64_t>::min());
  const TMoney one = TMoney::FromRaw(1), untouched = TMoney::FromRaw(42);
  struct Case { TMoney a, b; bool add, ok; TMoney want; } cases[] = {
      {max, one, true, false, untouched},    {max - one, one, true, true, max},
      {min, one, false, false, untouched},   {min + one, one, false, true, min},
      {TMoney(), min, false, false, untouched}, {one, one, false, true, TMoney()},
  };
  for (const Case& c : cases) {
    TMoney out = untouched;
    EXPECT_EQ(c.add ? CheckedAdd(c.a, c.b, out) : CheckedSub(c.a, c.b, out), c.ok) << c.a.Raw() << (c.add ? " + " : " - ") << c.b.Raw();
    EXPECT_EQ(out.Raw(), c.want.Raw());
  }
}
