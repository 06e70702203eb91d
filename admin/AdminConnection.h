#pragma once
// The console side of the WebSocket listeners: what the handshake hands an upgraded "/admin"
// connection to. AdminConnect makes the connection's TAdminSession; each AdminExecute step writes
// up to 100 queued packets, then reads at most one frame and runs its command; AdminDisconnect
// ends the session. A frame that is unmasked, longer than 65536 bytes or not text closes the
// connection after a second's pause; so does the server once a session's last packet (the
// "AdminLogout" of a termination or of the idle time-out) is written, if the console has not.
#include <string>

#include "platform/NetConnection.h"

inline constexpr int kAdminMaxSendsPerPass = 100;
inline constexpr int kAdminClosePauseMs = 1000;

void AdminConnect(platform::NetConnection& Context, const std::string& IP, const std::string& ProxyIP);
// Returns the longest wait (ms) before the next step: 0 while packets wait, else until the
// keep-alive falls due (the wait ends early on input or when a packet is queued).
int AdminExecute(platform::NetConnection& Context);
void AdminDisconnect(platform::NetConnection& Context);
