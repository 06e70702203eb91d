#pragma once
// The dispatch of command records by name for both kinds of table. The table's thread reads the
// record's "Command" and runs the handler of the first row whose name matches; a name that is in
// no row is dropped without a message.
#include <string_view>

// The cash table's commands, in lookup order; names match without regard to letter case.
enum class RingCommand {
  None = -1,
  SeatRequest,
  Register,
  Unregister,
  SeatPlayer,
  UnseatPlayer,
  AddChips,
  ButtonClick,
  SitOut,
  Reconnect,
  Straddle,
  MixedChoice,
  RunItTwice
};
RingCommand FindRingCommand(std::string_view name);

// The tournament table's commands, in lookup order; names match with letter case significant.
enum class TourneyTableCommand {
  None = -1,
  Resign,
  Rebuy,
  AddOn,
  ButtonClick,
  EndBreak,
  ICMChop,
  ICMChopSelect,
  Reconnect,
  SitOut
};
TourneyTableCommand FindTourneyTableCommand(std::string_view name);
