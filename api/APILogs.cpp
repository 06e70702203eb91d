// The log readers of the API: the four daily logs and the hand histories, read whole and paged.
#include <algorithm>
#include <filesystem>

#include "api/APIHandlers.h"
#include "api/APIReply.h"
#include "base/Json.h"
#include "base/TStringList2.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "base/UrlCoding.h"
#include "settings/TGlobalVar.h"
#include "tables/HandCache.h"

namespace {

// What sets one daily log apart from the next. Prefix "ErrorLog" and the date 2024-01-05 name the
// file Logs/ErrorLog2024-01-05.txt.
struct LogKind {
  const char* Prefix;  // of the file names, before the date
  const char* Words;   // in the messages: "Error log", "Lobby chat log", ...
  bool JsonLines;      // the callback log's lines are JSON objects
};

// No separator is inserted, so DataFolder() has to end with one, and the folder argument brings
// its own trailing slash because file names are appended to the result directly.
std::string DataPath(const char* folder) { return GlobalVar->DataFolder() + folder; }

// A date that names a file of the folder, never a path elsewhere.
bool PlainDate(const std::string& date) { return date.find_first_of("/\\") == std::string::npos && date != ".."; }

// The names of the folder's files that begin with prefix and end ".txt", sorted without regard to case.
bool ListFiles(const std::string& folder, const std::string& prefix, std::vector<std::string>& names) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  // A folder that does not exist yet counts as an empty list, not as a failure; other errors make
  // the callers answer "Could not load ... list".
  if (ec) return ec == std::errc::no_such_file_or_directory;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    // The length test comes first: it keeps substr from starting before the name and stops prefix
    // and extension from overlapping. For "ErrorLog" the shortest match is 12 characters.
    if (name.size() >= prefix.size() + 4 && StartsText(prefix, name) && SameText(name.substr(name.size() - 4), ".txt"))
      names.push_back(name);
  }
  // A directory is walked in no defined order; with year-first dates the sort puts the oldest file
  // first.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  return true;
}

void PageOfFile(const APIRequest& req, const std::string& path, const std::string& words, bool jsonLines,
                std::string& reply) {
  std::error_code ec;
  // With the error code overload a missing file, a folder or an unreadable path all give false
  // instead of an exception, and so the same "not found" reply.
  if (!std::filesystem::is_regular_file(path, ec)) return APIErrorReply(req.Json, words + " file not found", reply);
  TStringList2 lines;
  // The file can still vanish or be locked after the test above, so a failed load becomes an error
  // reply here.
  try {
    lines.LoadFromFile(path);
  } catch (...) {
    return APIErrorReply(req.Json, "Could not load " + LowerCase(words) + " file", reply);
  }
  APIPageReply(req, lines, jsonLines, reply);
  LogAPICommand(req);
}

// Without Date the reply lists the dates there are; with Date it is a page of that day's file.
void ReadLog(const APIRequest& req, const LogKind& kind, std::string& reply) {
  const std::string date = req.Value("Date");
  const std::string folder = DataPath("Logs/");
  const std::string words = kind.Words;
  if (date.empty()) {
    std::vector<std::string> names;
    if (!ListFiles(folder, kind.Prefix, names))
      return APIErrorReply(req.Json, "Could not load " + LowerCase(words) + " list", reply);
    APIReplyList list;
    APIAddValue("Files", IntText(static_cast<int64_t>(names.size())), false, list);
    const size_t skip = std::string(kind.Prefix).size();
    std::vector<std::string> dates;
    // The date is cut out by position: "ErrorLog2024-01-05.txt" with skip 8 gives "2024-01-05".
    // ListFiles has made sure that the name is at least as long as the prefix.
    for (const std::string& name : names) dates.push_back(name.substr(skip, 10));
    if (req.Json)
      APIAddValue("Date", JsonArray(dates, true), false, list);
    else
      for (size_t i = 0; i < dates.size(); ++i) APIAddValue("Date" + IntText(static_cast<int64_t>(i + 1)), dates[i], false, list);
    LogAPICommand(req);
    return APIOkReply(req.Json, &list, reply);
  }
  // This has to run before the date becomes part of a path; a refused date gets the same answer as
  // a day without a log.
  if (!PlainDate(date)) return APIErrorReply(req.Json, words + " file not found", reply);
  PageOfFile(req, folder + kind.Prefix + date + ".txt", words, kind.JsonLines, reply);
}

}  // namespace

// Does not log the command, so the caller does. In text mode the text goes out unchanged, with no
// line end added.
void APITextReply(const APIRequest& req, const std::string& text, std::string& reply) {
  if (req.Json) {
    TStringList2 lines;
    lines.SetText(text);
    reply = "{\"Result\":\"Ok\",\"Data\":" + JsonArray(lines, true) + "}";
  } else {
    reply = "Result=Ok\r\n" + text;
  }
}

void APIDatedFilesReply(const APIRequest& req, const APIDatedFiles& kind, std::string& reply) {
  const std::string folder = DataPath(kind.Folder);
  const std::string words = kind.Words;
  const std::string date = req.Value("Date"), name = req.Value("Name");
  // Both parameters are needed to pick a file; with one of them alone the reply is the full list.
  if (!date.empty() && !name.empty()) {
    if (kind.StrictDate) {
      // The size is tested first so that date[4] and date[7] exist.
      const bool shaped = date.size() == 10 && date[4] == '-' && date[7] == '-' &&
                          date.find_first_of("\\/.") == std::string::npos;
      if (!shaped) return APIErrorReply(req.Json, "Invalid date parameter", reply);
    }
    if (!PlainDate(date)) return APIErrorReply(req.Json, words + " file not found", reply);
    return PageOfFile(req, folder + kind.Prefix + date + " " + FileNameEncode(name) + ".txt", words, false, reply);
  }
  std::vector<std::string> names;
  if (!ListFiles(folder, kind.Prefix, names))
    return APIErrorReply(req.Json, "Could not load " + LowerCase(words) + " list", reply);
  const size_t skip = std::string(kind.Prefix).size();
  std::vector<std::string> dates, games;
  for (const std::string& file : names) {
    dates.push_back(file.substr(skip, 10));
    const size_t blank = file.find(' ');
    // The game name lies between the first blank and ".txt". In "HH2024-01-05 Table%201.txt" the
    // blank is at 12 of 26 characters, so 26 - 12 - 5 = 9 characters are taken and decoded to
    // "Table 1". A file without a blank adds an empty name, which keeps games in step with dates.
    games.push_back(blank == std::string::npos ? std::string() : URLDecode(file.substr(blank + 1, file.size() - blank - 5)));
  }
  APIReplyList list;
  APIAddValue("Files", IntText(static_cast<int64_t>(names.size())), false, list);
  if (req.Json) {
    APIAddValue("Date", JsonArray(dates, true), false, list);
    APIAddValue("Name", JsonArray(games, true), false, list);
  } else {
    for (size_t i = 0; i < names.size(); ++i) {
      APIAddValue("Date" + IntText(static_cast<int64_t>(i + 1)), dates[i], false, list);
      APIAddValue("Name" + IntText(static_cast<int64_t>(i + 1)), games[i], false, list);
    }
  }
  LogAPICommand(req);
  APIOkReply(req.Json, &list, reply);
}

API_HANDLER_DEF(LogsAddEvent) {
  // The event line written here is the command's whole effect; its text comes from the Log
  // parameter.
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}

API_HANDLER_DEF(LogsCallback) { ReadLog(req, {"Callback", "Callback log", true}, reply); }
API_HANDLER_DEF(LogsError) { ReadLog(req, {"ErrorLog", "Error log", false}, reply); }
API_HANDLER_DEF(LogsEvent) { ReadLog(req, {"EventLog", "Event log", false}, reply); }
API_HANDLER_DEF(LogsLobbyChat) { ReadLog(req, {"LobbyChat", "Lobby chat log", false}, reply); }

API_HANDLER_DEF(LogsHandHistory) {
  const std::string hand = req.Value("Hand");
  // Hand takes precedence: when it is given, Date and Name are not looked at and the text comes
  // from the cache, not from the files.
  if (!hand.empty()) {
    const std::string text = GetHandHistory(hand);
    if (text.empty()) return APIErrorReply(req.Json, "Hand not found in cache", reply);
    APITextReply(req, text, reply);
    return LogAPICommand(req);
  }
  APIDatedFilesReply(req, {"HandHistory/", "HH", "Hand history", false}, reply);
}
