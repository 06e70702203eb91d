#pragma once
// The files the console exports and imports on the server machine: the overwrite rule, whole-file
// saves, and the JSON-lines form (a header object with FileType and Version, then one object per
// line; UTF-8 with a byte-order mark, lines ended by CR LF).
#include <string>
#include <vector>

class TAdminSession;

// The path with links and "." / ".." resolved, "" when it does not exist; folders end in "/".
std::string ResolvedPath(const std::string& path);
// The resolved data folder ("/" at the end).
std::string DataFolderResolved();
// The resolved path is the data folder or lies below it.
bool InsideDataFolder(const std::string& resolved);
// "" when the administrator may read or write File: anywhere with read "sysAllFolders", in the
// data folder (links resolved, the file's folder must exist) with read "sysDataFolder"; otherwise
// the refusal.
std::string CheckFileFolder(TAdminSession& Session, const std::string& File);
// CheckFileFolder with its refusal sent to the console: true when the file may be used.
bool FileFolderAllowed(TAdminSession& Session, const std::string& File);

// "" when File may be written: a new file always; an existing one only with Overwrite exactly
// "Yes" and never a ".db" file. Otherwise the refusal.
std::string CheckOverwrite(const std::string& File, const std::string& Overwrite);

// Writes the whole text (after a UTF-8 byte-order mark when bom) through a temporary file renamed
// over File, so a failed save leaves any old file whole. False when it failed.
bool SaveConsoleFile(const std::string& File, const std::string& Text, bool bom);

// The JSON-lines file: the header {"FileType":type,"Version":"7.33"} plus headerExtra members
// (JSON text after a comma, e.g. "\"Encrypted\":\"Yes\""), then every record, each line ended by
// CR LF.
std::string JsonLinesText(const std::string& FileType, const std::vector<std::string>& Records,
                          const std::string& HeaderExtra = "");

// The file's lines (byte-order mark dropped, empty lines kept so line numbers hold); false when it
// cannot be read.
bool LoadConsoleFile(const std::string& File, std::vector<std::string>& Lines);

// The FileType of a JSON-lines file's header line; "" when it is none.
std::string JsonLinesFileType(const std::vector<std::string>& Lines);

// The import's refusal of a bad line: "Error importing line " + number + ": " + reason, where
// number counts the file's lines from 1 (the header is line 1).
std::string BadLine(size_t Index, const std::string& Reason);
