#pragma once
// The accounts' export and import files: AccountsExport (one JSON line per account, every stored
// property), AccountsExportEmails (one address a line) and AccountsImport (record by record: each
// account made whole or refused with its reason), AccountsExportNotes and AccountsImportNotes (each
// account's notes and labels, one JSON line per account, each line checked whole before any of its
// notes is stored).
#include "base/Json.h"

class TAdminSession;

void AccountsExport(TAdminSession& Session, const TPacket& Packet);
void AccountsExportEmails(TAdminSession& Session, const TPacket& Packet);
void AccountsImport(TAdminSession& Session, const TPacket& Packet);
void AccountsExportNotes(TAdminSession& Session, const TPacket& Packet);
void AccountsImportNotes(TAdminSession& Session, const TPacket& Packet);
