/*
 * Turns handler results into the text or JSON reply and records executed commands. Handlers
 * collect pairs with APIAddValue and pass them to APIOkReply, or give rows to APIListReply or
 * lines to APIPageReply. Quoting is settled when a value is added, because APIOkReply writes JSON
 * values as they stand. The reply functions assign to the reply string, so earlier content is
 * lost. LogAPICommand and APISource both read the request's Log parameter.
 */
#include "api/APIReply.h"

#include <algorithm>

#include "base/Json.h"
#include "base/LogSink.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

void APIAddValue(const std::string& name, const std::string& value, bool quote, APIReplyList& list) {
  list.emplace_back(name, quote ? JsonQuote(value) : value);
}

void APIOkReply(bool json, const APIReplyList* list, std::string& reply) {
  if (json) {
    reply = "{\"Result\":\"Ok\"";
    if (list)
      for (const auto& [name, value] : *list) {
        reply += ',';
        reply += JsonQuote(name);
        reply += ':';
        reply += value;
      }
    reply += '}';
    return;
  }
  reply = "Result=Ok";
  if (!list) return;
  // An empty list still gets this line end; a null list does not.
  reply += "\r\n";
  for (const auto& [name, value] : *list) {
    reply += name;
    reply += '=';
    reply += value;
    reply += "\r\n";
  }
}

void APIErrorReply(bool json, const std::string& message, std::string& reply) {
  if (json)
    reply = "{\"Result\":\"Error\",\"Error\":" + JsonQuote(message) + "}";
  else
    reply = "Result=Error\r\nError=" + message;
}

// Tests just the start of the reply, which works because the ok replies put Result first in both
// forms; a new reply form has to do the same.
bool APIReplyIsOk(const std::string& reply) {
  return reply.starts_with("Result=Ok") || reply.starts_with(R"({"Result":"Ok")");
}

void LogAPICommand(const APIRequest& req) {
  const std::string log = Trim(req.Value("Log"));
  // When the exemption is off, a Log of "no" is treated like other text and the event ends in "
  // (no)".
  if (LowerCase(log) == "no" && SysVars::LogAPIExempt->bValue()) return;
  std::string line = req.Value("Command") + " from " + req.Caller;
  if (!log.empty()) line += " (" + log + ")";
  LogEvent("API", line);
}

std::string APISource(const APIRequest& req) {
  const std::string log = Trim(req.Value("Log"));
  if (SysVars::DBTransAPILog->bValue() && !log.empty()) return "API: " + log;
  return "API";
}

std::string APIUnknownParameter(const APIRequest& req, const std::function<bool(std::string_view)>& known,
                                const std::function<std::string(std::string_view)>& apiName) {
  const std::string name = req.UnknownName(known);
  if (name.empty()) return name;
  const std::string hint = apiName(name);
  return "Unknown parameter: " + name + (hint.empty() ? std::string() : " (the API's name is " + hint + ")");
}

bool APIFieldWanted(const std::string& fields, const char* column) {
  // The added commas make whole names match: "Player,Balance" becomes ",player,balance,", which
  // holds ",balance," but not ",bal,". Empty Fields selects no column.
  const std::string wrapped = "," + LowerCase(fields) + ",";
  return wrapped.find("," + LowerCase(column) + ",") != std::string::npos;
}

void APIListReply(const APIRequest& req, const std::string& countKey, const std::vector<APIColumn>& columns,
                  const std::vector<std::vector<std::string>>& rows, std::string& reply) {
  const std::string fields = req.Value("Fields");
  std::vector<size_t> wanted;
  for (size_t c = 0; c < columns.size(); ++c)
    if (APIFieldWanted(fields, columns[c].Name)) wanted.push_back(c);
  APIReplyList list;
  // Counts the rows even when no column is wanted. Columns follow the order of the table, not that
  // of Fields.
  list.emplace_back(countKey, IntText(static_cast<int64_t>(rows.size())));
  if (req.Json) {
    for (size_t c : wanted) {
      std::string array = "[";
      for (size_t r = 0; r < rows.size(); ++r) {
        if (r) array += ',';
        array += columns[c].Text ? JsonQuote(rows[r][c]) : rows[r][c];
      }
      array += ']';
      list.emplace_back(columns[c].Name, std::move(array));
    }
  } else {
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c : wanted) list.emplace_back(columns[c].Name + IntText(static_cast<int64_t>(r + 1)), rows[r][c]);
  }
  APIOkReply(req.Json, &list, reply);
}

void APIPageReply(const APIRequest& req, const std::vector<std::string>& lines, bool linesAreJson, std::string& reply) {
  const int64_t total = static_cast<int64_t>(lines.size());
  int64_t start = TextToInt(Trim(req.Value("Start")), 0);
  int64_t count = TextToInt(Trim(req.Value("Count")), 0);
  // A missing or zero Count means all lines.
  if (count < 1) count = total;
  int64_t last;
  if (start < 0) {
    start = std::max<int64_t>(0, total - count);
    last = total - 1;
  } else {
    // Start counts from 0. With 100 lines, Start 90 and Count 20 the last line is min(109, 99) =
    // 99, so 10 are shown.
    last = std::min(start + count - 1, total - 1);
  }
  // A Start past the end or an empty file makes the difference zero or negative; the page is then
  // empty and Start is echoed as given.
  const int64_t shown = std::max<int64_t>(0, last - start + 1);
  if (req.Json) {
    reply = "{\"Result\":\"Ok\",\"Start\":" + IntText(start) + ",\"Count\":" + IntText(shown) + ",\"Data\":[";
    for (int64_t i = 0; i < shown; ++i) {
      if (i) reply += ',';
      const std::string& line = lines[static_cast<size_t>(start + i)];
      reply += linesAreJson ? line : JsonQuote(line);
    }
    reply += "]}";
    return;
  }
  reply = "Result=Ok\r\nStart=" + IntText(start) + "\r\nCount=" + IntText(shown) + "\r\n";
  for (int64_t i = 0; i < shown; ++i) {
    reply += lines[static_cast<size_t>(start + i)];
    reply += "\r\n";
  }
}
