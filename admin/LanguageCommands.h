#pragma once
// The console's language grid: every text in its six columns (the built-in default and the five
// custom languages), one text edited, columns copied or cleared. Changes take effect at once and
// are stored in Language.db in the same command.
#include "base/Json.h"

class TAdminSession;

void LanguageInit(TAdminSession& Session, const TPacket& Packet);
void LanguageEdit(TAdminSession& Session, const TPacket& Packet);
void LanguageCopy(TAdminSession& Session, const TPacket& Packet);
void LanguageDelete(TAdminSession& Session, const TPacket& Packet);
// The language file (XML, one element a text) of one column: written from column 0 to 5, read into
// column 1 to 5.
void LanguageExport(TAdminSession& Session, const TPacket& Packet);
void LanguageImport(TAdminSession& Session, const TPacket& Packet);
