#pragma once
// Opening the table a table packet names: a cash table by its game ID, or a tournament table by
// its name (tournament ID + " - Table " + number), held through its tournament for the scope.
#include <string>

#include "base/DXObject.h"
#include "games/RingGameBase.h"
#include "games/TournamentBase.h"
#include "games/TourneyTableBase.h"

using RingRef = DXHold<RingGameBase>;
// Empty for an unknown game.
RingRef OpenRing(const std::string& GameID);

struct TourneyTableRef {
  DXHold<TournamentBase> Tournament;
  TourneyTableBase* Table = nullptr;  // valid while Tournament is held

  explicit operator bool() const { return Table != nullptr; }
  TourneyTableBase* operator->() const { return Table; }
};
// Empty when the tournament is unknown or has no table of that number.
TourneyTableRef OpenTourneyTable(const std::string& TableName);
