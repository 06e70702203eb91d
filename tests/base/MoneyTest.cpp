/*
 * Checks how fixed-point money amounts become text, are read back from text, and are added and
 * scaled. Tables with hand-written results pin the rounding, sign and limit rules. A plain version
 * of the writing and parsing rules in a nested namespace then serves as the yardstick: sample
 * amounts and typed texts go through both it and the production routines, and the answers must be
 * equal. The samples come from a fixed seed, so a failing amount turns up again on the next run.
 */
#include "base/Money.h"
#include "base/MoneyDigits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

// A raw value counts ten-thousandths of a unit, so 125000 is 12.50 and one cent is 100 raw.
TMoney Raw(int64_t r) { return TMoney::FromRaw(r); }

// Whole amounts drop the decimals, anything else is rounded to cents and keeps two. So 0 gives "0"
// but raw 1 gives "0.00", and -1 loses its minus sign because it rounds to zero.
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

// Shortening starts at 10,000 units: 9999.99 stays written out and 10,000 becomes "10K". The
// decimals vanish when the scaled figure rounds to a whole number. Negative amounts stay written
// out, as -50,000 shows.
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

// Rounding goes by the decimal digits, ties to even: "7.125" is 712.5 cents and gives 712, but
// "7.1251" is past the half and gives 713. Malformed or out-of-range text returns the caller's
// default, not a partial value.
TEST(Money, TextToMoney) {
  // Parsed amounts are whole cents and so multiples of 100 raw. -777 can't be one, which makes the
  // returned default unmistakable.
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

// Rounding works on the stored binary value, and exact ties go to even: 0.125 gives "0.12" and
// 0.375 gives "0.38". A negative value that rounds to zero is written without its sign.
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
  // -max is one above the minimum, so taking 5 more would pass the limit and must stop there.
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
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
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
  // The C++ locale goes back first, since setting a named global locale also sets the C one. The
  // checks above are EXPECTs, so a failed one still reaches these lines.
  std::locale::global(oldGlobal);
  std::setlocale(LC_ALL, old.c_str());
}

}  // namespace

TEST(Money, CheckedSumsRefuseToLeaveTheRangeAndLeaveTheTargetAlone) {
  const TMoney max = TMoney::FromRaw(std::numeric_limits<int64_t>::max());
  const TMoney min = TMoney::FromRaw(std::numeric_limits<int64_t>::min());
  const TMoney one = TMoney::FromRaw(1), untouched = TMoney::FromRaw(42);
  // The limits are probed from both sides: max - 1 plus 1 lands exactly on max and succeeds, while
  // 0 - min would be one more than max and fails. A refused sum must leave the 42 in the target.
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

#include <charconv>
#include <random>
#include <string_view>
#include <vector>

namespace {

// The routines as they were before the texts were written straight into buffers: the reference
// the fast paths must equal, value for value.
namespace reference {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

int64_t Saturate(__int128 v) { return v > kMax ? kMax : v < kMin ? kMin : static_cast<int64_t>(v); }

// Truncates toward zero, then compares twice the remainder with the divisor to decide whether to
// step away from zero. For -7 / 2 the quotient is -3 and the remainder -1; 2 equals 2 and -3 is
// odd, so the result is -4, while -5 / 2 stays at -2.
int64_t DivRound128(__int128 num, __int128 den) {
  if (den == 0) return 0;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  __int128 q = num / den;
  __int128 r = num % den;
  __int128 twice = (r < 0 ? -r : r) * 2;
  // The direction comes from num because q may be 0 and carry no sign: -3 / 4 truncates to 0 and
  // must become -1.
  if (twice > den || (twice == den && (q % 2 != 0))) q += (num < 0) ? -1 : 1;
  return Saturate(q);
}

std::string CentsText(int64_t cents) {
  std::string out;
  bool negative = cents < 0;
  // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude has no
  // signed counterpart.
  uint64_t mag = negative ? uint64_t(0) - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  if (negative && mag != 0) out.push_back('-');
  out += std::to_string(mag / 100);
  out.push_back('.');
  unsigned frac = static_cast<unsigned>(mag % 100);
  out.push_back(static_cast<char>('0' + frac / 10));
  out.push_back(static_cast<char>('0' + frac % 10));
  return out;
}

std::string MoneyText(int64_t raw) {
  // Tested before rounding, so 9999 raw, which rounds to 100 cents, reads "1.00" and not "1".
  if (raw % kMoneyScale == 0) return std::to_string(raw / kMoneyScale);
  return CentsText(DivRound128(raw, 100));
}

// The first two fraction digits become cents, the third decides the rounding, and later ones only
// tell whether a tie is exact. "1.245" stays at 124 cents, while "1.2450001" has something after
// the 5 and becomes 125.
TMoney TextToMoney(std::string_view text, TMoney def) {
  text = TrimView(text);
  bool negative = false;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  __int128 whole = 0;
  size_t intDigits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    whole = whole * 10 + (text[i++] - '0');
    // Stopping here keeps the accumulator small, so a digit string of any length can't overflow
    // the 128-bit value.
    if (whole > kMax) return def;
    ++intDigits;
  }
  int cents = 0;
  int fracDigits = 0;
  bool restNonZero = false;
  int third = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      int d = text[i++] - '0';
      if (fracDigits < 2) cents = cents * 10 + d;
      else if (fracDigits == 2) third = d;
      else if (d != 0) restNonZero = true;
      ++fracDigits;
    }
  }
  if (i != text.size() || (intDigits == 0 && fracDigits == 0)) return def;
  if (fracDigits == 1) cents *= 10;
  __int128 totalCents = whole * 100 + cents;
  if (third > 5 || (third == 5 && (restNonZero || (totalCents % 2 != 0)))) ++totalCents;
  __int128 raw = totalCents * 100;
  if (negative) raw = -raw;
  // Checked after rounding and with the sign applied: "922337203685477.59" is 9223372036854775900
  // raw, past the maximum, and gives the default, while the same amount ending in ".58" still
  // fits.
  if (raw > kMax || raw < kMin) return def;
  return TMoney::FromRaw(static_cast<int64_t>(raw));
}

}  // namespace reference

// Amounts of every shape: whole, whole cents, fractions of a cent on both sides of the half and on
// it, around zero, at the limits, and random ones of every size.
std::vector<int64_t> SampleAmounts() {
  std::vector<int64_t> raws = {0, 1, -1, 49, 50, 51, -49, -50, -51, 150, -150, 250, -250, 99, 100, 101,
                               9999, 10000, 10001, -10000, 5000, -5000, 12345, 125000, 120000, 123450, 123550,
                               reference::kMax, reference::kMin, reference::kMax - 1, reference::kMin + 1,
                               reference::kMax / 100 * 100, reference::kMin / 100 * 100,
                               reference::kMax / 10000 * 10000, reference::kMin / 10000 * 10000};
  std::mt19937_64 rng(25);
  for (int i = 0; i < 200000; ++i) {
    const int digits = static_cast<int>(rng() % 19) + 1;
    int64_t limit = 1;
    // Grows to 10^digits but stops at the int64_t maximum, as 10^19 wouldn't fit.
    for (int d = 0; d < digits; ++d) limit = limit > reference::kMax / 10 ? reference::kMax : limit * 10;
    int64_t v = static_cast<int64_t>(rng() % static_cast<uint64_t>(limit));
    switch (rng() % 4) {
      case 0: v -= v % kMoneyScale; break;  // whole
      case 1: v -= v % 100; break;          // whole cents
      case 2: v = v - v % 100 + 50; break;  // a tie
      default: break;
    }
    raws.push_back(rng() % 2 ? -v : v);
  }
  return raws;
}

TEST(Money, TextWritersEqualTheReferenceOverManyAmounts) {
  std::string appended = "x";
  for (int64_t raw : SampleAmounts()) {
    const std::string want = reference::MoneyText(raw);
    ASSERT_EQ(MoneyText(TMoney::FromRaw(raw)), want) << raw;
    char buf[kMoneyTextMax];
    ASSERT_EQ(std::string(buf, WriteMoneyText(buf, TMoney::FromRaw(raw))), want) << raw;
    ASSERT_EQ(std::string_view(MoneyDigits(TMoney::FromRaw(raw))), want) << raw;
    appended.resize(1);
    AppendMoneyText(appended, TMoney::FromRaw(raw));
    ASSERT_EQ(appended, "x" + want) << raw;
  }
}

// Whole amounts and cents are written as one word of digits with the leading zeros shifted out:
// every amount below 200,000 and both sides of every power of ten, whole and in cents, each digit
// where the library puts it, and nothing written past the room a writer is given.
TEST(Money, AmountsOfEveryLengthAreWrittenDigitForDigit) {
  std::vector<int64_t> units;
  for (int64_t u = 0; u < 200000; ++u) units.push_back(u);
  // Up to the largest whole amounts (below 922,337,203,685,477).
  for (int64_t p = 10; p <= 10'000'000'000'000; p *= 10)
    for (int64_t u : {p - 1, p, p + 1, 2 * p - 1, 5 * p + 7}) units.push_back(u);
  units.push_back(12345678);
  units.push_back(87654321);
  // Each count gives two whole amounts and two in cents: for 5 the texts are "5", "-5", "0.42" and
  // "-0.05".
  for (int64_t u : units)
    for (int64_t raw : {u * kMoneyScale, -u * kMoneyScale, u * 100 + 3700, -u * 100}) {
      const std::string want = reference::MoneyText(raw);
      // One guard byte lies on each side of the space the writer may use, so a changed '#' reveals
      // a write outside it.
      char room[kMoneyTextMax + 2];
      std::memset(room, '#', sizeof room);
      char* end = WriteMoneyText(room + 1, TMoney::FromRaw(raw));
      ASSERT_EQ(std::string(room + 1, end), want) << raw;
      EXPECT_EQ(room[0], '#') << raw;
      EXPECT_EQ(room[kMoneyTextMax + 1], '#') << raw;
    }
}

TEST(Money, TextToMoneyEqualsTheReferenceOverManyTexts) {
  const TMoney def = TMoney::FromRaw(-777);
  std::vector<std::string> texts = {"", " ", "-", "+", ".", "-.", "+.5", "-.5", "5.", "-5.", "0", "-0", "00012",
                                    "1.", "1.2", "1.23", "1.234", "1.235", "1.245", "1.2450001", "0.005", "0.015",
                                    "12345678901234", "123456789012345", "1234567890123456", "99999999999999.99",
                                    "999999999999999.99", "922337203685477.58", "922337203685477.5807",
                                    "922337203685477.59", "-922337203685477.58", "1,000", "1e3", "$5", "5$",
                                    "1.2.3", "--1", "+-1", " 7.5 ", "\t20\r\n", "20 0", "0x10", "１"};
  for (int64_t raw : SampleAmounts()) {
    // The texts that reach the server: the money texts themselves, and amounts typed in other ways.
    if (raw % 7 == 0) texts.push_back(reference::MoneyText(raw));
    // The remainder is made positive so that no second minus lands after the point. Up to three
    // digits exercise the rounding: 9999 turns into "99.999", which parses as 100.
    if (raw % 11 == 0) texts.push_back(std::to_string(raw / 100) + "." + std::to_string(raw % 1000 < 0 ? -(raw % 1000) : raw % 1000));
    if (raw % 13 == 0) texts.push_back(std::to_string(raw % 100000000) + ".5");
  }
  for (const std::string& text : texts)
    ASSERT_EQ(TextToMoney(text, def).Raw(), reference::TextToMoney(text, def).Raw()) << '"' << text << '"';
}

}  // namespace
