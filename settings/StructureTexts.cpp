/*
 * Supplies the default blind and payout texts, checks edited ones and takes a tournament table's
 * name apart. The blind check answers yes or no, while the payout check walks the rows and the
 * columns of each row and returns the first fault, so the order of its tests decides which message
 * appears. Nothing is kept between calls except the two default texts.
 */
#include "settings/StructureTexts.h"

#include <cstdint>
#include <vector>

#include "base/Money.h"
#include "base/TStringList2.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"

namespace {

// A whole number as TextToInt reads it; false when the text is none.
bool ReadInt(std::string_view text, int& value) {
  // TextToInt gives back its second argument for a text it cannot read, so two different fallbacks
  // expose a bad text: "7" reads as 7 both times, "x" as 0 and then 1. On failure value stays
  // untouched.
  const int a = TextToInt(text, 0), b = TextToInt(text, 1);
  if (a != b) return false;
  value = a;
  return true;
}

bool ReadMoney(std::string_view text, TMoney& value) { return TryTextToMoney(text, value); }

std::string InRow(int row) { return " in row " + IntText(row); }

std::string PercentageColumn(int column) { return "percentage column " + IntText(column); }

}  // namespace

const std::string& DefaultBlindStructure() {
  // Built at the first call, so it can be used during start-up whatever the order in which other
  // statics are initialised.
  static const std::string text =
      "10/20/0, 15/30/0, 25/50/0, 50/100/0, 75/150/0, 100/200/0, 100/200/25, 200/400/25, 300/600/50, "
      "400/800/50, 600/1200/75, 800/1600/75, 1000/2000/100, 1500/3000/150, 2000/4000/200, 3000/6000/300, "
      "4000/8000/400, 6000/12000/600, 8000/16000/800, 10000/20000/1000, 15000/30000/1500, 20000/40000/2000, "
      "25000/50000/2500, 35000/70000/3500, 45000/90000/4500, 55000/110000/5500, 70000/140000/7000, "
      "85000/170000/8500, 100000/200000/10000, 125000/250000/12500";
  return text;
}

const std::string& DefaultPayoutStructure() {
  // Each row must pass ValidatePayoutStructure when edited. In the row 101-200 the first ten
  // places add up to 90.00, and 1.00x10 brings the remaining 10.00.
  static const std::string text =
      "2-4, 100.00|5-7, 65.00, 35.00|8-10, 50.00, 30.00, 20.00|11-20, 45.00, 28.00, 17.00, 10.00|"
      "21-40, 36.00, 23.00, 15.00, 11.00, 8.00, 7.00|41-70, 30.00, 20.00, 14.00, 10.00, 8.00, 7.00, 6.00, 5.00|"
      "71-100, 29.00, 18.00, 12.50, 10.00, 8.00, 6.50, 5.50, 4.50, 3.50, 2.50|"
      "101-200, 28.00, 17.50, 11.50, 8.50, 7.00, 5.50, 4.50, 3.50, 2.50, 1.50, 1.00x10|"
      "201-400, 27.00, 16.50, 10.50, 8.00, 6.25, 4.75, 3.75, 2.75, 1.75, 1.25, 0.75x10, 0.50x20|"
      "401-700, 26.00, 15.50, 10.00, 7.50, 6.00, 4.50, 3.50, 2.50, 1.50, 1.00, 0.65x10, 0.40x20, 0.25x30|"
      "701-1000, 25.00, 15.00, 10.00, 7.25, 5.50, 4.25, 3.25, 2.25, 1.25, 0.75, 0.55x10, 0.40x20, 0.25x30, "
      "0.15x30";
  return text;
}

bool IsValidBlindStructure(std::string_view Text) {
  TStringList2 levels;
  // Separators become line breaks so that the string list does the splitting. "10/20/0,15/30/0"
  // has no blank after the comma, stays one level and fails below with five parts.
  levels.SetText(ReplaceAll(Text, ", ", "\r\n"));
  if (levels.empty()) return false;
  for (const std::string& level : levels) {
    const std::vector<std::string> parts = SplitText(TrimView(level), "/");
    if (parts.size() != 3) return false;
    for (const std::string& part : parts) {
      int v;
      if (!ReadInt(part, v) || v < 0) return false;
    }
  }
  return true;
}

std::string ValidatePayoutStructure(std::string_view Text) {
  if (TrimView(Text).empty()) return "structure is empty";
  const std::vector<std::string> rows = SplitText(Text, "|");
  if (rows.empty()) return "structure has no rows";
  int previousHigh = 1;  // the first range starts at 2
  for (size_t r = 0; r < rows.size(); ++r) {
    const int n = static_cast<int>(r) + 1;
    if (TrimView(rows[r]).empty()) return "row " + IntText(n) + " is empty";
    const std::vector<std::string> columns = SplitText(rows[r], ",");
    if (columns.size() < 2) return "fewer than 2 columns found" + InRow(n);

    const std::string_view range = TrimView(columns[0]);
    // The search starts at the second character so that a leading minus is not taken for the
    // separator: "-5-7" splits into "-5" and "7".
    const size_t hyphen = range.size() > 1 ? range.find('-', 1) : std::string_view::npos;
    if (hyphen == std::string_view::npos) return "missing hyphen" + InRow(n);
    int low, high;
    if (!ReadInt(range.substr(0, hyphen), low)) return "invalid low range entrants" + InRow(n);
    if (!ReadInt(range.substr(hyphen + 1), high)) return "invalid high range entrants" + InRow(n);
    if (low < 2) return "entrants range less than 2" + InRow(n);
    if (high < low) return "invalid entrants range" + InRow(n);
    // After "2-4" the next row must start at 5; 6 would leave a gap and 4 an overlap. The sum is
    // made in 64 bits because previousHigh may be the largest int.
    if (static_cast<int64_t>(low) != static_cast<int64_t>(previousHigh) + 1)
      return "non-contiguous entrants range" + InRow(n);
    previousHigh = high;

    TMoney total;
    for (size_t c = 1; c < columns.size(); ++c) {
      // Column 0 is the range, so the index is already the place of the percentage counted from 1.
      const int column = static_cast<int>(c);
      const std::string_view cell = TrimView(columns[c]);
      if (cell.empty()) return PercentageColumn(column) + " is empty" + InRow(n);
      std::string_view percentage = cell;
      int count = 1;
      // "0.50x20" gives a share of 0.50 and a count of 20, which adds 10.00 to the total; without
      // an "x" the count stays 1.
      if (const size_t x = cell.find_first_of("xX"); x != std::string_view::npos) {
        percentage = TrimView(cell.substr(0, x));
        if (!ReadInt(TrimView(cell.substr(x + 1)), count)) return PercentageColumn(column) + " has invalid multiplier" + InRow(n);
        if (count < 1) return PercentageColumn(column) + " has multiplier less than 1" + InRow(n);
      }
      TMoney share;
      if (!ReadMoney(percentage, share)) return PercentageColumn(column) + " has invalid number" + InRow(n);
      if (share <= TMoney()) return PercentageColumn(column) + " is not greater than zero" + InRow(n);
      total += share * count;
    }
    // Within 0.001 of 100.00 (10 raw units).
    const int64_t diff = total.Raw() - TMoney::FromUnits(100).Raw();
    // A difference of exactly 10 raw units already fails; 99.99 is 100 units short.
    if (diff <= -10 || diff >= 10) return "percentage total does not add up to 100.00" + InRow(n);
  }
  return "";
}

void SplitTourneyTableName(std::string_view Name, std::string& Tournament, int& TableNumber) {
  const size_t blank = Name.rfind(' ');
  // Searching backwards lets the ID itself contain " - ": "Sunday - Main - Table 12" gives "Sunday
  // - Main" and 12. A blank at position 0 is excluded because blank - 1 would wrap round and
  // search the whole name.
  const size_t hyphen =
      (blank == std::string_view::npos || blank == 0) ? std::string_view::npos : Name.rfind('-', blank - 1);
  if (hyphen == std::string_view::npos) {
    Tournament = std::string(Name);
    TableNumber = 0;
    return;
  }
  std::string_view id = Name.substr(0, hyphen);
  // One blank is dropped, the one belonging to " - "; further blanks stay part of the ID.
  if (!id.empty() && id.back() == ' ') id.remove_suffix(1);
  // Name is read again below, so it must not be a view of the string passed as Tournament.
  Tournament = std::string(id);
  // At most four characters are read, so "12345" gives 1234.
  TableNumber = TextToInt(Utf8Left(Name.substr(blank + 1), 4), 0);
}
