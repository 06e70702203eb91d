#pragma once
// A seat's last action as the table shows it, and its caption in a language slot.
#include <string>

enum TPlayerAction : int {
  paNone,
  paAddOn,
  paAllIn,
  paAnte,
  paBB,
  paBet,
  paBlind,  // the button blind of 6+ Hold'em
  paBringIn,
  paCall,
  paCheck,
  paFold,
  paRaise,
  paRebuy,
  paReserved,
  paSB,
  paSBBB,
  paSit,
  paStraddle,
  paWait,
};

// The language text "PlayerAction" + the member's name without "pa" in language slot Language;
// the empty text for paNone and for any value outside the 18 actions.
std::string PlayerActionText(TPlayerAction Action, int Language);
