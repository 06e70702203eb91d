#pragma once
// Live-view broadcasts of the administration console; the lower layers reach them through hooks
// that the service installs at start, and the console-update thread ("DX_GUI") calls the rest.
#include <string>

// Offer a new event-log / error-log line to every console session with a logged-in
// administrator. Called by the log after its lock is released.
void BroadcastEventLogAddPacket(const std::string& line);
void BroadcastErrorLogAddPacket(const std::string& line);

// One live-view change ("Add", "Ref", "Del", "Pause", "Resume") of an account (player name), a
// console connection, a player connection (session ID), a cash table or a tournament (game ID), sent
// to every logged-in administrator allowed to see it. Only the console-update thread calls them.
void BroadcastAccountsUpdatePacket(const std::string& key, const std::string& command);
void BroadcastAdminConnectionsUpdatePacket(const std::string& key, const std::string& command);
void BroadcastConnectionsUpdatePacket(const std::string& key, const std::string& command);
void BroadcastRingGamesUpdatePacket(const std::string& key, const std::string& command);
void BroadcastTournamentsUpdatePacket(const std::string& key, const std::string& command);
// Sends the server's figures ("StatusUpdate") to every console session with a logged-in
// administrator; called by the status report after each refresh.
void BroadcastStatusUpdatePacket();
// Logs out every administrator idle longer than AdminTimeout minutes.
void SendIdleAdminLogoutPacket();
