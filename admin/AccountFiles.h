#pragma once
// The accounts' export and import files: AccountsExport (one JSON line per account, every stored
// property), AccountsExportEmails (one address a line) and AccountsImport (checked whole before
// any account is made).
#include "base/Json.h"

class TAdminSession;

void AccountsExport(TAdminSession& Session, const TPacket& Packet);
void AccountsExportEmails(TAdminSession& Session, const TPacket& Packet);
void AccountsImport(TAdminSession& Session, const TPacket& Packet);
