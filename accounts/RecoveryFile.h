#pragma once
// The accounts writer's recovery file, "Accounts.db-recovery" in the data folder: the changes the
// writer could not put into Accounts.db after it stopped for a database failure. The next start
// applies them to Accounts.db before it loads anything, then removes the file.
//
// The file is a text of our own: a header line, then groups as they were queued, each a line
// "G", count, CRC-32 of its body (tab-separated), then one line per record: the kind and its values,
// tab-separated, with backslash, tab, CR and LF escaped. Each group is appended whole and synced
// before its records leave memory; a group cut short by a kill fails its count or its CRC and is
// reported as cut, never applied in part.
#include <string>
#include <vector>

#include "accounts/AccountsRecord.h"

class RecoveryFile {
 public:
  static constexpr const char* kFileName = "Accounts.db-recovery";

  explicit RecoveryFile(std::string path) : path_(std::move(path)) {}
  const std::string& Path() const { return path_; }
  bool Exists() const;

  // Appends the records (whole groups) and syncs file and folder. "" or the reason it failed (then
  // nothing of them counts as saved).
  std::string Append(const std::vector<const AccountsRecord*>& records);

  struct Contents {
    std::vector<AccountsRecord> Records;  // every whole group, in order
    size_t Groups = 0;
    bool CutShort = false;  // a group at the end was cut short (a kill while it was written)
  };
  // Reads the file. Throws std::runtime_error for a file that is no recovery file or holds a record
  // of an unknown kind or with the wrong number of values (nothing is applied then).
  Contents Read() const;
  // Removes the file and syncs the folder; "" or the reason.
  std::string Remove() const;

 private:
  std::string path_;
};
