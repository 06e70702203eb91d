#pragma once
// The player side of the WebSocket listeners: what the handshake hands a player connection to.
// PlayerConnect admits it within the WebSocket connection limits; PlayerExecute runs one step
// (up to 100 queued packets out, then at most one frame in: "Session" creates the session,
// "Reconnect" offers the connection to an existing one, everything else goes to the session's
// dispatch); PlayerDisconnect marks the session disconnected when this was its connection.
#include <functional>
#include <string>

#include "platform/NetConnection.h"

class TPlayerSession;

// Close codes of the player protocol.
inline constexpr uint16_t kCloseOrigin = 4000;
inline constexpr uint16_t kCloseMaxConnections = 4001;
inline constexpr uint16_t kCloseMaxConnectionsIP = 4002;
inline constexpr uint16_t kCloseMaxSessions = 4003;
inline constexpr int kMaxSendsPerPass = 100;
inline constexpr int kClosePauseMs = 1000;
// The timer slack of a player connection's thread while it serves the connection: its waits may
// end up to this much late (the keep-alive falls due every 20 s), so that the kernel ends the
// waits of thousands of idle connections in batches.
inline constexpr uint64_t kPlayerTimerSlackNs = 50'000'000;

// An admitted connection's thread takes kPlayerTimerSlackNs; PlayerDisconnect gives the thread its
// default back (it may serve another kind of connection next).
void PlayerConnect(platform::NetConnection& Context, const std::string& IP, const std::string& ProxyIP);
// Returns the longest wait (ms) before the next step: 0 while packets are queued, else until the
// keep-alive falls due (the wait ends early on input or when a packet is queued).
int PlayerExecute(platform::NetConnection& Context);
void PlayerDisconnect(platform::NetConnection& Context);

// The disconnect notice with MessageSessionExpired (language slot 0), for a connection without
// a session; write errors are swallowed.
void SendDisconnectNotice(platform::NetConnection& Context);
// The notice's JSON text: {"Command":"Message","Text":text,"Disconnect":"Yes"}.
std::string DisconnectNoticeJson(const std::string& text);
// Makes the connection belong to the session: the connection's record names it, and the
// connection holds it until it ends, so the session's disconnect always finds it. Context's own
// thread.
void BindConnection(platform::NetConnection& Context, TPlayerSession* session);
// Takes every session out of PlayerSessions and ends the connections bound to them (the game
// server's start and stop). Sessions still held (by a connection's pass or a game) are freed by
// their last holder, never under it.
void DropAllSessions();
// The connection's client address as the handshake found it (with its proxy, when any).
std::string ConnectionAddressText(platform::NetConnection& Context);
// A new session ID: 8 upper-case hexadecimal digits from the system's random source, drawn again
// while `taken` says a live session holds it. Counted IDs would let anybody name other players'
// sessions.
std::string NewSessionID(const std::function<bool(const std::string&)>& taken);
