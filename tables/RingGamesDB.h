#pragma once
// RingGames.db: the definition of every cash table (its stored settings as one JSON object per row)
// across restarts. The service start opens it once (OpenRingGamesDB), which creates every table of
// the file in RingGameList, closed; the console and the API store, delete and compact through the
// rest. The file stays open for the service's run; every access after the start goes through the
// store's one lock, and a console hold (LockRingGamesDB) keeps writes and the vacuum away while the
// file is copied.
#include <mutex>
#include <string>

// Opens or creates the file and creates its tables; an error text (another version: "Unexpected
// RingGames.db version found: " + version, none: "Unknown RingGames.db format found"), empty on
// success. A row that cannot be read is skipped with an error-log line naming it; the rest load.
// Library failures raise ESQLite3Error.
std::string OpenRingGamesDB();
// Writes a table's row (insert or replace); false when that failed or the file is not open.
bool SaveRingGameRow(const std::string& GameID, const std::string& SettingsJson);
// Deletes the row of GameID (true also when there was none) and logs the "Table" event
// GameID + " deleted (" + Source + ")"; false when that failed.
bool DeleteRingGameRow(const std::string& GameID, const std::string& Source);
// A renamed table's row: written under NewID with the row of OldID deleted, both or neither
// (GameRowsStore::RenameRow); false when that failed.
bool RenameRingGameRow(const std::string& OldID, const std::string& NewID, const std::string& SettingsJson,
                     const std::string& Source);
// Held by whoever changes RingGameList together with this file (the console, the API, the imports),
// so that the list and the stored rows agree whatever runs at once.
std::mutex& RingGameChangeLock();
// Compacts the file: "" or the error text.
std::string VacuumRingGamesDB();
// True holds the file for the console's copy, False releases the hold.
void LockRingGamesDB(bool Lock);
// Closes the file (service stop, tests).
void CloseRingGamesDB();
// The Settings text of a stored row, empty when none (tests and the console's export).
std::string StoredRingGameRow(const std::string& GameID);
