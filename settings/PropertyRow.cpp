/*
 * Reads the text values of property rows as integers, money or pick-list choices. The three
 * integer readers share ReadWhole and differ in how they report a bad text: by an exception, a
 * false result or the caller's fallback.
 */
#include "settings/PropertyRow.h"

#include <climits>
#include <cstdint>
#include <stdexcept>

#include "base/TextHelpers.h"

namespace {

// Whole decimal digits with an optional leading "-" (no hexadecimal, no "+"), within 32 bits.
bool ReadWhole(const std::string& value, int& out) {
  const std::string text = Trim(value);
  if (text.empty()) return false;
  // A "-" counts only in front of something: "-5" passes, "-" and "5-" fail.
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] >= '0' && text[i] <= '9') && !(i == 0 && text[i] == '-' && text.size() > 1)) return false;
  // Digits too many for 64 bits come back as INT64_MIN, which the range test below refuses, as it
  // does "2147483648".
  const int64_t v = TextToInt64(text, INT64_MIN);
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int PropertyInt(const PropertyRow& prop, const char* name) {
  int value = 0;
  if (!ReadWhole(prop.Value, value))
    throw std::invalid_argument("'" + prop.Value + "' is not a valid integer value for " + name);
  return value;
}

bool TryPropertyInt(const PropertyRow& prop, int& value) { return ReadWhole(prop.Value, value); }

int PropertyIntOr(const PropertyRow& prop, int fallback) {
  int value = 0;
  return ReadWhole(prop.Value, value) ? value : fallback;
}

TMoney PropertyMoneyOr(const PropertyRow& prop, TMoney fallback) { return TextToMoney(prop.Value, fallback); }

bool InPickList(const std::string& pickList, const std::string& value) {
  for (const std::string& item : SplitText(pickList, "|"))
    if (item == value) return true;
  return false;
}
