#include "admin/LogViews.h"

#include <mutex>
#include <string>
#include <vector>

#include "admin/TAdminSession.h"
#include "log/TLogData.h"

namespace {

// The lines of the log's memory list (each ended by CR LF), oldest first.
std::vector<std::string> LogLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The full list under the view's lock, so that a line logged meanwhile follows it through the gate.
void LogInit(TAdminSession& Session, const char* command, std::mutex& view, std::atomic<bool>& open,
             const char* right, std::string (TLogData::*all)()) {
  std::lock_guard<std::mutex> lock(view);
  std::vector<std::string> lines;
  if (Session.AdminRead(right) && LogData) lines = LogLines((LogData->*all)());
  TPacket answer;
  answer.AddText("Command", command);
  answer.AddInt("Count", static_cast<int64_t>(lines.size()));
  answer.Add("Log", JsonArray(lines, true));
  Session.SendPacket(answer);
  open = true;
}

}  // namespace

void ErrorLogInit(TAdminSession& Session, const TPacket&) {
  LogInit(Session, "ErrorLogInit", Session.ErrorCS, Session.ErrorsOk, "logError", &TLogData::GetAllErrors);
}

void EventLogInit(TAdminSession& Session, const TPacket&) {
  LogInit(Session, "EventLogInit", Session.EventCS, Session.EventsOk, "logEvent", &TLogData::GetAllEvents);
}
