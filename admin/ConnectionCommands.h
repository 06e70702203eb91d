#pragma once
// The console's commands on the selected rows of its two connection views: messages, termination,
// the player search and a player browser's debug lines.
#include "base/Json.h"

class TAdminSession;

void ConnectionsMessage(TAdminSession& Session, const TPacket& Packet);
void AdminConnectionsMessage(TAdminSession& Session, const TPacket& Packet);
void ConnectionsTerminate(TAdminSession& Session, const TPacket& Packet);
void AdminConnectionsTerminate(TAdminSession& Session, const TPacket& Packet);
void ConnectionsSearch(TAdminSession& Session, const TPacket& Packet);
void ConnectionsDebug(TAdminSession& Session, const TPacket& Packet);
