#pragma once
// The thread of one online period of a tournament, "DX_Trny (" + GameID + ")": it runs the
// tournament's Execute and ends with it. It holds the tournament for its whole run, so a tournament
// removed from its list meanwhile is freed by the thread's last step, never under it.
#include <string>

class TTournament;

class TTourneyThread {
 public:
  // Starts the thread for Game (already opened once for it: the thread releases that hold at its
  // end); false, and the hold released, when no thread could be made.
  static bool Start(TTournament* Game);
};
