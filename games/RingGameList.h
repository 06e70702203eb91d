#pragma once
// The keyed list of every cash table by game ID, and the cash-table status.
#include "base/DXObjectList.h"

enum TRingStatus { rsClosed, rsCloseNow, rsCloseHand, rsPaused, rsRunning, rsWaiting };

// Walk it by index (or over a copy of its keys), opening and releasing each table.
extern DXObjectList* RingGameList;
