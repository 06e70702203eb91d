#pragma once
// The console's vocabulary: each command name (any ASCII case) and its handler. A name that is not
// here (among them the session's own operations, which are no commands) has no handler.
#include <string_view>

#include "base/Json.h"

class TAdminSession;
using TAdminHandler = void (*)(TAdminSession& Session, const TPacket& Packet);

// Nil when the name has no handler.
TAdminHandler FindAdminCommand(std::string_view Name);
