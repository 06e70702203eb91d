#pragma once
// The two connection views of the console: the player connections (one row per player session,
// the columns of TConnSettings) and the console connections (one row per console session, seven
// fixed columns). Their Init commands send the full list and open the view's gate; the live
// updates (Broadcasts) send the same rows. A column the receiving administrator may not read shows
// "?".
#include <string>
#include <vector>

#include "base/Json.h"

class TAdminSession;
class TConnSettings;

void ConnectionsInit(TAdminSession& Session, const TPacket& Packet);
void AdminConnectionsInit(TAdminSession& Session, const TPacket& Packet);

// The row of one player session's columns as the receiver may see it (a JSON array text).
std::string ConnectionRowJson(TAdminSession& Receiver, const TConnSettings& Row);
// The seven columns of a console session: ID, user, IP, proxy, created, logged in (empty before
// login) and last action, times "YYYY-MM-DD HH:MM".
std::vector<std::string> AdminConnectionValues(TAdminSession& Subject);
// Those values as the receiver may see them (a JSON array text).
std::string AdminConnectionRowJson(TAdminSession& Receiver, const std::vector<std::string>& Values);
