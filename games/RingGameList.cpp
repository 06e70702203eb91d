/*
 * Defines the cash-table list pointer and hands it to a DXGlobalList.
 */
#include "games/RingGameList.h"

DXObjectList* RingGameList = nullptr;

static DXGlobalList g_ringGameList(RingGameList);
