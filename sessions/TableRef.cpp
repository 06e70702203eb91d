/*
 * Looks tables up through global lists; a null list pointer gives an empty result.
 */
#include "sessions/TableRef.h"

#include "settings/StructureTexts.h"

RingRef OpenRing(const std::string& GameID) {
  if (!RingGameList) return {};
  return RingRef(RingGameList->GetKeyObject(GameID));
}

TourneyTableRef OpenTourneyTable(const std::string& TableName) {
  TourneyTableRef ref;
  std::string tournament;
  int number = 0;
  SplitTourneyTableName(TableName, tournament, number);
  if (!TournamentList) return ref;
  ref.Tournament = DXHold<TournamentBase>(TournamentList->GetKeyObject(tournament));
  // With three tables, numbers 1 to 3 pass and 0 or 4 leave Table null, though Tournament stays
  // held.
  if (!ref.Tournament || number < 1 || number > ref.Tournament->GetTableCount()) return ref;
  ref.Table = ref.Tournament->GetTable(number);
  return ref;
}
