#pragma once
// The accounts writer's recovery file, "Accounts.db-recovery" in the data folder: the changes the
// writer could not put into Accounts.db after it stopped for a database failure. The next start
// applies them to Accounts.db before it loads anything, then removes the file. Its form is the
// journal's (accounts/JournalFile.h).
#include <string>
#include <vector>

#include "accounts/AccountsRecord.h"
#include "accounts/JournalFile.h"

class RecoveryFile {
 public:
  static constexpr const char* kFileName = "Accounts.db-recovery";

  explicit RecoveryFile(std::string path);
  const std::string& Path() const { return file_.Path(); }
  bool Exists() const { return file_.Exists(); }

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
  std::string Remove() const { return file_.Remove(); }

 private:
  JournalFile file_;
};
