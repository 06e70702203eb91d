#pragma once
// The console's login commands and its rights commands. The one built-in user, "Administrator",
// logs in with the salted double hash kept in AdminHash: the browser gets the salt, answers with
// the first hashing round and a fresh hash for next time (NextHash), which replaces AdminHash at
// each login and lets a dropped console reconnect until the next login.
//
// Wrong hashes count against the address in the failed-password throttle that player logins use,
// and the address must match AdminWhitelist (when set) at login and at every reconnect.
#include "base/Json.h"

class TAdminSession;

void AdminLoginRequest(TAdminSession& Session, const TPacket& Packet);
void AdminLogin(TAdminSession& Session, const TPacket& Packet);
void AdminReconnect(TAdminSession& Session, const TPacket& Packet);
void AdminRightsInit(TAdminSession& Session, const TPacket& Packet);
void AdminRightsProfiles(TAdminSession& Session, const TPacket& Packet);
void AdminRightsSet(TAdminSession& Session, const TPacket& Packet);

// Whether the address may use the console: AdminWhitelist blank, the address the local one, or
// matching one of its entries (host names resolved).
bool AdminAddressAllowed(const std::string& IP);
// Writes AdminHash into the manager's registry key, so that the next service start keeps it.
void AdminHashUpdate();
