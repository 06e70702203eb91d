#include "tables/TableCommands.h"

#include <array>

#include "base/UnicodeText.h"

RingCommand FindRingCommand(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kNames = {
      "SeatRequest", "Register", "Unregister", "SeatPlayer", "UnseatPlayer", "AddChips",
      "ButtonClick", "SitOut",   "Reconnect",  "Straddle",   "MixedChoice",  "RunItTwice"};
  // An ASCII name (every client's) is compared byte by byte folding A-Z only, which for ASCII is
  // what SameText does; any other goes through SameText.
  // Every click comes here: an ASCII name is compared whole only with the names of its length and
  // first letter (which any name that folds onto it has).
  // A click, the command of every action, comes spelt as in the table nearly always: one compare.
  if (name == kNames[static_cast<size_t>(RingCommand::ButtonClick)]) return RingCommand::ButtonClick;
  unsigned char any = 0;
  for (const char c : name) any |= static_cast<unsigned char>(c);
  if (any >= 0x80) {
    for (size_t i = 0; i < kNames.size(); ++i)
      if (SameText(name, kNames[i])) return static_cast<RingCommand>(i);
    return RingCommand::None;
  }
  if (name.empty()) return RingCommand::None;
  const unsigned char first = static_cast<unsigned char>(name[0]) | 0x20;
  for (size_t i = 0; i < kNames.size(); ++i) {
    const std::string_view known = kNames[i];
    if (known.size() != name.size() || (static_cast<unsigned char>(known[0]) | 0x20) != first) continue;
    if (SameAsciiText(name, known)) return static_cast<RingCommand>(i);
  }
  return RingCommand::None;
}

TourneyTableCommand FindTourneyTableCommand(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kNames = {"Resign",  "Rebuy",         "AddOn",
                                                             "ButtonClick", "EndBreak", "ICMChop",
                                                             "ICMChopSelect", "Reconnect", "SitOut"};
  for (size_t i = 0; i < kNames.size(); ++i)
    if (name == kNames[i]) return static_cast<TourneyTableCommand>(i);
  return TourneyTableCommand::None;
}
