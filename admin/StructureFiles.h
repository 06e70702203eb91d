#pragma once
// The blind schedule and payout structure files: a schedule is one level a line in the file and
// levels joined by ", " in the console; a structure one row a line and rows joined by "|". An
// import only reads the file back to the console's field; nothing is stored on the server.
#include "base/Json.h"

class TAdminSession;

void BlindsExport(TAdminSession& Session, const TPacket& Packet);
void BlindsImport(TAdminSession& Session, const TPacket& Packet);
void PayoutExport(TAdminSession& Session, const TPacket& Packet);
void PayoutImport(TAdminSession& Session, const TPacket& Packet);
