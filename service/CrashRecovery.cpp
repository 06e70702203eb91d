#include "service/CrashRecovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/AccountsBatch.h"
#include "accounts/AccountsRecord.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "base/DateText.h"
#include "base/LogSink.h"
#include "base/Money.h"
#include "base/Random.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "base/UrlCoding.h"
#include "platform/Folders.h"
#include "platform/ReadFile.h"
#include "settings/TGlobalVar.h"

namespace {

constexpr const char* kWorkTag = ".recovering-";
constexpr const char* kFailedFolder = "Failed";
// How long the start waits for the accounts writer to store one file's refunds.
constexpr int kWriteWaitMs = 120000;

struct CrashEntry {
  std::string Player;
  TMoney Amount;
  TMoney Fee;
  std::string Ticket;  // empty: none
};

struct CrashFile {
  std::string Original;  // "Ring-P-Table 1.dat"
  std::string Kind;      // "Ring", "TReg", "TRun"
  bool Primary = true;
  std::string GameID;
  TDateTime Written = 0;  // last write, local
  std::vector<CrashEntry> Entries;
  std::vector<std::string> BadLines;  // the Part's error line for each
};

// Why a file cannot be refunded (it then goes to Failed/), or nothing.
using Refusal = std::optional<std::string>;

std::string ErrnoText(int error) { return std::strerror(error); }

void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// "12", "12.5", "12.50": digits with an optional fraction of at least one digit; nothing else.
bool ParseStake(std::string_view text, TMoney& out) {
  text = TrimView(text);
  size_t i = 0, digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (digits == 0) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    size_t fraction = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++fraction;
    if (fraction == 0) return false;
  }
  if (i != text.size()) return false;
  const TMoney invalid = TMoney::FromRaw(-1);
  out = TextToMoney(text, invalid);
  return out != invalid;
}

// Kind, currency and game ID from the file name; a refusal for a name no game writes.
Refusal SplitName(CrashFile& file) {
  const std::string& name = file.Original;
  if (name.size() < 12 || name.compare(name.size() - 4, 4, ".dat") != 0 || name[4] != '-' || name[6] != '-')
    return "the file name is not kind-currency-game.dat";
  file.Kind = name.substr(0, 4);
  if (file.Kind != "Ring" && file.Kind != "TReg" && file.Kind != "TRun")
    return "unknown kind \"" + file.Kind + "\" in the file name";
  file.Primary = name[5] != 'S' && name[5] != 's';
  file.GameID = URLDecode(std::string_view(name).substr(7, name.size() - 11));
  return std::nullopt;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// Reads and checks the whole file before anything is credited.
Refusal ReadCrashFile(const std::string& path, CrashFile& file) {
  if (Refusal bad = SplitName(file)) return bad;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "cannot read it: " + ErrnoText(errno);
  // A link could make the start read (and refund from) any file of the machine.
  if (!S_ISREG(st.st_mode)) return "it is not a plain file";
  file.Written = UnixToLocalDateTime(static_cast<double>(st.st_mtim.tv_sec));
  std::string data;
  if (int error = platform::ReadWholeFile(path, data, kMaxCrashFileBytes)) {
    if (error == EFBIG) return "it is larger than " + IntText(static_cast<int64_t>(kMaxCrashFileBytes)) + " bytes";
    return "cannot read it: " + ErrnoText(error);
  }
  std::string_view text = data;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.remove_prefix(3);
  if (!IsValidUtf8(text)) return "it is not UTF-8 text";

  std::unordered_set<std::string, TextHash, TextEqual> players;
  int lineNumber = 0;
  std::string firstBad;
  for (const std::string& line : SplitLines(text)) {
    ++lineNumber;
    if (Trim(line).empty()) continue;
    CrashEntry entry;
    const size_t eq = line.find('=');
    entry.Player = line.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    if (size_t bar = value.find('|'); bar != std::string::npos) {
      entry.Ticket = Trim(std::string_view(value).substr(bar + 1));
      value.resize(bar);
    }
    std::string feeText = "0";
    if (file.Kind != "Ring") {
      if (size_t plus = value.find('+'); plus != std::string::npos) {
        feeText = Trim(std::string_view(value).substr(plus + 1));
        value.resize(plus);
      }
    }
    const bool ok = eq != std::string::npos && !Trim(entry.Player).empty() && ParseStake(value, entry.Amount) &&
                    ParseStake(feeText, entry.Fee) && (entry.Ticket.empty() || IsTokenText(entry.Ticket, false));
    if (!ok) {
      file.BadLines.push_back("Invalid crash recovery file entry found for player " + entry.Player + " in " +
                              file.GameID);
      if (firstBad.empty()) firstBad = "line " + IntText(lineNumber) + " is no valid entry";
      continue;
    }
    if (!players.insert(entry.Player).second) {
      if (firstBad.empty()) firstBad = "line " + IntText(lineNumber) + " names " + entry.Player + " a second time";
      continue;
    }
    file.Entries.push_back(std::move(entry));
  }
  if (!firstBad.empty()) return firstBad;
  return std::nullopt;
}

std::string FailedFolder() { return GlobalVar->DataFolder() + "CrashProtect/" + kFailedFolder + "/"; }

// Moves a file the start could not refund out of the way, keeping it for the operator.
void MoveToFailed(const std::string& folder, const std::string& current, const std::string& original,
                  const std::string& reason) {
  const std::string failed = FailedFolder();
  std::string error = platform::MakeFolders(failed, 0700);
  std::string target = failed + original;
  if (error.empty()) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) target += "." + RandomHex(4);
    if (::rename((folder + current).c_str(), target.c_str()) != 0) error = ErrnoText(errno);
  }
  if (error.empty()) {
    SyncFolder(failed);
    SyncFolder(folder);
    LogError("Crash recovery file " + original + " moved to CrashProtect/" + kFailedFolder + "/: " + reason);
  } else {
    LogError("Crash recovery file " + original + " not refunded (" + reason + ") and could not be moved to CrashProtect/" +
             kFailedFolder + "/: " + error);
  }
}

struct Resolved {
  CrashEntry* Entry;
  DXHold<TAccountData> Account;
};

// The refund of one work file; false when the start must not go on with further files (the
// refund is not known to be stored, or its file could not be deleted).
bool RefundFile(const std::string& folder, const std::string& work, CrashFile& file, int& count) {
  // Accounts first, before the money lock: a batch opens no account.
  std::vector<Resolved> resolved;
  for (CrashEntry& entry : file.Entries) {
    DXHold<TAccountData> account(AccountList->GetKeyObject(entry.Player));
    if (!account) {
      LogError("Unknown player " + entry.Player + " found in crash recovery file for " + file.GameID);
      continue;
    }
    resolved.push_back({&entry, std::move(account)});
  }
  TMoney ringTotal, tourneyTotal, feeTotal;
  for (const Resolved& r : resolved) {
    const TMoney credit = r.Entry->Amount + r.Entry->Fee;
    if (!r.Account->CanAdd(file.Primary, credit)) {
      MoveToFailed(folder, work, file.Original, r.Entry->Player + "'s balance cannot take " + MoneyText(credit));
      return true;
    }
    if (file.Kind == "Ring") {
      ringTotal += r.Entry->Amount;
    } else {
      tourneyTotal += r.Entry->Amount;
      feeTotal += r.Entry->Fee;
    }
  }
  const bool p = file.Primary;
  if (!HouseAccounts->CanAdd(THouseAccount::Ring, p, -ringTotal) ||
      !HouseAccounts->CanAdd(THouseAccount::Tourney, p, -tourneyTotal) ||
      !HouseAccounts->CanAdd(THouseAccount::Fee, p, -feeTotal)) {
    MoveToFailed(folder, work, file.Original, "the house accounts cannot give up its stakes");
    return true;
  }

  const std::string written = DateTimeText(19, file.Written);
  {
    // Every credit, the house debits and the mark of this file: one group, one transaction.
    AccountsBatch batch;
    for (Resolved& r : resolved) {
      CrashEntry& e = *r.Entry;
      if (!r.Account->IncBalanceFor(p, e.Amount + e.Fee, "Crash Recovery")) {
        LogError("Crash recovery could not credit " + MoneyText(e.Amount + e.Fee) + " to " + e.Player + " from " +
                 file.GameID);
        if (file.Kind == "Ring") ringTotal -= e.Amount;
        else tourneyTotal -= e.Amount, feeTotal -= e.Fee;
        continue;
      }
      if (!e.Ticket.empty() && !r.Account->AddTicket(e.Ticket, "Crash Recovery"))
        LogError("Crash recovery could not give the ticket " + e.Ticket + " back to " + e.Player + " from " + file.GameID);
      r.Account->SaveAccount();
      LogEvent("Account", e.Player + " crash recovery from " + file.GameID + " (" + file.Kind + ") " + written);
      ++count;
    }
    const std::string source = "Crash recovery from " + file.GameID;
    if (ringTotal > TMoney()) HouseAccounts->IncBalance(THouseAccount::Ring, p, -ringTotal, source);
    if (tourneyTotal > TMoney()) HouseAccounts->IncBalance(THouseAccount::Tourney, p, -tourneyTotal, source);
    if (feeTotal > TMoney()) HouseAccounts->IncBalance(THouseAccount::Fee, p, -feeTotal, source);
    AccountsManager->QueueAdd(AccountsRecord{AccountsRecordKind::HouseUpdate, {kCrashRecoveryMarkRow, work}});
  }
  resolved.clear();
  if (!AccountsManager->WaitWritten(kWriteWaitMs)) {
    LogError("Crash recovery of " + file.Original + " is not yet stored in Accounts.db; the remaining crash files " +
             "wait for the next start");
    return false;
  }
  if (::unlink((folder + work).c_str()) != 0) {
    LogError("Crash recovery file " + work + " could not be deleted (" + ErrnoText(errno) +
             "); the remaining crash files wait for the next start");
    return false;
  }
  SyncFolder(folder);
  return true;
}

// One file under its work name: checked, then refunded or moved to Failed/.
bool RecoverWorkFile(const std::string& folder, const std::string& work, const std::string& original, int& count) {
  CrashFile file;
  file.Original = original;
  Refusal refusal = ReadCrashFile(folder + work, file);
  if (refusal) {
    for (const std::string& line : file.BadLines) LogError(line);
    MoveToFailed(folder, work, original, *refusal);
    return true;
  }
  return RefundFile(folder, work, file, count);
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(std::move(name));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

int RecoverCrashFiles() {
  const std::string folder = GlobalVar->DataFolder() + "CrashProtect/";
  std::vector<std::string> names = FolderNames(folder);
  std::vector<std::string> work, fresh;
  for (const std::string& name : names) {
    const size_t tag = name.rfind(kWorkTag);
    if (tag != std::string::npos && EndsWith(name.substr(0, tag), ".dat")) work.push_back(name);
    else if (EndsWith(name, ".dat")) fresh.push_back(name);
  }
  if (work.empty() && fresh.empty()) return 0;
  if (!AccountsLoaded()) {
    LogError("Crash recovery waits for the next start: Accounts.db is not loaded");
    return 0;
  }

  int count = 0;
  // Work files of a start that ended during its recovery: the one the mark names is stored.
  const std::string mark = AccountsManager->StoredHouseValue(kCrashRecoveryMarkRow);
  for (const std::string& name : work) {
    const std::string original = name.substr(0, name.rfind(kWorkTag));
    if (name == mark) {
      if (::unlink((folder + name).c_str()) != 0) {
        LogError("Crash recovery file " + name + " could not be deleted (" + ErrnoText(errno) +
                 "); the remaining crash files wait for the next start");
        return count;
      }
      SyncFolder(folder);
      LogEvent("System", "Crash recovery of " + original + " was already stored; its file is removed");
      continue;
    }
    if (!RecoverWorkFile(folder, name, original, count)) return count;
  }
  for (const std::string& name : fresh) {
    const std::string workName = name + kWorkTag + RandomHex(8);
    if (::rename((folder + name).c_str(), (folder + workName).c_str()) != 0) {
      LogError("Crash recovery file " + name + " could not be renamed (" + ErrnoText(errno) + "); it waits for the next start");
      continue;
    }
    SyncFolder(folder);
    if (!RecoverWorkFile(folder, workName, name, count)) return count;
  }
  return count;
}
