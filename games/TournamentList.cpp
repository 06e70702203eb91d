/*
 * Defines the tournament list pointer and hands it to a DXGlobalList.
 */
#include "games/TournamentList.h"

DXObjectList* TournamentList = nullptr;

static DXGlobalList g_tournamentList(TournamentList);
