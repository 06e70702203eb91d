#include "sessions/Suspension.h"

#include <cmath>
#include <mutex>
#include <set>
#include <utility>

#include "base/DateText.h"
#include "base/LogSink.h"
#include "base/UnicodeText.h"

namespace {

// Each unreadable value is reported once; the set is bounded so a flood of bad values cannot
// grow it without end (later ones are then reported again, which is harmless).
bool FirstReport(const std::string& key) {
  static std::mutex lock;
  static std::set<std::string> reported;
  std::lock_guard<std::mutex> guard(lock);
  if (reported.size() >= 1000) reported.clear();
  return reported.insert(key).second;
}

}  // namespace

TSuspension ReadSuspension(const std::string& Text, const std::string& What, const std::string& Player,
                           TDateTime now) {
  TSuspension s;
  // An account made without the field has it empty: never suspended.
  if (Text == "0000-00-00 00:00" || Text.empty()) return s;
  TDateTime until = IsValidDateTimeText(Text) ? TextToDateTime(Text) : 0;
  if (Text == "9999-99-99 99:99" || until == 0) {
    if (Text != "9999-99-99 99:99" && FirstReport(Player + "\n" + What + "\n" + Text))
      LogError("Unreadable " + What + " value of " + Player + " (" + Utf8Left(Text, 40) +
               "): treated as suspended indefinitely");
    s.Suspended = true;
    s.Indefinite = true;
    return s;
  }
  if (until <= now) return s;
  s.Suspended = true;
  s.UntilUTC = LocalToUTCText(Text, 16);
  const int64_t m = static_cast<int64_t>(std::floor((until - now) * 1440.0 + 1e-9));
  s.Days = m / 1440;
  s.Hours = (m / 60) % 24;
  s.Minutes = m % 60;
  if (s.Days == 0 && s.Hours == 0 && s.Minutes == 0) s.Minutes = 1;
  return s;
}
