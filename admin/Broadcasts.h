#pragma once
// Live-view broadcasts of the administration console; the lower layers reach them through hooks
// that the service installs at start.
#include <string>

// Offer a new event-log / error-log line to every console session with a logged-in
// administrator. Called by the log after its lock is released.
void BroadcastEventLogAddPacket(const std::string& line);
void BroadcastErrorLogAddPacket(const std::string& line);

// Sends the server's figures ("StatusUpdate") to every console session with a logged-in
// administrator; called by the status report after each refresh.
void BroadcastStatusUpdatePacket();
