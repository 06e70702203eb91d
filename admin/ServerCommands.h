#pragma once
// The console's status and server commands: StatusUpdate (the server's figures to this console),
// ServerInfo (its session ID, the version and the log's size), ServerStart and ServerStop, the
// lobby message to every player and the databases' compaction.
#include <string>

#include "base/Json.h"

class TAdminSession;

void StatusUpdate(TAdminSession& Session, const TPacket& Packet);
void ServerInfo(TAdminSession& Session, const TPacket& Packet);
void ServerStart(TAdminSession& Session, const TPacket& Packet);
void ServerStop(TAdminSession& Session, const TPacket& Packet);
void LobbyMessage(TAdminSession& Session, const TPacket& Packet);
void VacuumDatabases(TAdminSession& Session, const TPacket& Packet);

// The game server's start and stop, which live above this floor: installed at the service's start
// ("" on success, else the refusal or warning text).
struct TServerControl {
  std::string (*Start)() = nullptr;
  std::string (*Stop)(bool Force) = nullptr;
};
void SetServerControl(const TServerControl& Control);
