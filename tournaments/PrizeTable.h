#pragma once
// A tournament's prize table: what each place pays out of the pool, worked out in whole units of
// the smallest prize (MinPrize) from the payout structure (lines "min-max, p, p, px k | ..." whose
// entrant range holds the field). Every unit of the pool is paid: the prizes always add up to it.
#include <string>
#include <string_view>
#include <vector>

#include "base/Money.h"

struct PrizeTable {
  TMoney Pool;
  // Places paid money, and the prize of each from first place on.
  int Places = 0;
  std::vector<TMoney> Prizes;
  // Top places paying the same (an automatic chop among that many); 0 for none.
  int ChopCount = 0;

  // The prize of a place (1 = first); 0 past the table.
  TMoney Prize(int place) const;

  // Entrants selects the structure line; no more than PlacesCap places are paid (the players who
  // can still finish in them), the units of the others going round the paid places. AutoChop is
  // "No", "Equal" or "50/50"; Tickets are the prize tickets, first place first.
  static PrizeTable Compute(TMoney Pool, TMoney MinPrize, int Entrants, int PlacesCap, std::string_view Payout,
                            std::string_view AutoChop, const std::vector<std::string>& Tickets);
};
