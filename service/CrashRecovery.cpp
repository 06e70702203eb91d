#include "service/CrashRecovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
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

Refusal ParseCrashText(std::string_view text, CrashFile& file);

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
  return ParseCrashText(data, file);
}

// The entries of a crash list's text (a file's contents or a stored row), all checked.
Refusal ParseCrashText(std::string_view text, CrashFile& file) {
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

// The refund of one crash list. `done` goes to Accounts.db in the refund's own transaction (the mark
// of a work file, the emptied row of a table); `refuse` keeps a list that cannot be refunded for the
// operator; `remove` (a file of the folder, or "") is deleted once the refund is stored. False when
// the start must not go on (the refund is not known to be stored, or the file could not be deleted).
bool RefundEntries(const std::string& folder, CrashFile& file, const AccountsRecord& done,
                   const std::function<void(const std::string&)>& refuse, const std::string& remove, int& count) {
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
      refuse(r.Entry->Player + "'s balance cannot take " + MoneyText(credit));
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
    refuse("the house accounts cannot give up its stakes");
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
    AccountsManager->QueueAdd(done);
  }
  resolved.clear();
  if (!AccountsManager->WaitWritten(kWriteWaitMs)) {
    LogError("Crash recovery of " + file.Original + " is not yet stored in Accounts.db; the remaining crash files " +
             "wait for the next start");
    return false;
  }
  if (remove.empty()) return true;
  if (::unlink((folder + remove).c_str()) != 0 && errno != ENOENT) {
    LogError("Crash recovery file " + remove + " could not be deleted (" + ErrnoText(errno) +
             "); the remaining crash files wait for the next start");
    return false;
  }
  SyncFolder(folder);
  return true;
}

bool RefundFile(const std::string& folder, const std::string& work, CrashFile& file, int& count) {
  return RefundEntries(
      folder, file, AccountsRecord{AccountsRecordKind::HouseUpdate, {kCrashRecoveryMarkRow, work}},
      [&](const std::string& reason) { MoveToFailed(folder, work, file.Original, reason); }, work, count);
}

// A stored row that is not refunded goes to Failed/ as a file of its own, for the operator, and the
// row is emptied so that the table starts clean.
void RowToFailed(const std::string& row, const std::string& original, const std::string& text,
                 const std::string& reason) {
  const std::string failed = FailedFolder();
  std::string error = platform::MakeFolders(failed, 0700);
  std::string target = failed + original;
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) target += "." + RandomHex(4);
  if (error.empty()) {
    FILE* f = std::fopen(target.c_str(), "wbx");
    const bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0 &&
                    ::fsync(fileno(f)) == 0;
    if (f) std::fclose(f);
    if (!ok) error = ErrnoText(errno);
  }
  if (!error.empty()) {
    LogError("Crash recovery list " + original + " not refunded (" + reason + ") and could not be kept in CrashProtect/" +
             kFailedFolder + "/: " + error + "; it stays in Accounts.db");
    return;
  }
  SyncFolder(failed);
  AccountsManager->QueueAdd(AccountsRecord{AccountsRecordKind::HouseUpdate, {row, ""}});
  LogError("Crash recovery list " + original + " moved to CrashProtect/" + kFailedFolder + "/: " + reason);
}

// The tables' stored crash lists: each refunded and emptied in one transaction, and the table's
// file (never newer than its row in what it says) deleted. The names of the lists (the files they
// stand for); false when the start must not go on.
bool RecoverStakeRows(const std::string& folder, std::unordered_set<std::string>& names, int& count) {
  const std::string prefix = kCrashStakesRowPrefix;
  for (const auto& stored : AccountsManager->StoredHouseRows(prefix)) {
    const std::string& row = stored.first;  // named, not bound: lambdas below capture them
    const std::string& value = stored.second;
    const std::string original = row.substr(prefix.size());
    // Handed to its file by a start with crash recovery off: the file, if still there, is what is owed.
    if (value == kCrashStakesHandedOver) continue;
    names.insert(original);
    if (!value.empty()) {
      CrashFile file;
      file.Original = original;
      struct stat st {};
      file.Written = ::lstat((folder + original).c_str(), &st) == 0
                         ? UnixToLocalDateTime(static_cast<double>(st.st_mtim.tv_sec))
                         : Now();
      Refusal refusal = SplitName(file);
      if (!refusal) refusal = ParseCrashText(value, file);
      if (refusal) {
        for (const std::string& line : file.BadLines) LogError(line);
        RowToFailed(row, original, value, *refusal);
      } else if (!RefundEntries(
                     folder, file, AccountsRecord{AccountsRecordKind::HouseUpdate, {row, ""}},
                     [&](const std::string& reason) { RowToFailed(row, original, value, reason); }, std::string(),
                     count)) {
        return false;
      }
    }
    // What the file says is either stored in the row or was never stored at all.
    if (::unlink((folder + original).c_str()) == 0) SyncFolder(folder);
  }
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

void HandCrashRowsToFiles() {
  if (!AccountsLoaded()) return;
  const std::string folder = GlobalVar->DataFolder() + "CrashProtect/";
  const std::string prefix = kCrashStakesRowPrefix;
  bool queued = false;
  for (const auto& [row, value] : AccountsManager->StoredHouseRows(prefix)) {
    if (value == kCrashStakesHandedOver) continue;
    const std::string original = row.substr(prefix.size());
    if (original.empty() || original.find('/') != std::string::npos || original[0] == '.') continue;
    const std::string made = platform::MakeFolders(folder, 0700);
    if (!made.empty()) {
      LogError("Crash recovery list " + original + " stays in Accounts.db: " + made);
      return;
    }
    const std::string path = folder + original;
    std::string error;
    if (value.empty()) {
      // Nothing stored as owed: a file left behind is one payout behind its row.
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) error = ErrnoText(errno);
    } else {
      const std::string text = "\xEF\xBB\xBF" + value;
      const std::string temp = path + ".tmp";
      FILE* f = std::fopen(temp.c_str(), "wb");
      const bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0 &&
                      ::fsync(fileno(f)) == 0;
      if (!ok) error = ErrnoText(errno);
      if (f) std::fclose(f);
      if (ok && std::rename(temp.c_str(), path.c_str()) != 0) error = ErrnoText(errno);
      if (!error.empty()) ::unlink(temp.c_str());
    }
    if (!error.empty()) {
      LogError("Crash recovery list " + original + " could not be written to CrashProtect/: " + error +
               "; it stays in Accounts.db");
      continue;
    }
    SyncFolder(folder);
    AccountsManager->QueueAdd(AccountsRecord{AccountsRecordKind::HouseUpdate, {row, kCrashStakesHandedOver}});
    queued = true;
  }
  if (queued && !AccountsManager->WaitWritten(kWriteWaitMs))
    LogError("Crash recovery lists handed to CrashProtect/ are not yet marked in Accounts.db");
}

int RecoverCrashFiles() {
  const std::string folder = GlobalVar->DataFolder() + "CrashProtect/";
  int count = 0;
  // The cash tables' lists stored in Accounts.db come first: where a table has a row, the row is
  // the truth and its file only a copy.
  std::unordered_set<std::string> stored;
  if (AccountsLoaded() && !RecoverStakeRows(folder, stored, count)) return count;
  std::vector<std::string> names = FolderNames(folder);
  std::vector<std::string> work, fresh;
  for (const std::string& name : names) {
    if (EndsWith(name, ".dat.tmp")) {
      // A table's rewrite that a kill cut short: the file it was to replace (or the row) holds the list.
      if (::unlink((folder + name).c_str()) == 0) SyncFolder(folder);
      continue;
    }
    const size_t tag = name.rfind(kWorkTag);
    const std::string original = tag == std::string::npos ? name : name.substr(0, tag);
    if (stored.count(original)) {
      // A work file of a table with a row: an older start's rename; the row says what is owed.
      if (::unlink((folder + name).c_str()) == 0) SyncFolder(folder);
      continue;
    }
    if (tag != std::string::npos && EndsWith(name.substr(0, tag), ".dat")) work.push_back(name);
    else if (EndsWith(name, ".dat")) fresh.push_back(name);
  }
  if (work.empty() && fresh.empty()) return count;
  if (!AccountsLoaded()) {
    LogError("Crash recovery waits for the next start: Accounts.db is not loaded");
    return count;
  }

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
