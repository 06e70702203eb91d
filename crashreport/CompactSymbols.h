#pragma once
// The library's own compact symbol format: a 34-byte header (a fixed 14-byte text, the payload's
// length, version 3, the DOS date and time of the export in UTC, the CRC-32 of the stream, flags)
// and the payload: the stream of segments, publics and lines, compressed into a blob and
// enciphered with the Blowfish string cipher under a key built from the payload's length (the
// format's, not a protection: the key is in the file). A file
// "MODULE.zub" beside a module is read in place of its ELF and DWARF data.
#include <string>

class TMapFile;

// The compact text of a table (minDebugInfoOnly keeps no names: only ranges and line flags);
// empty for an invalid table.
std::string ExportCompactSymbols(const TMapFile& map, bool minDebugInfoOnly = false);
// Reads a compact text into an empty table (not yet finished); false when it is refused (fixed
// text, version, cipher, compression or stream).
bool ImportCompactSymbols(const std::string& text, TMapFile& map);
// The bytes of "MODULE.zub" beside a module file, empty when there is none.
std::string ReadCompactFileBeside(const std::string& modulePath);

// Packed integers and strings of the stream (exposed for the tests).
void PutPackedInt(std::string& out, int32_t value);
void PutPackedString(std::string& out, const std::string& text);
