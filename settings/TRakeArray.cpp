/*
 * Converts a rake table to its short text and back; the text drops a repeated tail, and reading
 * fills it in again from the last item.
 */
#include "settings/TRakeArray.h"

#include <vector>

#include "base/TextHelpers.h"

std::string RakeArrayToText(const TRakeArray& Rake) {
  // Up to the last amount that differs from the one after it, and that one after it.
  int last = TRakeArray::kLow;
  // With 0, 0.25 and then 0.50 for 4 to 10 players, the last change is between 3 and 4, so last is
  // 4 and three amounts are written.
  for (int i = TRakeArray::kLow; i < TRakeArray::kHigh; ++i)
    if (Rake[i] != Rake[i + 1]) last = i + 1;
  std::string out;
  for (int i = TRakeArray::kLow; i <= last; ++i) {
    if (i > TRakeArray::kLow) out += ",";
    out += MoneyText(Rake[i]);
  }
  return out;
}

void TextToRakeArray(std::string_view Text, TRakeArray& Rake) {
  std::vector<std::string> items = SplitText(Text, ",");
  for (std::string& item : items) item = Trim(item);
  if (items.size() == 1 && items[0].empty()) items[0] = "0";
  const TMoney unreadable = TMoney::FromUnits(-1);
  for (int i = TRakeArray::kLow; i <= TRakeArray::kHigh; ++i) {
    const size_t k = static_cast<size_t>(i - TRakeArray::kLow);
    // "0,0.25" gives 0 for 2 players and 0.25 for 3 to 10.
    Rake[i] = TextToMoney(k < items.size() ? items[k] : items.back(), unreadable);
  }
}

bool IsZeroRakeArray(const TRakeArray& Rake) {
  for (const TMoney& m : Rake)
    if (!m.IsZero()) return false;
  return true;
}
