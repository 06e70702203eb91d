#include "base/Money.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>

#include "base/TextHelpers.h"

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

int64_t Saturate(__int128 v) {
  if (v > kMax) return kMax;
  if (v < kMin) return kMin;
  return static_cast<int64_t>(v);
}

int64_t DivRound128(__int128 num, __int128 den) {
  if (den == 0) return 0;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  __int128 q = num / den;  // toward zero
  __int128 r = num % den;
  __int128 twice = (r < 0 ? -r : r) * 2;
  if (twice > den || (twice == den && (q % 2 != 0))) q += (num < 0) ? -1 : 1;
  return Saturate(q);
}

// Writes |units| digits with optional "," grouping.
void AppendDigits(std::string& out, uint64_t v, bool grouped) {
  char buf[32] = {};  // zeroed: g++ 12 cannot see that to_chars wrote what is read
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  std::string_view digits(buf, static_cast<size_t>(res.ptr - buf));
  if (!grouped) {
    out.append(digits);
    return;
  }
  size_t lead = digits.size() % 3;
  if (lead == 0) lead = 3;
  out.append(digits.substr(0, lead));
  for (size_t i = lead; i < digits.size(); i += 3) {
    out.push_back(',');
    out.append(digits.substr(i, 3));
  }
}

// The amount in cents (already rounded) as text with exactly two decimals, or with none.
std::string CentsText(int64_t cents, bool decimals, bool grouped) {
  std::string out;
  bool negative = cents < 0;
  uint64_t mag = negative ? uint64_t(0) - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  if (negative && mag != 0) out.push_back('-');
  if (!decimals) {
    AppendDigits(out, mag / 100, grouped);
    return out;
  }
  AppendDigits(out, mag / 100, grouped);
  out.push_back('.');
  unsigned frac = static_cast<unsigned>(mag % 100);
  out.push_back(static_cast<char>('0' + frac / 10));
  out.push_back(static_cast<char>('0' + frac % 10));
  return out;
}

// "00" to "99" one after another: two digits a step.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The eight digits of v (below 100,000,000, leading zeros included), one a byte, the first in the
// lowest byte: made at once in one word, four digits a lane of 32 bits, then two a lane of 16,
// then one a byte, dividing by constants.
uint64_t DigitBytes(uint64_t v) {
  uint64_t y = v / 10000 | (v % 10000) << 32;
  // Each lane / 100 (exact below 10,000).
  uint64_t z = ((y * 10486) >> 20) & 0x0000007F0000007Full;
  y = z | (y - z * 100) << 16;
  // Each lane / 10 (exact below 100).
  z = ((y * 103) >> 10) & 0x000F000F000F000Full;
  return z | (y - z * 10) << 8;
}

constexpr uint64_t kZeroBytes = 0x3030303030303030ull;

// The digits of v at out; returns the end. Up to sixteen digits are written eight at a time, each
// eight stored in one move (out has room for kMoneyTextMax): the first eight with their leading
// zeros shifted out, so up to eight bytes past the end are written too. No loop and no branch on
// the length.
char* WriteDigits(char* out, uint64_t v) {
  if (v < 10) {
    *out = static_cast<char>('0' + v);
    return out + 1;
  }
  if (v >= 10'000'000'000'000'000) return std::to_chars(out, out + kMoneyTextMax, v).ptr;
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t high = v / 100'000'000;
    uint64_t y = DigitBytes(high != 0 ? high : v);
    // The leading zeros: the first eight digits are not all zeros.
    const int zeros = std::countr_zero(y) / 8;
    y = (y + kZeroBytes) >> (8 * zeros);
    std::memcpy(out, &y, sizeof y);
    out += 8 - zeros;
    if (high == 0) return out;
    y = DigitBytes(v % 100'000'000) + kZeroBytes;
    std::memcpy(out, &y, sizeof y);
    return out + 8;
  }
  if (v >= 100'000'000) return std::to_chars(out, out + kMoneyTextMax, v).ptr;
  auto w = static_cast<uint32_t>(v);
  const size_t n = w < 100          ? 2
                   : w < 1000       ? 3
                   : w < 10000      ? 4
                   : w < 100000     ? 5
                   : w < 1000000    ? 6
                   : w < 10000000   ? 7
                                    : 8;
  char* p = out + n;
  while (w >= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs.data() + 2 * (w % 100), 2);
    w /= 100;
  }
  if (w >= 10)
    std::memcpy(p - 2, kDigitPairs.data() + 2 * w, 2);
  else
    p[-1] = static_cast<char>('0' + w);
  return out + n;
}

// MoneyText of a raw count. Whole amounts, the common case, are the units' digits; the rest are
// rounded to cents (ties to even).
char* WritePlainMoneyText(char* out, int64_t raw) {
  // On the magnitude: unsigned divisions are the cheaper, and ties to even round the same either
  // side of zero.
  const bool negative = raw < 0;
  const uint64_t mag = negative ? uint64_t(0) - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
  const uint64_t units = mag / kMoneyScale;
  if (units * kMoneyScale == mag) {
    if (negative) *out++ = '-';
    return WriteDigits(out, units);
  }
  uint64_t cents = mag / 100;
  const uint64_t rest = mag % 100;
  if (rest > 50 || (rest == 50 && cents % 2 != 0)) ++cents;
  if (negative && cents != 0) *out++ = '-';  // never "-0.00"
  out = WriteDigits(out, cents / 100);
  out[0] = '.';
  std::memcpy(out + 1, kDigitPairs.data() + 2 * (cents % 100), 2);
  return out + 3;
}

std::string PlainMoneyText(int64_t raw) {
  char buf[kMoneyTextMax];
  return std::string(buf, WritePlainMoneyText(buf, raw));
}

}  // namespace

int64_t DivRoundHalfEven(int64_t num, int64_t den) { return DivRound128(num, den); }

TMoney TMoney::FromUnits(int64_t units) { return TMoney(Saturate(static_cast<__int128>(units) * kMoneyScale)); }

TMoney TMoney::operator-() const { return TMoney(Saturate(-static_cast<__int128>(raw_))); }

TMoney operator*(TMoney a, int64_t n) { return TMoney(Saturate(static_cast<__int128>(a.raw_) * n)); }

TMoney TMoney::ScaledBy(int64_t num, int64_t den) const {
  return TMoney(DivRound128(static_cast<__int128>(raw_) * num, den));
}

TMoney TMoney::RoundedToCents() const { return TMoney(Saturate(static_cast<__int128>(DivRound128(raw_, 100)) * 100)); }

std::string MoneyText(TMoney amount) { return PlainMoneyText(amount.Raw()); }

char* WriteMoneyText(char* out, TMoney amount) { return WritePlainMoneyText(out, amount.Raw()); }

void AppendMoneyText(std::string& out, TMoney amount) {
  char buf[kMoneyTextMax];
  out.append(buf, WritePlainMoneyText(buf, amount.Raw()));
}

std::string GroupedMoneyText(TMoney amount) { return CentsText(DivRound128(amount.Raw(), 100), true, true); }

std::string ShortMoneyText(TMoney amount) {
  int64_t r = amount.Raw();
  const char* suffix = "";
  if (r >= 10'000'000'000'000) {
    suffix = "B";
    r = DivRound128(r, 1'000'000'000);
  } else if (r >= 10'000'000'000) {
    suffix = "M";
    r = DivRound128(r, 1'000'000);
  } else if (r >= 100'000'000) {
    suffix = "K";
    r = DivRound128(r, 1'000);
  }
  char buf[kMoneyTextMax + 1];
  char* end = WritePlainMoneyText(buf, r);
  if (*suffix != 0) *end++ = *suffix;
  return std::string(buf, end);
}

namespace {

// TextToMoney of the common texts, "20", "-7", "12.5", "0.25": at most 14 whole digits and two
// decimals, which fit 64 bits and need no rounding. False for anything else (the full parse decides).
bool ShortMoneyValue(std::string_view text, int64_t& raw) {
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  const char* const digits = p;
  int64_t v = 0;
  while (p != end && *p >= '0' && *p <= '9' && p - digits < 14) v = v * 10 + (*p++ - '0');
  const bool whole = p != digits;
  v *= kMoneyScale;
  if (p != end) {
    if (*p++ != '.') return false;
    int64_t scale = kMoneyScale / 10;
    const char* const fraction = p;
    while (p != end && *p >= '0' && *p <= '9' && p - fraction < 2) {
      v += (*p++ - '0') * scale;
      scale /= 10;
    }
    if (p != end || (!whole && p == fraction)) return false;
  } else if (!whole) {
    return false;
  }
  raw = negative ? -v : v;
  return true;
}

}  // namespace

bool TryTextToMoney(std::string_view text, TMoney& value) {
  const TMoney a = TextToMoney(text, TMoney::FromRaw(0)), b = TextToMoney(text, TMoney::FromRaw(1));
  if (a != b) return false;
  value = a;
  return true;
}

TMoney TextToMoney(std::string_view text, TMoney def) {
  text = TrimView(text);
  if (int64_t raw; ShortMoneyValue(text, raw)) return TMoney::FromRaw(raw);
  bool negative = false;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  __int128 whole = 0;
  size_t intDigits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    whole = whole * 10 + (text[i++] - '0');
    if (whole > kMax) return def;
    ++intDigits;
  }
  int cents = 0;        // first two fraction digits
  int fracDigits = 0;
  bool restNonZero = false;  // any non-zero digit after the third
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
  // Round the fraction to cents: above half up, below down, an exact half to the even cent.
  __int128 totalCents = whole * 100 + cents;
  if (third > 5 || (third == 5 && (restNonZero || (totalCents % 2 != 0)))) ++totalCents;
  __int128 raw = totalCents * 100;
  if (negative) raw = -raw;
  if (raw > kMax || raw < kMin) return def;
  return TMoney::FromRaw(static_cast<int64_t>(raw));
}

std::string FixedDecimalText(int count, double value) {
  if (count < 0) count = 0;
  if (count > 17) count = 17;
  if (!std::isfinite(value)) return count == 0 ? "0" : "0." + std::string(static_cast<size_t>(count), '0');
  // to_chars rounds the exact binary value correctly and never consults the locale.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, count);
  if (res.ec != std::errc()) return "0";
  std::string out(buf, res.ptr);
  // No "-0" or "-0.00" for a value that rounds to zero.
  if (!out.empty() && out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

bool CheckedAdd(TMoney a, TMoney b, TMoney& out) {
  int64_t r;
  if (__builtin_add_overflow(a.Raw(), b.Raw(), &r)) return false;
  out = TMoney::FromRaw(r);
  return true;
}

bool CheckedSub(TMoney a, TMoney b, TMoney& out) {
  int64_t r;
  if (__builtin_sub_overflow(a.Raw(), b.Raw(), &r)) return false;
  out = TMoney::FromRaw(r);
  return true;
}
