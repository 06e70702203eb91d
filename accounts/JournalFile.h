#pragma once
// A file of queued changes that a writer could not put into its database, kept beside it so the next
// start can apply them (the accounts' and the player data's recovery files).
//
// The file is a text of our own: a header line, then groups as they were queued, each a line
// "G", count, CRC-32 of its body (tab-separated), then one line per record: its kind and its values,
// tab-separated, with backslash, tab, CR and LF escaped. Each group is appended whole and synced
// before its records leave memory; a group cut short by a kill fails its count or its CRC and is
// reported as cut, never applied in part.
#include <string>
#include <string_view>
#include <vector>

class JournalFile {
 public:
  // header: the first line, without its line feed; what: what the file holds, for error texts
  // ("the accounts").
  JournalFile(std::string path, std::string header, std::string what);
  const std::string& Path() const { return path_; }
  bool Exists() const;

  struct Record {
    std::string_view Kind;
    const std::vector<std::string>* Values = nullptr;
    bool EndsGroup = true;
  };
  // Appends the records (whole groups; an unfinished group at the end is written as one) and syncs
  // file and folder. "" or the reason it failed (then nothing of them counts as saved).
  std::string Append(const std::vector<Record>& records);

  struct ReadRecord {
    std::string Kind;
    std::vector<std::string> Values;
    bool EndsGroup = true;
  };
  struct Contents {
    std::vector<ReadRecord> Records;  // every whole group, in order
    size_t Groups = 0;
    bool CutShort = false;  // a group at the end was cut short (a kill while it was written)
  };
  // Reads the file. Throws std::runtime_error for a file with another header.
  Contents Read() const;
  // Removes the file and syncs the folder; "" or the reason.
  std::string Remove() const;

 private:
  std::string path_;
  std::string header_;  // with its line feed
  std::string what_;
};
