#include "admin/Broadcasts.h"

// The console sessions these packets are offered to come with the administration console; until it
// exists there is no session to send them to.
void BroadcastEventLogAddPacket(const std::string& /*line*/) {}
void BroadcastErrorLogAddPacket(const std::string& /*line*/) {}

void BroadcastAccountsUpdatePacket(const std::string& /*key*/, const std::string& /*command*/) {}
void BroadcastAdminConnectionsUpdatePacket(const std::string& /*key*/, const std::string& /*command*/) {}
void BroadcastConnectionsUpdatePacket(const std::string& /*key*/, const std::string& /*command*/) {}
void BroadcastRingGamesUpdatePacket(const std::string& /*key*/, const std::string& /*command*/) {}
void BroadcastTournamentsUpdatePacket(const std::string& /*key*/, const std::string& /*command*/) {}
void BroadcastStatusUpdatePacket() {}
void SendIdleAdminLogoutPacket() {}
