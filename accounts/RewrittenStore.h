#pragma once
// A small database file that is read once at the start and rewritten whole after every change
// (Blacklist.db, EMailLists.db). Each operation opens the file on a connection of its own and
// closes it at its end, under the store's lock, so that the console may copy or replace the file
// between two operations while it holds that lock.
//
// The file is checked like every store file (base/TStoreFile.h): a missing one is made with Meta and
// the store's table, one of another version is refused and never written. A rewrite runs its
// deletion and its inserts inside one transaction: when any step fails, the rows stay as the last
// good rewrite left them.
#include <functional>
#include <mutex>
#include <string>

#include "base/TStoreFile.h"

class RewrittenStore {
 public:
  // fileName "Blacklist.db"; table: the CREATE TABLE of the store's one table; lock: the store's lock.
  RewrittenStore(std::string fileName, std::string table, std::recursive_mutex& lock);
  RewrittenStore(const RewrittenStore&) = delete;
  RewrittenStore& operator=(const RewrittenStore&) = delete;

  // Opens (or makes) the file and runs read on it unless it was just made. "" or the refusal
  // ("Unexpected X version found: ...", "Unknown X format found"), or "Error creating database
  // file: " + path when a missing file could not be made. A damaged existing file raises.
  std::string Load(const std::function<void(TSQLite3Database& db)>& read);
  // Opens the file and, inside one transaction, runs write (which deletes and inserts, checking every
  // step, and returns "" or what failed). "" when committed; otherwise the reason, nothing changed.
  std::string Rewrite(const std::function<std::string(TSQLite3Database& db)>& write);
  // "", FileName + " vacuum error, SQLite code " + code + " (" + message + ")" or FileName +
  // " vacuum error: " + message.
  std::string Vacuum();

  const std::string& FileName() const { return file_.FileName(); }
  std::recursive_mutex& Lock() { return lock_; }

 private:
  std::string Path() const;

  TStoreFile file_;
  std::recursive_mutex& lock_;
};
