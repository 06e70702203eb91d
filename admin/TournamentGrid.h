#pragma once
// The console's tournament grid and its property editor (admin/GameGrid.h): TournamentsInit,
// TournamentsGrid, TournamentsEditRequest and TournamentsEdit, with TournamentsConfig (run at login
// and after every TournamentsGrid) and the TournamentsEditOk reply.
#include <string>

#include "base/Json.h"

class TAdminSession;
class TTrnySettings;

void TournamentsConfig(TAdminSession& Session, const std::string& FieldsJson);
void TournamentsGrid(TAdminSession& Session, const TPacket& Packet);
void TournamentsInit(TAdminSession& Session, const TPacket& Packet);
void TournamentsEditRequest(TAdminSession& Session, const TPacket& Packet);
void TournamentsEdit(TAdminSession& Session, const TPacket& Packet);
void TournamentsEditOk(TAdminSession& Session);
// Deleting offline games, and watching one game's players and waiting list.
void TournamentsDelete(TAdminSession& Session, const TPacket& Packet);
void TournamentsView(TAdminSession& Session, const TPacket& Packet);
// The export file of the named games and its import (checked whole before anything is made).
void TournamentsExport(TAdminSession& Session, const TPacket& Packet);
void TournamentsImport(TAdminSession& Session, const TPacket& Packet);
// The buy-in Add proposes in a room whose new accounts start with a balance (BalanceStarting of the
// tournament's currency) that cannot pay the property table's buy-in and fee: a tenth of that
// balance in whole cents, and no fee. Otherwise the table's values stay.
void ProposeRoomBuyIn(TTrnySettings& table);
