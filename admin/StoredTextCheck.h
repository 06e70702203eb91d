#pragma once
// The console's side of the one check of the texts an operator stores (StoredTextFault): every
// name and value of a command the console sends, and of a record an import reads, is valid UTF-8
// without control characters or direction overrides. Line breaks pass, since the console edits
// texts of several lines (messages, notes, descriptions, settings), except in what names a thing:
// a table's or tournament's GameID, a player, a list, a profile, a file.
#include <string>

#include "base/Json.h"

// Why the packet (a command's fields, or an import record's members) may not be taken: the first
// faulty field named before the fault ("Description holds a control character (U+001B)"), a
// property of an editor's Keys/Values by its key. "" when every text passes.
std::string PacketTextFault(const TPacket& Packet);
