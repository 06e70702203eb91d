#pragma once
// EMailLists.db: the named e-mail lists (accounts/TEMailData.h), read once at the service start and
// rewritten whole after every change, the same way as the blacklist (accounts/BlacklistStore.h).
//
//   Meta (Name TEXT PRIMARY KEY, Value TEXT): "Version" = "7.00"
//   Emails (Name TEXT PRIMARY KEY, List TEXT): List holds the addresses as a JSON array of strings
#include <string>
#include <vector>

// Called once at the service start: creates a missing file; reads every row into EmailLists,
// replacing whatever it held. "" or "Error creating database file: " + path, "Unexpected
// EMailLists.db version found: " + version, "Unknown EMailLists.db format found" (nothing loaded).
// A damaged file raises ESQLite3Error.
std::string LoadEmailLists();
// Writes every list of EmailLists; "" or "Error updating EMailLists.db" (the rows stay as they were).
std::string SaveEmailLists();
std::string VacuumEmailLists();
// True takes EmailListsLock, false releases it (from the same thread).
void LockEmailLists(bool Lock);

// A new list in EmailLists; false (nothing added) when a list of that name exists in any case.
bool AddEmailList(const std::string& Name, const std::string& EList);

struct EmailListEntry {
  std::string Name;
  std::vector<std::string> Lines;
};
// Every list in key order, each read under its own lock.
std::vector<EmailListEntry> EmailListEntries();
