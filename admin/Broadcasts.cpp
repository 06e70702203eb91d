#include "admin/Broadcasts.h"

// The console sessions these lines are offered to come with the administration console; until it
// exists there is no session to offer them to.
void BroadcastEventLogAddPacket(const std::string& /*line*/) {}
void BroadcastErrorLogAddPacket(const std::string& /*line*/) {}
void BroadcastStatusUpdatePacket() {}
