/*
 * Decides which server files an administrator may touch, and writes and reads them whole. An
 * export passes the checks for right, name, folder and overwriting before its text goes to a
 * temporary file that is renamed into place. An import passes the folder check, is loaded with a
 * size limit, must show the expected FileType in its first line, and is then fed to the caller
 * record by record. Refusals of the whole file go to the console at once, while bad records only
 * add lines to the caller's error list.
 */
#include "admin/ConsoleFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "admin/StoredTextCheck.h"
#include "admin/TAdminSession.h"
#include "base/Json.h"
#include "base/Random.h"
#include "base/TStringList2.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "platform/ReadFile.h"
#include "settings/TGlobalVar.h"

namespace {

const char* const kBom = "\xEF\xBB\xBF";

// The FileType of a JSON-lines file's header line; "" when it is none.
std::string JsonLinesFileType(const std::vector<std::string>& Lines) {
  // An empty file or a first line that is no JSON object ends up like a header without a type.
  if (Lines.empty() || !IsJsonObject(Lines[0])) return "";
  return ParseJsonObject(Lines[0]).Value("FileType");
}

// The refusal of a bad line: number counts the file's lines from 1 (the header is line 1).
std::string BadLine(size_t Index, const std::string& Reason) {
  return "Error importing line " + std::to_string(Index + 1) + ": " + Reason;
}

}  // namespace

std::string ResolvedPath(const std::string& path) {
  if (path.empty()) return "";
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return "";
  std::string resolved(buffer);
  struct stat st {};
  // The closing slash makes the prefix test in InsideDataFolder stop at a folder boundary:
  // "/srv/data/" is no prefix of "/srv/database/x", but "/srv/data" would be.
  if (::stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && resolved.back() != '/') resolved += '/';
  return resolved;
}

std::string DataFolderResolved() { return GlobalVar ? ResolvedPath(GlobalVar->DataFolder()) : std::string(); }

bool InsideDataFolder(const std::string& resolved) {
  const std::string data = DataFolderResolved();
  // An empty prefix matches every path, so an unknown data folder has to refuse here.
  if (data.empty() || resolved.empty()) return false;
  // A plain text comparison, so the argument must come from ResolvedPath: an unresolved
  // "/srv/data/../x" would match "/srv/data/".
  return resolved.compare(0, data.size(), data) == 0;
}

std::string CheckFileFolder(TAdminSession& Session, const std::string& File) {
  if (Session.AdminRead("sysAllFolders")) return "";
  const size_t slash = File.find_last_of('/');
  // The slash stays with the folder: "/srv/data/out.txt" splits into "/srv/data/" and "out.txt". A
  // bare name leaves the folder empty, which never counts as inside the data folder, so it needs
  // "sysAllFolders".
  const std::string folder = slash == std::string::npos ? std::string() : File.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? File : File.substr(slash + 1);
  // The file itself may be a link: where it leads counts, when it exists.
  const std::string target = ResolvedPath(File);
  // A file yet to be created has no resolved path, so its folder decides alone. The names "." and
  // ".." are kept out because they stand for folders.
  if (Session.AdminRead("sysDataFolder") && !name.empty() && name != "." && name != ".." &&
      InsideDataFolder(ResolvedPath(folder)) && (target.empty() || InsideDataFolder(target)))
    return "";
  return "You do not have access rights to the folder of " + File;
}

bool FileFolderAllowed(TAdminSession& Session, const std::string& File) {
  const std::string refusal = CheckFileFolder(Session, File);
  if (!refusal.empty()) Session.AdminMessage(refusal);
  return refusal.empty();
}

std::string CheckOverwrite(const std::string& File, const std::string& Overwrite) {
  // The name itself, not where a link leads: a link, even one that leads nowhere, is there.
  struct stat st {};
  if (::lstat(File.c_str(), &st) != 0) return "";
  if (Overwrite != "Yes") return "You did not give permission to overwrite existing file";
  // A save renames its file into place: over a folder, a device, a FIFO or a link it would replace
  // that.
  if (!S_ISREG(st.st_mode)) return "Cannot overwrite " + File + ": not a regular file";
  // Looking for the last dot or slash finds an extension in the last path part only: "/a.db/list"
  // stops at the slash and has none, while "/a/x.DB" gives ".db".
  const size_t dot = File.find_last_of("./");
  if (dot != std::string::npos && File[dot] == '.' && LowerCase(File.substr(dot)) == ".db")
    return "Cannot overwrite database (.db) files";
  return "";
}

std::string ExportFileAllowed(TAdminSession& Session, const TPacket& Packet, const std::string& Right) {
  if (!Right.empty() && !Session.AdminWrite(Right)) {
    Session.AdminMessage("You do not have write access to the Export feature");
    return "";
  }
  const std::string file = Packet.Value("File");
  // "" is this function's refusal: a file without a name gets its own answer.
  if (file.empty() || file.back() == '/') {
    Session.AdminMessage(file.empty() ? std::string("Error saving: no file named") : "Error saving " + file + ": a folder, not a file");
    return "";
  }
  // The folder comes before the overwrite rule, so someone without rights to it gets the same
  // refusal whether or not the file exists.
  if (!FileFolderAllowed(Session, file)) return "";
  const std::string refusal = CheckOverwrite(file, Packet.Value("Overwrite"));
  if (!refusal.empty()) {
    Session.AdminMessage(refusal);
    return "";
  }
  return file;
}

bool SaveConsoleFile(const std::string& File, const std::string& Text, bool bom) {
  if (File.empty() || File.back() == '/') return false;
  // The temporary file lies in the target's own folder, since a rename works only within one file
  // system. The random part keeps two saves of the same file apart.
  const std::string temp = File + ".tmp" + RandomHex(4);
  {
    // This block closes the stream before the rename below.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    if (bom) out << kBom;
    out << Text;
    // Buffered text may fail only when it is written out, for instance on a full disk, so the
    // flush has to come before the last test.
    out.flush();
    if (!out) {
      out.close();
      ::unlink(temp.c_str());
      return false;
    }
  }
  // The rename swaps the new file in as one step, so a reader finds either the old text or the new
  // one, not a part.
  if (std::rename(temp.c_str(), File.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

std::string JsonLinesText(const std::string& FileType, const std::vector<std::string>& Records,
                          const std::string& HeaderExtra) {
  std::string text = R"({"FileType":)" + JsonQuote(FileType) + R"(,"Version":"7.33")";
  if (!HeaderExtra.empty()) text += "," + HeaderExtra;
  text += "}\r\n";
  // Records go in as given, so each must already be a JSON object on a single line; a line break
  // inside one would split it on import.
  for (const std::string& record : Records) text += record + "\r\n";
  return text;
}

std::string JoinConsoleLines(const std::vector<std::string>& Lines) {
  std::string text;
  // The break goes before a line, and only once there is text, so the message does not end in an
  // empty line.
  for (const std::string& line : Lines) text += (text.empty() ? "" : "\r\n") + line;
  return text;
}

std::string SaveExportLine(const std::string& File, const std::string& Text, const std::string& Saved, size_t Count) {
  return SaveConsoleFile(File, Text, true) ? Saved + std::to_string(Count) : "Error saving " + File;
}

void SendSavedExport(TAdminSession& Session, const std::string& File, const std::string& FileType,
                     const std::string& Saved, std::vector<std::string> Lines, const std::vector<std::string>& Records) {
  // Records.size() counts what is written, not the names asked for, which may have been missing or
  // passed over.
  Lines.push_back(SaveExportLine(File, JsonLinesText(FileType, Records), Saved, Records.size()));
  Session.AdminMessage(JoinConsoleLines(Lines));
}

bool IsDatabaseFile(const std::string& File) {
  for (const std::string& path : {File, ResolvedPath(File)}) {
    // Without a slash, find_last_of gives npos, and adding 1 wraps it to 0, so the whole path is
    // taken as the name.
    const std::string name = LowerCase(path.substr(path.find_last_of('/') + 1));
    for (const char* end : {".db", ".db-wal", ".db-shm", ".db-journal"}) {
      const std::string tail(end);
      // The length test comes first because the unsigned subtraction would wrap for a name shorter
      // than the ending.
      if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) return true;
    }
  }
  return false;
}

std::string LoadConsoleFile(const std::string& File, std::vector<std::string>& Lines) {
  const std::string failed = "Error loading " + File;
  if (IsDatabaseFile(File)) return failed;
  std::string data;
  switch (platform::ReadRegularFile(File, data, kImportFileMax)) {
    case 0: break;
    case EINVAL: return failed + ": not a regular file";
    // Shifting by 20 bits turns bytes into megabytes: 64 * 1024 * 1024 becomes 64.
    case EFBIG: return failed + ": larger than " + std::to_string(kImportFileMax >> 20) + " MB, the import limit";
    default: return failed;
  }
  // The mark has to go before the split, or it would stand in front of the header's opening brace.
  if (data.compare(0, 3, kBom) == 0) data.erase(0, 3);
  TStringList2 list;
  list.SetText(data);
  // The list now has the text, so the buffer, which can hold up to the import limit, is given back
  // before the lines are moved on.
  std::string().swap(data);
  Lines.assign(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
  return "";
}

namespace {

// The checks that refuse an import file whole (the refusal sent); Lines gets the file's lines and
// Header its header's members.
bool LoadImportLines(TAdminSession& Session, const std::string& File, const std::string& FileType,
                     const std::string& Invalid, std::vector<std::string>& Lines, TPacket* Header) {
  if (!FileFolderAllowed(Session, File)) return false;
  if (const std::string failed = LoadConsoleFile(File, Lines); !failed.empty()) {
    Session.AdminMessage(failed);
    return false;
  }
  // The type must match exactly, including upper and lower case.
  if (JsonLinesFileType(Lines) != FileType) {
    Session.AdminMessage(Invalid);
    return false;
  }
  if (Header) *Header = ParseJsonObject(Lines[0]);
  return true;
}

// Every record line in file order to Take, which gives its error line ("" when taken); blank lines
// passed over, bad ones given their line here.
void EachImportRecord(const std::vector<std::string>& Lines, std::vector<std::string>& Errors,
                      const std::function<std::string(const TPacket& Record)>& Take) {
  for (size_t i = 1; i < Lines.size(); ++i) {
    if (Trim(Lines[i]).empty()) continue;
    if (!IsJsonObject(Lines[i])) {
      Errors.push_back(BadLine(i, "not a JSON object"));
      continue;
    }
    const TPacket record = ParseJsonObject(Lines[i]);
    if (const std::string fault = PacketTextFault(record); !fault.empty()) {
      Errors.push_back(BadLine(i, fault));
      continue;
    }
    // The text from Take is added as it is, without a line number, so it must itself say which
    // record it means.
    if (std::string error = Take(record); !error.empty()) Errors.push_back(std::move(error));
  }
}

}  // namespace

bool ImportFileRecords(TAdminSession& Session, const std::string& File, const std::string& FileType,
                       const std::string& Invalid, const std::function<std::string(const TPacket& Record)>& Import,
                       std::vector<std::string>& Errors, TPacket* Header) {
  std::vector<std::string> lines;
  // On false the console has already been told and Errors is unchanged, so the caller has nothing
  // left to report. True can still come with errors for single records.
  if (!LoadImportLines(Session, File, FileType, Invalid, lines, Header)) return false;
  EachImportRecord(lines, Errors, Import);
  return true;
}
