#pragma once
// The console's commands on cash tables beside the grid (admin/RingGameGrid.h): opening, closing,
// pausing, resuming and starting them, chatting to them, and removing a player from one. Each table
// is opened through RingGameList for its step; the running table is changed only through its
// status, its pause flag, its start and stop operations and its command queue.
#include "base/Json.h"

class TAdminSession;

void RingGamesAction(TAdminSession& Session, const TPacket& Packet);
void RingGamesMessage(TAdminSession& Session, const TPacket& Packet);
void RingGamesUnregister(TAdminSession& Session, const TPacket& Packet);
void RingGamesUnseat(TAdminSession& Session, const TPacket& Packet);
