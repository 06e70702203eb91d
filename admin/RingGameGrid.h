#pragma once
// The console's cash-table grid and its property editor, on the shared property-grid pattern
// (admin/PropertyGrid.h): RingGamesInit, RingGamesGrid, RingGamesEditRequest and RingGamesEdit,
// with RingGamesConfig (run at login and after every RingGamesGrid) and the RingGamesEditOk reply.
#include <string>

#include "base/Json.h"

class TAdminSession;
class TRingSettings;

void RingGamesConfig(TAdminSession& Session, const std::string& FieldsJson);
void RingGamesGrid(TAdminSession& Session, const TPacket& Packet);
void RingGamesInit(TAdminSession& Session, const TPacket& Packet);
void RingGamesEditRequest(TAdminSession& Session, const TPacket& Packet);
void RingGamesEdit(TAdminSession& Session, const TPacket& Packet);
void RingGamesEditOk(TAdminSession& Session);
// Deleting offline games, and watching one game's players and waiting list.
void RingGamesDelete(TAdminSession& Session, const TPacket& Packet);
void RingGamesView(TAdminSession& Session, const TPacket& Packet);
// The export file of the named games and its import (checked whole before anything is made).
void RingGamesExport(TAdminSession& Session, const TPacket& Packet);
void RingGamesImport(TAdminSession& Session, const TPacket& Packet);
// What Add proposes in a room whose new accounts start with a balance (BalanceStarting of the
// table's currency): whole chips (Smallest chip 1) where that balance is whole, and where it cannot
// cover the property table's Maximum buy-in, that balance as the maximum, half of it as the default
// and a minimum no higher than the default. Otherwise the table's values stay.
void ProposeRoomStakes(TRingSettings& table);
