/*
 * Turns a prize pool and a payout structure into the prize of each place, working in whole
 * multiples of the smallest prize so that no prize but the first holds a fraction of one. Compute
 * picks the structure line for the field size, gives each place its percentage, counts the equal
 * top prizes for a chop, and only then hands out what rounding left over. That order matters,
 * because the leftovers can make equal prizes differ. Prize reads the finished table by place,
 * counted from 1.
 */
#include "tournaments/PrizeTable.h"

#include <algorithm>
#include <cstdint>

#include "base/TextHelpers.h"

namespace {

// num / den rounded to the nearest whole number, halves to the even one (den > 0).
int64_t RoundHalfEven128(__int128 num, __int128 den) {
  __int128 q = num / den, r = num % den;
  // Division truncates toward zero, so a negative remainder is moved up to make q the floor: -7 /
  // 2 goes from -3 rest -1 to -4 rest 1.
  if (r < 0) {
    r += den;
    --q;
  }
  const __int128 twice = 2 * r;
  if (twice > den || (twice == den && (q % 2) != 0)) ++q;
  return static_cast<int64_t>(q);
}

// The items of one structure line: split at ",", each cut at its first blank after the leading
// blanks.
std::vector<std::string> LineItems(std::string_view line) {
  std::vector<std::string> items;
  for (const std::string& raw : SplitText(line, ",")) {
    std::string item = raw;
    const size_t start = item.find_first_not_of(' ');
    item = start == std::string::npos ? std::string() : item.substr(start);
    const size_t blank = item.find(' ');
    if (blank != std::string::npos) item.resize(blank);
    items.push_back(item);
  }
  return items;
}

int WholeNumber(std::string_view text) { return TextToInt(text, 0); }

}  // namespace

TMoney PrizeTable::Prize(int place) const {
  // Unpaid places give a zero amount, so callers may ask beyond the table.
  if (place < 1 || place > static_cast<int>(Prizes.size())) return TMoney();
  return Prizes[static_cast<size_t>(place - 1)];
}

PrizeTable PrizeTable::Compute(TMoney Pool, TMoney MinPrize, int Entrants, int PlacesCap, std::string_view Payout,
                               std::string_view AutoChop, const std::vector<std::string>& Tickets) {
  PrizeTable t;
  t.Pool = Pool;
  t.Prizes.push_back(Pool);
  t.Places = Pool > TMoney() ? 1 : 0;
  const int64_t unit = MinPrize > TMoney() ? MinPrize.Raw() : 1;
  // Whole units; the part of a unit left over goes to first place.
  int64_t left = Pool > TMoney() ? Pool.Raw() / unit : 0;
  const TMoney residue = Pool > TMoney() ? TMoney::FromRaw(Pool.Raw() - left * unit) : TMoney();
  // The line whose range holds the field (the last one beyond every range).
  std::vector<std::string> chosen;
  bool found = false;
  for (const std::string& line : SplitText(Payout, "|")) {
    const std::vector<std::string> items = LineItems(line);
    if (items.empty()) continue;
    const std::string& range = items[0];
    const size_t dash = range.find('-');
    const int min = WholeNumber(range.substr(0, dash));
    const int max = dash == std::string::npos ? min : WholeNumber(range.substr(dash + 1, 4));
    // Lines are expected in rising order. When the field falls in a gap between two ranges, the
    // earlier line stays chosen; below the first range none is, and first place keeps the whole
    // pool.
    if (min > Entrants) break;
    chosen = items;
    found = true;
    if (max >= Entrants) break;
  }
  const int cap = std::clamp(PlacesCap, 1, 1000);
  if (found) {
    t.Places = 0;
    t.Prizes.clear();
    for (size_t k = 1; k < chosen.size(); ++k) {
      const std::string& item = chosen[k];
      const size_t x = item.find_first_of("xX");
      const TMoney percent = TextToMoney(item.substr(0, x), TMoney());
      const int count = x == std::string::npos ? 1 : WholeNumber(item.substr(x + 1, 4));
      for (int c = 0; c < count && t.Places < cap; ++c) {
        int64_t units = percent > TMoney() && Pool > TMoney()
                            ? RoundHalfEven128(static_cast<__int128>(Pool.Raw()) * percent.Raw(),
                                               static_cast<__int128>(unit) * 100 * TMoney::FromUnits(1).Raw())
                            : 0;
        // Rounding up must not pay out more than the pool: 7 units at 50 and 50 percent round to 4
        // and 4, and the second is cut to 3.
        units = std::min(units, left);
        left -= units;
        ++t.Places;
        t.Prizes.push_back(TMoney::FromRaw(units * unit));
      }
    }
    // A line that names no paying place still pays the pool: to first place.
    if (t.Places == 0) {
      t.Places = Pool > TMoney() ? 1 : 0;
      t.Prizes.assign(1, TMoney());
    }
  }
  if (AutoChop != "No") {
    t.ChopCount = 1;
    // With no pool, equal leading tickets are counted instead of equal prizes.
    if (Pool > TMoney() && t.Places > 1) {
      for (int j = 1; j < t.Places && t.Prizes[static_cast<size_t>(j)] == t.Prizes[0]; ++j) ++t.ChopCount;
    } else if (Pool <= TMoney() && Tickets.size() > 1) {
      for (size_t j = 1; j < Tickets.size() && Tickets[j] == Tickets[0]; ++j) ++t.ChopCount;
    }
    t.ChopCount = std::min(t.ChopCount, cap);
    if (t.ChopCount == 1) t.ChopCount = 0;
  }
  if (found && t.Places > 0 && left > 0) {
    // Five units left over three places are added as 2, 2 and 1.
    const int64_t each = left / t.Places, extra = left % t.Places;
    for (int j = 0; j < t.Places; ++j)
      t.Prizes[static_cast<size_t>(j)] += TMoney::FromRaw((each + (j < extra ? 1 : 0)) * unit);
  }
  if (found && t.Places > 0) t.Prizes[0] += residue;
  if (Pool <= TMoney()) t.Places = 0;
  return t;
}
