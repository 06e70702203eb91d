#pragma once
// Language.db: the operator's translations, slots 1 to 5 of every language text, in the data folder.
// The built-in defaults (slot 0) belong to the program and are never stored; header entries have no
// row. Read once at start-up while the text list is built; written afterwards whenever the console
// changes custom texts, one text at a time or a list of them in one transaction.
//
// Tables: Meta (Name TEXT PRIMARY KEY, Value TEXT) with the row Version = "7.00", and
// Language (Property TEXT PRIMARY KEY, Lang1 TEXT, ..., Lang5 TEXT), one row per text key, the
// empty text where a language has no translation. Rows are never deleted; a row whose key is no
// text of the table stays untouched. Keys match without regard to case, so one row serves a text.
#include <array>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/TStoreFile.h"

class TLangVar;
class TSQLite3Statement;

class TLanguageDB {
 public:
  TLanguageDB();
  ~TLanguageDB();
  TLanguageDB(const TLanguageDB&) = delete;
  TLanguageDB& operator=(const TLanguageDB&) = delete;

  // The file is open and of the right version (or was just made). Writes and Vacuum are refused
  // without it.
  bool DBReady() const;

  // Opens DataFolder + "Language.db", or creates it with its tables, and takes a snapshot of its
  // rows. Returns "" when ready, or "Unknown Language.db format found" / "Unexpected Language.db
  // version found: " + version (the file is then left as it is and never written), or a read error
  // of the rows (then nothing of them is used). A file the library cannot open or query raises
  // ESQLite3Error. A second call once ready does nothing.
  std::string LoadSettings();

  // Start-up only: slots 1 to 5 of one text from the snapshot (key matched without regard to case;
  // of rows that differ only in case, the one written exactly as the key wins, else the first); a
  // key the file lacks gets five empty slots and its row. Header entries are
  // left alone.
  void ReadSettings(TLangVar* Data);
  // One transaction around the writes of the start-up (a new file gains 1036 rows at once).
  void PauseUpdates();
  void ResumeUpdates();

  // Writes one text's row (slots 1 to 5 as stored): the row whose key matches without regard to
  // case is updated (every such row, should the file hold several), else one is added. Returns "" when written (or when the store is
  // not ready, or the entry is a header), otherwise the error text, which is also logged.
  std::string SaveSettings(TLangVar* Data);
  // Writes the rows of every text of the list in one transaction: every row or none. Header entries
  // are skipped. Returns "" or the error text (also logged); on an error nothing of the list is in
  // the file.
  std::string SaveSettingsList(std::span<TLangVar* const> DataList);

  // Compacts the file. Returns "" or the error text ("Langauge.db not open" when not ready).
  std::string Vacuum();

  // True holds every write and Vacuum back until a matching False (the console's download of the
  // file); holds count and may be released from another thread.
  void LockDatabase(bool DBLock);

  // Closes the file and forgets the snapshot (service stop, tests); texts keep what they hold.
  void Close();

 private:
  std::string ReadRows(TSQLite3Database& db);
  std::string WriteRow(TSQLite3Database& db, TLangVar& v, const char* stepError);

  // The file, its lock, its holds and the ready flag; what follows is under its lock.
  TStoreFile file_;
  std::unique_ptr<TSQLite3Statement> update_;
  std::unique_ptr<TSQLite3Statement> insert_;
  // The snapshot of the Language table taken at load: keys in row order, the five languages' texts
  // of the same rows, and the first row of each case-folded key.
  std::vector<std::string> keyList_;
  std::array<std::vector<std::string>, 5> langList_;
  std::unordered_map<std::string, size_t> keyIndex_;
  std::unordered_map<std::string, size_t> exactIndex_;  // the row of each key as written
};

extern TLanguageDB* LanguageDB;
