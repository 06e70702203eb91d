#pragma once
// The console's status commands: StatusUpdate (the server's figures to this console) and
// ServerInfo (its session ID, the version and the log's size).
#include "base/Json.h"

class TAdminSession;

void StatusUpdate(TAdminSession& Session, const TPacket& Packet);
void ServerInfo(TAdminSession& Session, const TPacket& Packet);
