/*
 * Translates between the accounts' change records and the journal file's form: kinds go out as
 * names and are checked when they come back.
 */
#include "accounts/RecoveryFile.h"

#include <stdexcept>

RecoveryFile::RecoveryFile(std::string path) : file_(std::move(path), "Cardhall accounts recovery 1", "the accounts") {}

std::string RecoveryFile::Append(const std::vector<const AccountsRecord*>& records) {
  std::vector<JournalFile::Record> out;
  out.reserve(records.size());
  // Only a pointer to the values is handed over, so the records must stay alive until file_.Append
  // returns.
  for (const AccountsRecord* r : records) out.push_back({AccountsRecordKindName(r->Kind), &r->Values, r->EndsGroup});
  return file_.Append(out);
}

RecoveryFile::Contents RecoveryFile::Read() const {
  JournalFile::Contents read = file_.Read();
  Contents out;
  out.Groups = read.Groups;
  out.CutShort = read.CutShort;
  out.Records.reserve(read.Records.size());
  for (JournalFile::ReadRecord& r : read.Records) {
    AccountsRecord rec;
    // Name and count are both checked, so no record with missing or surplus values reaches the
    // caller.
    if (!AccountsRecordKindFromName(r.Kind, rec.Kind) || r.Values.size() != AccountsRecordValueCount(rec.Kind))
      throw std::runtime_error(Path() + " holds a record that is not a change of the accounts");
    rec.Values = std::move(r.Values);
    rec.EndsGroup = r.EndsGroup;
    out.Records.push_back(std::move(rec));
  }
  return out;
}
