/*
 * Converts between amounts and their stored decimal text without loss. Raw counts 1/10000 of a
 * unit, so 100 is a cent: whole cents take the short MoneyText form, and other amounts are written
 * with three or four decimals, which the reader takes back unrounded.
 */
#include "accounts/StoredMoney.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "base/TextHelpers.h"

std::string StoredMoneyText(TMoney amount) {
  const int64_t raw = amount.Raw();
  if (raw % 100 == 0) return MoneyText(amount);
  const bool negative = raw < 0;
  // Negated as unsigned, since the lowest int64_t has no positive counterpart.
  const uint64_t mag = negative ? uint64_t(0) - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
  std::string out = negative ? "-" : "";
  out += std::to_string(mag / 10000);
  out += '.';
  char frac[5];
  uint64_t f = mag % 10000;
  for (int i = 3; i >= 0; --i) {
    frac[i] = static_cast<char>('0' + f % 10);
    f /= 10;
  }
  frac[4] = 0;
  // Three decimals are the least here, as the third or the fourth is not zero: a raw 165 gives
  // 0.0165 and 1250 gives 0.125.
  std::string fraction(frac);
  while (fraction.size() > 3 && fraction.back() == '0') fraction.pop_back();
  return out + fraction;
}

void AssignStoredMoneyText(std::string& out, TMoney amount) {
  if (amount.Raw() % 100 != 0) {
    out = StoredMoneyText(amount);
    return;
  }
  char buf[kMoneyTextMax];
  out.assign(buf, WriteMoneyText(buf, amount));
}

bool StoredTextToMoney(std::string_view text, TMoney& out) {
  text = TrimView(text);
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  __int128 whole = 0;
  size_t intDigits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    whole = whole * 10 + (text[i++] - '0');
    // Tested at each digit, so that a long run of digits cannot overflow whole.
    if (whole > std::numeric_limits<int64_t>::max()) return false;
    ++intDigits;
  }
  int64_t frac = 0;  // the first four decimals
  int fracDigits = 0;
  int fifth = 0;
  bool restNonZero = false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      const int d = text[i++] - '0';
      if (fracDigits < 4)
        frac = frac * 10 + d;
      else if (fracDigits == 4)
        fifth = d;
      else if (d != 0)
        restNonZero = true;
      ++fracDigits;
    }
  }
  if (i != text.size() || (intDigits == 0 && fracDigits == 0)) return false;
  for (int k = fracDigits; k < 4; ++k) frac *= 10;
  __int128 raw = whole * 10000 + frac;
  // Exactly half goes to the even neighbour: 0.00005 becomes 0 and 0.00015 becomes 0.0002.
  if (fifth > 5 || (fifth == 5 && (restNonZero || raw % 2 != 0))) ++raw;
  if (negative) raw = -raw;
  if (raw > std::numeric_limits<int64_t>::max() || raw < std::numeric_limits<int64_t>::min()) return false;
  out = TMoney::FromRaw(static_cast<int64_t>(raw));
  return true;
}
