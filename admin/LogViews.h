#pragma once
// The console's two log views: the full error or event list as the log keeps it in memory, then
// each new line through the view's gate (ErrorLogAdd, EventLogAdd).
#include "base/Json.h"

class TAdminSession;

void ErrorLogInit(TAdminSession& Session, const TPacket& Packet);
void EventLogInit(TAdminSession& Session, const TPacket& Packet);
