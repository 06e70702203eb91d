#pragma once
// The console's settings editor, its reading side: SystemInit (every listed setting with what this
// administrator may see of it) and SystemEditRequest (one setting's editor), both behind
// SystemEditCheck, the rule of who may read or change which setting and when.
#include <string>

#include "base/Json.h"

class TAdminSession;
class TSysVar;

// The refusal for reading (Modify false) or changing (Modify true) the setting; "" when allowed.
std::string SystemEditCheck(TAdminSession& Session, const TSysVar* Setting, bool Modify);
void SystemInit(TAdminSession& Session, const TPacket& Packet);
void SystemEditRequest(TAdminSession& Session, const TPacket& Packet);
