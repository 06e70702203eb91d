#include "tables/TableCommands.h"

#include <array>

#include "base/UnicodeText.h"

RingCommand FindRingCommand(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kNames = {
      "SeatRequest", "Register", "Unregister", "SeatPlayer", "UnseatPlayer", "AddChips",
      "ButtonClick", "SitOut",   "Reconnect",  "Straddle",   "MixedChoice",  "RunItTwice"};
  // An ASCII name (every client's) is compared byte by byte folding A-Z only, which for ASCII is
  // what SameText does; any other goes through SameText.
  bool ascii = true;
  for (const char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  for (size_t i = 0; i < kNames.size(); ++i)
    if (ascii ? SameAsciiText(name, kNames[i]) : SameText(name, kNames[i])) return static_cast<RingCommand>(i);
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
