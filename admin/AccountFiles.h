#pragma once
// The accounts' export and import files: AccountsExport (one JSON line per account, every stored
// property), AccountsExportEmails (one address a line) and AccountsImport (checked whole before
// any account is made), AccountsExportNotes and AccountsImportNotes (each account's notes and
// labels, one JSON line per account, checked whole before any note is stored).
#include "base/Json.h"

class TAdminSession;

void AccountsExport(TAdminSession& Session, const TPacket& Packet);
void AccountsExportEmails(TAdminSession& Session, const TPacket& Packet);
void AccountsImport(TAdminSession& Session, const TPacket& Packet);
void AccountsExportNotes(TAdminSession& Session, const TPacket& Packet);
void AccountsImportNotes(TAdminSession& Session, const TPacket& Packet);
