#pragma once
// Tournaments.db: the settings of every tournament (one JSON object per row) across restarts. The
// service start opens it once (OpenTournamentsDB), which creates every stored tournament in
// TournamentList, closed; the console and the API store, delete and compact through the rest. The
// file stays open for the service's run; every access after the start goes through the store's one
// lock (TournamentsDBLock), and a console hold (LockTournamentsDB) keeps writes and the vacuum away
// while the file is copied.
#include <mutex>
#include <string>

// Opens or creates the file and creates its tournaments; a warning text (another version:
// "Unexpected Tournaments.db version found: " + version, none: "Unknown Tournaments.db format
// found"), empty on success. A row that cannot be read, or whose settings fail the property table's
// rules, is logged as an error naming it and stays offline (not started automatically); it never
// stops the start. Library failures raise ESQLite3Error.
std::string OpenTournamentsDB();
// Writes a tournament's row (insert or replace); false when that failed or the file is not open.
bool SaveTournamentRow(const std::string& GameID, const std::string& SettingsJson);
// Deletes the row of GameID (true also when there was none) and logs the "Table" event
// GameID + " deleted (" + Source + ")"; false when that failed.
bool DeleteTournamentRow(const std::string& GameID, const std::string& Source);
// A renamed tournament's row: written under NewID with the row of OldID deleted, both or neither
// (GameRowsStore::RenameRow); false when that failed.
bool RenameTournamentRow(const std::string& OldID, const std::string& NewID, const std::string& SettingsJson,
                     const std::string& Source);
// Held by whoever changes TournamentList together with this file (the console, the API, the imports),
// so that the list and the stored rows agree whatever runs at once.
std::mutex& TournamentChangeLock();
// Compacts the file: "" or the error text.
std::string VacuumTournamentsDB();
// True holds the file for the console's copy, False releases the hold.
void LockTournamentsDB(bool Lock);
// Closes the file (service stop, tests).
void CloseTournamentsDB();
// The Settings text of a stored row, empty when none (tests and the console's export).
std::string StoredTournamentRow(const std::string& GameID);
