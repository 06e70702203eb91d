#pragma once
// The keyed list of every tournament by game ID, with the tournament status and start reasons.
#include "base/DXObjectList.h"

enum TTrnyStatus { tsClosed, tsClosing, tsRegistering, tsStarting, tsPaused, tsSync, tsBreak, tsPlaying, tsResetting };

enum TStartReason { srNone, srTimer, srAdmin, srCode, srNow, srFull, srDemand, srRemote, srAPI };

// Walk it by index (or over a copy of its keys), opening and releasing each tournament.
extern DXObjectList* TournamentList;
