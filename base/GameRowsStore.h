#pragma once
// The store of RingGames.db and Tournaments.db: one SQLite file in the data folder whose table
// Games (GameID TEXT PRIMARY KEY, Settings TEXT) keeps one row per game, its settings as one JSON
// object. The file is opened once at the service start (Load) and stays open; every access after
// the start goes through the store's one lock, and a console hold (LockDatabase) keeps writes and
// the vacuum away while the file is copied.
#include <string>
#include <utility>
#include <vector>

#include "base/TStoreFile.h"

class GameRowsStore {
 public:
  explicit GameRowsStore(const std::string& fileName);

  // Opens or creates the file (TStoreFile's checks and texts) and reads every row into rows; an
  // error text, empty on success. Library failures raise ESQLite3Error.
  std::string Load(const std::string& folder, std::vector<std::pair<std::string, std::string>>& rows);
  // Writes a game's row (insert or replace); false when that failed or the file is not open.
  bool SaveRow(const std::string& GameID, const std::string& SettingsJson);
  // Deletes the row of GameID (true also when there was none) and logs the "Table" event
  // GameID + " deleted (" + Source + ")"; false when that failed.
  bool DeleteRow(const std::string& GameID, const std::string& Source);
  // A game's new name: its row written under NewID and the row of OldID deleted in one transaction
  // (either both or neither are stored), then the "Table" event OldID + " deleted (" + Source + ")";
  // false when it failed.
  bool RenameRow(const std::string& OldID, const std::string& NewID, const std::string& SettingsJson,
                 const std::string& Source);
  // Compacts the file: "" or the error text.
  std::string Vacuum() { return file_.Vacuum(); }
  // True holds the file for the console's copy, False releases the hold.
  void LockDatabase(bool Lock) { file_.LockDatabase(Lock); }
  void Close();
  // The Settings text of a stored row, empty when none.
  std::string StoredRow(const std::string& GameID);

  // The checks every stored game's name passes before its row makes a game: not blank, no control
  // character, at most 400 bytes.
  static bool UsableGameName(const std::string& GameID);

 private:
  TStoreFile file_;
};
