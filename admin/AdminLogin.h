#pragma once
// The console's login commands and its rights commands. The one built-in user, "Administrator",
// logs in with the salted double hash kept in AdminHash: the browser gets the salt, answers with
// the first hashing round and a fresh hash for next time (NextHash), which replaces AdminHash at
// each login and lets a dropped console reconnect until the next login.
//
// Wrong hashes count against the address in the failed-password throttle that player logins use,
// and the address must match AdminWhitelist (when set) at login and at every reconnect. A reconnect
// refused for any of these, or because its hash is no longer the stored one (a later login, a
// password set anew, a server set up anew), is answered {"Command":"AdminLogout","Message":why}; the
// session stays on its connection, not logged in, for a new login.
#include <string>

#include "base/Json.h"

class TAdminSession;

// The reason a reconnect with a hash that is not the stored one is refused (each login stores a new
// one, and so does a password set anew).
inline constexpr const char* kReconnectRefused =
    "This console's login is no longer valid: the administrator has logged in since, or the password "
    "has changed. Please log in again.";

void AdminLoginRequest(TAdminSession& Session, const TPacket& Packet);
void AdminLogin(TAdminSession& Session, const TPacket& Packet);
void AdminReconnect(TAdminSession& Session, const TPacket& Packet);
void AdminRightsInit(TAdminSession& Session, const TPacket& Packet);
void AdminRightsProfiles(TAdminSession& Session, const TPacket& Packet);
void AdminRightsSet(TAdminSession& Session, const TPacket& Packet);

// Whether the address may use the console: AdminWhitelist blank, the address the local one, or
// matching one of its entries (host names resolved).
bool AdminAddressAllowed(const std::string& IP);
// The console's password may also be set outside the server, in the manager's registry key
// (`cardhall --admin-password`, the manager): a value there that differs from AdminHash is taken
// as the new AdminHash. Each login command looks first.
void TakeRegistryAdminHash();
// After a login: Next becomes AdminHash and is written into the manager's registry key, so that the
// next service start keeps it; unless the key no longer holds Before (the password was set anew
// meanwhile), whose value is then taken instead and false returned.
bool AdminHashUpdate(const std::string& Before, const std::string& Next);
