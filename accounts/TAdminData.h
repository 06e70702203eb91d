#pragma once
// AdminData.db: each console administrator's preferences (the columns of the account, cash-game
// and tournament grids), one flat JSON object text per administrator name. Every operation runs at
// once under the store's lock; there is no writer thread.
//
// Tables: Meta (Version "7.00") and Settings (Admin TEXT PRIMARY KEY, Value TEXT). Names are
// compared exactly.
#include <string>

#include "base/TStoreFile.h"

class TAdminData {
 public:
  // The largest value stored for one administrator (the console sends a few column lists).
  static constexpr size_t kMaxValueBytes = 64 * 1024;

  TAdminData();
  ~TAdminData();
  TAdminData(const TAdminData&) = delete;
  TAdminData& operator=(const TAdminData&) = delete;

  // Opens DataFolder + "AdminData.db", or creates it. False, with the reason logged ("Unexpected
  // AdminData.db version found: " + version, "Unknown AdminData.db format found"), when the file is
  // of another version; it is then left as it is. A failure of the library raises ESQLite3Error.
  bool OpenDB();
  bool DBReady() const { return file_.Ready(); }

  // The stored object, or "{}" when there is none, the store is not ready or the read failed (logged
  // as "AdminData.GetSettings error: " + message).
  std::string GetSettings(const std::string& Admin);
  // Stores the object; false when not ready, when Value is longer than kMaxValueBytes, or when the
  // write failed (logged).
  bool SaveSettings(const std::string& Admin, const std::string& Value);
  // Removes the administrator's object (an account's deletion). False when not ready or when the
  // statement failed; a failure is logged ("AdminData.DeleteSettings error: " + message) and never
  // raised, so the deletion of an account always runs to its end.
  bool DeleteSettings(const std::string& Admin);

  // True holds every write back until the matching false (the console copies the file meanwhile).
  void LockDatabase(bool DBLock);
  // "", "AdminData.db not open", or the vacuum error text.
  std::string Vacuum();
  // Closes the file (tests; the process end).
  void Close();

 private:
  TStoreFile file_;
};

extern TAdminData* AdminData;
