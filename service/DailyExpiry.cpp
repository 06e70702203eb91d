#include "service/DailyExpiry.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "accounts/TPlayerData.h"
#include "base/DateText.h"
#include "base/ExceptionLog.h"
#include "base/LogSink.h"
#include "log/TLogData.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

namespace {

// prefix + "????-??-??" + " " + anything + ".txt"
bool MatchesDailyName(const std::string& name, const std::string& prefix) {
  const size_t p = prefix.size();
  if (name.size() < p + 11 + 4 || name.compare(0, p, prefix) != 0) return false;
  if (name[p + 4] != '-' || name[p + 7] != '-' || name[p + 10] != ' ') return false;
  return name.compare(name.size() - 4, 4, ".txt") == 0;
}

void DeleteExpired(const char* subfolder, const std::string& prefix, int days, const char* errorPrefix) {
  if (days <= 0) return;
  try {
    const std::string folder = GlobalVar->DataFolder() + subfolder;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;  // no such folder: nothing to expire
    const std::string cutoff = prefix + DateTimeText(10, Today() - days);
    std::vector<std::string> doomed;
    while (dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (MatchesDailyName(name, prefix) && name <= cutoff) doomed.push_back(std::move(name));
    }
    ::closedir(dir);
    for (const std::string& name : doomed)
      if (::unlink((folder + name).c_str()) != 0 && errno != ENOENT)
        LogError(std::string(errorPrefix) + "cannot delete " + name + ": " + std::strerror(errno));
  } catch (...) {
    LogError(std::string(errorPrefix) + CurrentExceptionMessage());
  }
}

}  // namespace

void DeleteExpiredHistory() {
  DeleteExpired("HandHistory/", "HH", SysVars::HistoryDays->iValue(), "DeleteExpiredHistory error: ");
}

void DeleteExpiredTourneyResults() {
  DeleteExpired("TourneyResults/", "TR", SysVars::TourneyDays->iValue(), "DeleteExpiredTourneyResults error: ");
}

void RunDailyExpiry() {
  DeleteExpiredHistory();
  DeleteExpiredTourneyResults();
  if (TLogData* log = LogData) {
    log->DeleteExpiredLogs();
    log->DeleteExpiredCallbacks();
    log->DeleteExpiredChat();
  }
  PlayerData->ExpireTransactions();
}
