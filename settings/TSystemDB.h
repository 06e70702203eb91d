#pragma once
// System.db: the value of every system setting as text, in the data folder.
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

class TSystemDB {
 public:
  TSystemDB() = default;
  TSystemDB(const TSystemDB&) = delete;
  TSystemDB& operator=(const TSystemDB&) = delete;

  // True once the file is open and of the right version; while false nothing is written.
  bool DBReady() const { return dbReady_; }

  // The stored value of Key (matched without regard to case); when the file lacks it, stores Default
  // and returns it.
  std::string ReadSetting(const std::string& key, const std::string& defaultValue);
  // Writes one row at once. Returns "" when stored (or when no file is open), otherwise the error.
  std::string SaveSetting(const std::string& key, const std::string& value);

 private:
  std::shared_mutex lock_;
  std::vector<std::string> rawSettings_;  // "Property=Value", sorted, read at load only
  bool dbReady_ = false;
};

extern TSystemDB* SystemDB;
