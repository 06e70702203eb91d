#include "tables/TableCommands.h"

#include <array>

#include "base/UnicodeText.h"

RingCommand FindRingCommand(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kNames = {
      "SeatRequest", "Register", "Unregister", "SeatPlayer", "UnseatPlayer", "AddChips",
      "ButtonClick", "SitOut",   "Reconnect",  "Straddle",   "MixedChoice",  "RunItTwice"};
  for (size_t i = 0; i < kNames.size(); ++i)
    if (SameText(name, kNames[i])) return static_cast<RingCommand>(i);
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
