#pragma once
// The console's commands on tournaments beside the grid (admin/TournamentGrid.h): putting them
// online and offline, starting, pausing and resuming them, chatting to all their tables,
// registering and unregistering players, removing no-shows and listing the tournaments the
// administrator may see. Each tournament is opened through TournamentList for its step; its thread
// acts on the states and flags set here.
#include "base/Json.h"

class TAdminSession;

void TournamentsAction(TAdminSession& Session, const TPacket& Packet);
void TournamentsMessage(TAdminSession& Session, const TPacket& Packet);
void TournamentsRegister(TAdminSession& Session, const TPacket& Packet);
void TournamentsUnregister(TAdminSession& Session, const TPacket& Packet);
void TournamentsRemoveNoShows(TAdminSession& Session, const TPacket& Packet);
void TournamentsPick(TAdminSession& Session, const TPacket& Packet);
