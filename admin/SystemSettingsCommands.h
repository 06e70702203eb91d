#pragma once
// The console's settings editor: SystemInit (every listed setting with what this
// administrator may see of it) and SystemEditRequest (one setting's editor) and SystemEdit (its
// store), behind SystemEditCheck, the rule of who may read or change which setting and when.
#include <string>

#include "base/Json.h"

class TAdminSession;
class TSysVar;

// The refusal for reading (Modify false) or changing (Modify true) the setting; "" when allowed.
std::string SystemEditCheck(TAdminSession& Session, const TSysVar* Setting, bool Modify);
// What follows a setting's change, from the console or the API: the public address rebuilt, the
// directory listing told, the news dated, the listeners' keep-alive, the callbacks restarted, the
// traffic counters reset, the languages' status sent, and every console's settings view updated.
void SystemSettingChanged(const TSysVar* Setting);
void SystemInit(TAdminSession& Session, const TPacket& Packet);
void SystemEditRequest(TAdminSession& Session, const TPacket& Packet);
// Stores one setting (checked while the game server runs) and broadcasts it to the consoles.
void SystemEdit(TAdminSession& Session, const TPacket& Packet);
// The client's 16 theme colours: "Get" answers them, "Set" stores and broadcasts the changed ones.
void SystemColorTheme(TAdminSession& Session, const TPacket& Packet);
// The server process's threads with their full names.
void SystemThreads(TAdminSession& Session, const TPacket& Packet);
