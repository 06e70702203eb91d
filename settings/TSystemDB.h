#pragma once
// System.db: the value of every system setting as text, in the data folder. Loaded once at service
// start; afterwards each setting keeps its value in memory and writes every change through to the
// file at once. The console can hold the file still (LockDatabase) while it transfers it, and can
// compact it (Vacuum).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/TStoreFile.h"

class TSQLite3Statement;

class TSystemDB {
 public:
  TSystemDB();
  ~TSystemDB();
  TSystemDB(const TSystemDB&) = delete;
  TSystemDB& operator=(const TSystemDB&) = delete;

  // True once the file is open and of the right version (or newly made); while false nothing is
  // written and settings live in memory only.
  bool DBReady() const;

  // Opens DataFolder + "System.db", or creates it with its tables. Returns "" when ready, or
  // "Unexpected System.db version found: " + version / "Unknown System.db format found"; a file the
  // library cannot read raises ESQLite3Error. A file of another version is never changed.
  std::string LoadSettings();
  // True when the last LoadSettings made the file (a new data folder): the settings are all
  // defaults, nobody has chosen any of them yet.
  bool Created() const { return created_; }
  // True when the file held, as it was loaded, rows of these keys only (or none; keys matched
  // without regard to case): nobody chose a setting but these, as `cardhall --api-password` does.
  bool LoadedOnly(const std::vector<std::string>& keys) const;
  // One transaction around the first load; ResumeUpdates commits it.
  void PauseUpdates();
  void ResumeUpdates();

  // The stored value of key (matched without regard to case); when the file lacks it, stores the
  // default and returns it.
  std::string ReadSetting(const std::string& key, const std::string& defaultValue);
  // Writes the key's row at once (a row found under another letter case keeps its spelling).
  // Returns "" when stored (or when no file is open), otherwise the error text, which names the key.
  std::string SaveSetting(const std::string& key, const std::string& value);

  // True when another program committed a change to the file since the last look (the first look
  // says true): the operator's password commands write it beside a running server.
  bool ChangedElsewhere();
  // The key's value as the file holds it now (matched without regard to case), nothing when the
  // file lacks it or is not open; nothing is written.
  std::optional<std::string> StoredValue(const std::string& key);

  // True holds every write (and Vacuum) back until a matching False; for the console's transfers
  // of the file. Holds count, and may be released from another thread.
  void LockDatabase(bool dbLock);
  // Returns "" or the error text.
  std::string Vacuum();

  // Closes the file and forgets what was loaded (service stop, tests).
  void Close();

 private:
  struct RawSetting {
    std::string Fold;  // the key case-folded, for the lookup
    std::string Value;
  };
  // The file, its lock, its holds and the ready flag; what follows is under its lock.
  TStoreFile file_;
  std::unique_ptr<TSQLite3Statement> replace_;
  std::unique_ptr<TSQLite3Statement> update_;
  std::vector<RawSetting> rawSettings_;  // sorted by Fold; read at load only
  bool created_ = false;                 // written by the service thread at the start only
  int64_t dataVersion_ = -1;             // the file's data_version at the last look (-1: none yet)
};

extern TSystemDB* SystemDB;
