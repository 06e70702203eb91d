#pragma once
// The two reply forms of the API and the helpers every handler shares.
//
// Text: "Result=Ok" (alone, without a line end) or "Result=Ok" CR LF and each Name=Value line
// followed by CR LF; errors "Result=Error" CR LF "Error=" + message. JSON: one object without blanks,
// "Result" first; the values of a reply list are already JSON text (quoted strings, bare numbers
// and money, arrays).
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/APIRequest.h"

using APIReplyList = std::vector<std::pair<std::string, std::string>>;

// Appends name=value; with quote the value is JSON-quoted first (handlers pass req.Json for texts,
// false for numbers, money and ready-made arrays).
void APIAddValue(const std::string& name, const std::string& value, bool quote, APIReplyList& list);
// The ok reply; list null for the bare "Result=Ok".
void APIOkReply(bool json, const APIReplyList* list, std::string& reply);
void APIErrorReply(bool json, const std::string& message, std::string& reply);
// Whether a reply (either form) is an ok reply.
bool APIReplyIsOk(const std::string& reply);

// The "API" event of an executed command: its name as sent + " from " + caller, and " (" + Log + ")"
// when Log is given; nothing when Log is "no" and LogAPIExempt is Yes.
void LogAPICommand(const APIRequest& req);
// The refusal of a command that sets properties by name when a parameter is none of them:
// "Unknown parameter: " + the first such name (APIRequest::UnknownName with known), followed by
// " (the API's name is " + X + ")" when apiName gives X for it (a stored key sent in place of the
// API's name, "LevelDuration" for "Level"); empty when every name is known.
std::string APIUnknownParameter(const APIRequest& req, const std::function<bool(std::string_view)>& known,
                                const std::function<std::string(std::string_view)>& apiName);

// The transaction source of a money or ticket change: "API", or "API: " + Log when DBTransAPILog is
// Yes and Log (trimmed) is not empty.
std::string APISource(const APIRequest& req);

// One column of a list reply; Text columns are quoted in JSON.
struct APIColumn {
  const char* Name;
  bool Text;
};
// The list reply of the list commands: the count key first, then the columns that "Fields" names
// (lower-cased, matched between commas, blanks not trimmed), row-numbered in text mode
// ("Player1", "Balance1", ...) or one array per column in JSON mode. Each row holds one value per
// column, in column order.
void APIListReply(const APIRequest& req, const std::string& countKey, const std::vector<APIColumn>& columns,
                  const std::vector<std::vector<std::string>>& rows, std::string& reply);
// Whether Fields names the column (the list reply's rule), for handlers that skip work for columns
// not asked for.
bool APIFieldWanted(const std::string& fields, const char* column);

// A page of a file's lines (the log readers): Start and Count as given, the rule of negative starts
// and of counts below 1, then the reply "Start", "Count" and the lines (JSON: "Data", an array of
// the lines, quoted unless linesAreJson).
void APIPageReply(const APIRequest& req, const std::vector<std::string>& lines, bool linesAreJson, std::string& reply);

// The dated text files of a data folder (hand histories, tournament results), named Prefix + date
// + " " + the encoded game name + ".txt": with Date and Name one page of that file (APIPageReply),
// else the list Files, Date1.., Name1.. (JSON: the arrays Date and Name). StrictDate refuses a date
// that is not "YYYY-MM-DD"-shaped or holds "\\", "/" or "." ("Invalid date parameter").
struct APIDatedFiles {
  const char* Folder;  // under the data folder, with its "/"
  const char* Prefix;
  const char* Words;   // "Hand history": "... file not found", "Could not load ... file"
  bool StrictDate;
};
void APIDatedFilesReply(const APIRequest& req, const APIDatedFiles& kind, std::string& reply);
// A stored text whole: "Result=Ok" CR LF and the text (JSON: "Data", an array of its lines).
void APITextReply(const APIRequest& req, const std::string& text, std::string& reply);
