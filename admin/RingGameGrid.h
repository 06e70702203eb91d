#pragma once
// The console's cash-table grid and its property editor, on the shared property-grid pattern
// (admin/PropertyGrid.h): RingGamesInit, RingGamesGrid, RingGamesEditRequest and RingGamesEdit,
// with RingGamesConfig (run at login and after every RingGamesGrid) and the RingGamesEditOk reply.
#include <string>

#include "base/Json.h"

class TAdminSession;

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
