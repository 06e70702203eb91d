#pragma once
// Blacklist.db: the blacklist entries (accounts/TBlacklistData.h), read once at the service start and
// rewritten whole after every change. Each operation opens the file on a connection of its own and
// closes it at its end, all under BlacklistLock, so that the console may copy or replace the file
// between two operations (LockBlacklist).
//
//   Meta (Name TEXT PRIMARY KEY, Value TEXT): "Version" = "7.00"
//   Blacklist (Date TEXT, Player TEXT, IP TEXT, PC TEXT, Match TEXT, Note TEXT): one row per entry, no key
//
// A save deletes and inserts inside one transaction and checks every step: a save that fails leaves
// the rows of the last good save as they were. A file of another version is never written.
#include <string>
#include <string_view>
#include <vector>

// Called once at the service start: creates a missing file; reads every row into BlacklistList (each
// under a new key), replacing whatever the list held. Returns "" or the error text the start logs:
// "Error creating database file: " + path, "Unexpected Blacklist.db version found: " + version,
// "Unknown Blacklist.db format found" (nothing is loaded then). A damaged file raises ESQLite3Error.
std::string LoadBlacklist();
// Writes every entry of BlacklistList to the file; "" or "Error updating Blacklist.db".
std::string SaveBlacklist();
// "", "Blacklist.db vacuum error, SQLite code " + code + " (" + message + ")" or
// "Blacklist.db vacuum error: " + message.
std::string VacuumBlacklist();
// True takes BlacklistLock, false releases it (from the same thread).
void LockBlacklist(bool Lock);

// A new entry in BlacklistList under a new key; returns the key.
std::string AddBlacklistEntry(const std::string& Date, const std::string& Player, const std::string& IP,
                              const std::string& PC, const std::string& Match, const std::string& Note);

// One entry as read at one moment.
struct BlacklistEntry {
  std::string ID, Date, Player, IP, PC, Match, Note;
};
// Every entry of BlacklistList in list order, each read under its own lock.
std::vector<BlacklistEntry> BlacklistEntries();
// Whether the entry bars this player, address and computer. Of the entry's filled (non-empty)
// fields, Player matches without regard to case, IP through MatchIPWhitelist without name resolution,
// PC exactly. Match "All": every filled field matches; "Any": at least one does; any other Match
// value never matches. An entry with no field filled matches nobody.
bool BlacklistEntryMatches(const BlacklistEntry& entry, std::string_view Player, std::string_view IP,
                           std::string_view PC);
// Whether any entry of BlacklistList bars them (the login and session-start test). An empty Player
// tests the address and the computer alone.
bool MatchesBlacklist(std::string_view Player, std::string_view IP, std::string_view PC);
