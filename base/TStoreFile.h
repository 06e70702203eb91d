#pragma once
// What every database store of the server does the same way with its SQLite file in the data
// folder (System.db, Language.db, RingGames.db, Tournaments.db, EMailLists.db, Blacklist.db,
// Accounts.db, PlayerData.db, AdminData.db). A store owns one TStoreFile and keeps only its own
// tables, statements and snapshot; this class keeps the connection, the lock and the ready flag.
//
// Every file holds Meta (Name TEXT PRIMARY KEY, Value TEXT) whose row "Version" reads "7.00".
// Load() then does, in this order:
//   - The file is opened (created when missing) and read once before anything is decided: that read
//     rolls back a hot journal left by a start that died while creating the file.
//   - A database without pages (a new or empty file, or one that rollback took back to empty) is
//     created with Meta, its Version row and the store's CreateTables, all in one transaction and
//     before the switch to WAL, so a creation that fails or dies half-way leaves the file empty
//     (new, next time), never a database without its version.
//   - An existing file is opened without changing a byte and its Meta version is read first (the
//     Name "Version" matched without regard to case, the first such row counting). Another version
//     is refused with "Unexpected X version found: " + version, a missing (or, unless the
//     store asks otherwise, empty) one with "Unknown X format found"; the file is closed again and
//     stays exactly as it was.
//   - Failures of the library (a file that is no database, no Meta table, a Meta page that cannot be
//     read) raise ESQLite3Error ("SQLite3 error: " + the library's message) and leave the file closed
//     and the store not ready; the start-up names the file when it logs them.
//   - Then the store's own load runs under the lock (read its tables, prepare its statements; it
//     writes nothing). An error text from it, or an exception, closes the file again, unchanged.
//   - Only a file that passed every check is switched to the WAL journal; then the store is ready.
//   - A new file gets the store's page size (NewPageSize); an existing one keeps its own. The
//     journal's checkpoint interval is about the same in bytes whatever the page size.
// A second Load once ready does nothing and returns "".
//
// Locking: Guard() is the store's one lock, for the connection and for whatever the store keeps of
// the file. WriteGuard() takes it and also waits while the file is held: the console holds a file
// (LockDatabase true ... false) while it copies it, and meanwhile no write and no vacuum may reach it.
// Holds count and may be released from another thread; an unpaired release does nothing. The first
// hold folds the WAL journal back into the file, so that the file alone carries every change.
//
// A store that opens its file for each operation rather than for the whole run uses Load and Close
// the same way around each one.
//
// Use (settings/TSystemDB and settings/TLanguageDB are worked examples):
//   TXxxDB() : file_({.FileName = "Xxx.db", .CreateTables = {"CREATE TABLE Xxx (...)"}}) {}
//   std::string LoadSettings() {
//     return file_.Load(GlobalVar->DataFolder(), [this](TSQLite3Database& db, bool created) {
//       // read the store's rows unless created, prepare its statements; "" or an error text.
//       // Runs under the lock: it must not call Guard(), WriteGuard() or another locking member.
//     });
//   }
//   a write:  auto g = file_.WriteGuard(); if (!file_.Ready()) return ...; file_.DB(g)...
//   Vacuum(), LockDatabase(b): forward to file_.
//   Close():  auto g = file_.Guard(); drop the statements and the snapshot; file_.Close(g);
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/TSQLite3Database.h"

class TStoreFile {
 public:
  using TGuard = std::unique_lock<std::mutex>;
  // What the store says about its own file.
  struct TFormat {
    std::string FileName;                   // "Accounts.db": the name in the data folder and in every text
    std::vector<std::string> CreateTables;  // the store's tables, created after Meta in a new file
    // System.db reports an empty Version row as a version of its own ("Unexpected System.db version
    // found: " and nothing after it); every other store calls it "Unknown X format found".
    bool EmptyVersionIsUnexpected = false;
    // Vacuum's answer when not ready; FileName + " not open" when left empty.
    std::string NotOpenText{};
    // Page size in bytes of a file this Load creates (0: the library's default). A file that exists
    // keeps the page size it was made with.
    int NewPageSize = 0;
    // The connection's page cache in KiB (0: the library's default, about 2 MiB). A transaction
    // whose pages outgrow it spills them into the journal one page at a time before its commit.
    int CacheKiB = 0;
    // A transaction's pages are held in memory until its commit, whatever their number (for a
    // store whose transactions are bounded): none is spilled into the journal, and so written
    // twice, before it. Once it is over the cache gives back all above CacheKiB.
    bool HoldUntilCommit = false;
  };
  // Runs under the lock once the file is open and accepted; created tells a new file (its tables
  // are empty). Returns "" or an error text that Load returns after closing the file.
  using TLoad = std::function<std::string(TSQLite3Database& db, bool created)>;

  static constexpr const char* kVersion = "7.00";
  static constexpr int64_t kDefaultPageSize = 4096;
  // The library's page cache in KiB when none is set.
  static constexpr int kDefaultCacheKiB = 2000;
  // The write-ahead journal is folded back into the file after about this many bytes of pages.
  static constexpr int64_t kCheckpointBytes = 1000 * kDefaultPageSize;

  explicit TStoreFile(TFormat format);
  ~TStoreFile();
  TStoreFile(const TStoreFile&) = delete;
  TStoreFile& operator=(const TStoreFile&) = delete;

  const std::string& FileName() const { return format_.FileName; }
  // False for a missing path and for an empty file (which a store file counts as missing and makes
  // afresh).
  static bool HoldsSomething(const std::string& path);
  // The file is open and of the right version (or was just made), and the store's load succeeded.
  bool Ready() const { return ready_.load(); }

  // Opens folder + FileName (folder ends with "/"), as described above. Returns "", or the refusal
  // or the load's error text; raises ESQLite3Error for failures of the library.
  std::string Load(const std::string& folder, const TLoad& load = nullptr);

  TGuard Guard() const { return TGuard(mutex_); }
  // Guard() that first waits until no hold is left.
  TGuard WriteGuard();
  // The connection; only under a guard.
  TSQLite3Database& DB(const TGuard& guard);

  // Commits the open transaction, or when failed is not empty, rolls it back; a commit that fails is
  // rolled back too, so nothing half-written stays. Returns failed, or FileName + " commit error,
  // SQLite code " + code + " (" + message + ")" (the code also in *code when asked), or "".
  std::string CommitOrRollback(const TGuard& guard, const std::string& failed = "", int* code = nullptr);

  // True holds the file (see above), False releases one hold.
  void LockDatabase(bool hold);
  // Compacts the file (waits while it is held). Returns "", the not-open text, FileName + " vacuum
  // error, SQLite code " + code + " (" + message + ")" when the library gave a code, or FileName +
  // " vacuum error: " + the message.
  std::string Vacuum();

  // Closes the file; not ready until the next Load. Statements of the store refuse work from now on.
  void Close(const TGuard& guard);

 private:
  std::string CheckVersion();
  bool IsEmptyDatabase();
  void CreateTables();
  void SetCheckpointInterval();
  void CheckHeld(const TGuard& guard) const;

  const TFormat format_;
  mutable std::mutex mutex_;
  std::condition_variable unlocked_;
  int holds_ = 0;  // LockDatabase(true) not yet released
  TSQLite3Database db_;
  std::atomic<bool> ready_{false};  // written under mutex_ only
};
