#pragma once
// The files the console exports and imports on the server machine: the overwrite rule, whole-file
// saves, and the JSON-lines form (a header object with FileType and Version, then one object per
// line; UTF-8 with a byte-order mark, lines ended by CR LF).
#include <functional>
#include <string>
#include <vector>

#include "base/DXObjectList.h"
#include "base/Json.h"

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
// "Yes", and only a regular file (not a link to one) that is no ".db" file. Otherwise the refusal.
std::string CheckOverwrite(const std::string& File, const std::string& Overwrite);

// The export's file once the administrator may write it there: a file named (not empty, not a
// folder), the write right Right (none when ""), the file's folder (FileFolderAllowed) and the
// overwrite rule (the packet's "Overwrite"); "" after the refusal was sent.
std::string ExportFileAllowed(TAdminSession& Session, const TPacket& Packet, const std::string& Right);

// Writes the whole text (after a UTF-8 byte-order mark when bom) through a temporary file renamed
// over File, so a failed save leaves any old file whole. False when it failed.
bool SaveConsoleFile(const std::string& File, const std::string& Text, bool bom);

// The JSON-lines file: the header {"FileType":type,"Version":"7.33"} plus headerExtra members
// (JSON text after a comma, e.g. "\"Encrypted\":\"Yes\""), then every record, each line ended by
// CR LF.
std::string JsonLinesText(const std::string& FileType, const std::vector<std::string>& Records,
                          const std::string& HeaderExtra = "");

// The console's message of several lines: CR LF between them.
std::string JoinConsoleLines(const std::vector<std::string>& Lines);

// Saves an export's text (after a byte-order mark): the line Saved + Count, or "Error saving " + File.
std::string SaveExportLine(const std::string& File, const std::string& Text, const std::string& Saved, size_t Count);

// Saves the records as a JSON-lines file of FileType and sends the lines, then the saved one
// (SaveExportLine), to the console as one message.
void SendSavedExport(TAdminSession& Session, const std::string& File, const std::string& FileType,
                     const std::string& Saved, std::vector<std::string> Lines, const std::vector<std::string>& Records);

// Exports the games of List named in the packet's "Tables" to its "File" as a JSON-lines file of
// FileType (the file checked first by ExportFileAllowed). Record gives a game's line ("" passes the
// game over), Missing the line of a name not in the list; those lines and the saved one (Saved +
// the count) go to the console as one message.
template <class Game, class MissingLine, class RecordLine>
void ExportNamedGames(TAdminSession& Session, const TPacket& Packet, const std::string& Right, DXObjectList* List,
                      const std::string& FileType, const std::string& Saved, MissingLine&& Missing,
                      RecordLine&& Record) {
  const std::string file = ExportFileAllowed(Session, Packet, Right);
  if (file.empty()) return;
  std::vector<std::string> lines, records;
  for (const std::string& name : ParseJsonArray(Packet.Value("Tables"))) {
    DXHold<Game> game(List ? List->GetKeyObject(name) : nullptr);
    if (!game) {
      lines.push_back(Missing(name));
      continue;
    }
    std::string record = Record(*game);
    if (!record.empty()) records.push_back(std::move(record));
  }
  SendSavedExport(Session, file, FileType, Saved, lines, records);
}

// Imports a JSON-lines file record by record: the file's folder (FileFolderAllowed), "Error loading "
// + File and the header's FileType (else the refusal Invalid) refuse the file whole, with the refusal
// sent; then every record line goes to Import in file order, which imports it or gives the line
// that says why not. Blank lines are passed over; one that is no JSON object, or whose texts the
// console would not store (PacketTextFault), is not handed on but gets its line. Errors gets the
// lines in file order; true when the file was read. Header (when given) gets the header line's
// members before the first record.
bool ImportFileRecords(TAdminSession& Session, const std::string& File, const std::string& FileType,
                       const std::string& Invalid, const std::function<std::string(const TPacket& Record)>& Import,
                       std::vector<std::string>& Errors, TPacket* Header = nullptr);

// A database file or one of its companions (".db", ".db-wal", ".db-shm", ".db-journal", any case),
// by its own name or where its link leads. The server's stores hold locks on theirs that closing any
// other descriptor of the same file in this process would drop (the writers then store nothing), so
// an import never opens one.
bool IsDatabaseFile(const std::string& File);

// The largest file an import reads (a larger one is refused before a byte is read).
inline constexpr size_t kImportFileMax = 64u * 1024 * 1024;

// The file's lines (byte-order mark dropped, empty lines kept so line numbers hold), or the reason
// it is not read: "Error loading " + File, followed by why when the file is no regular file (a
// folder, a FIFO, a device) or holds more than kImportFileMax bytes. A database file is never read.
// "" when it was read.
std::string LoadConsoleFile(const std::string& File, std::vector<std::string>& Lines);
