#pragma once
// The console's blacklist and named e-mail list editors (live views), and the mailing to a list.
#include "base/Json.h"

class TAdminSession;

void BlacklistInit(TAdminSession& Session, const TPacket& Packet);
void BlacklistAction(TAdminSession& Session, const TPacket& Packet);
void EMailListsInit(TAdminSession& Session, const TPacket& Packet);
void EMailListsAction(TAdminSession& Session, const TPacket& Packet);
void EMailListsSend(TAdminSession& Session, const TPacket& Packet);
