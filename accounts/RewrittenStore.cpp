/*
 * Runs a read, a rewrite or a vacuum of the whole file as one step under the store's lock.
 * TStoreFile does the opening, the version check and the end of the transaction. The code here
 * turns exceptions into error texts, except in Load, where a failure on a file that was there
 * before goes on to the caller.
 */
#include "accounts/RewrittenStore.h"

#include <sqlite3.h>

#include "settings/TGlobalVar.h"

RewrittenStore::RewrittenStore(std::string fileName, std::string table, std::recursive_mutex& lock)
    : file_({.FileName = std::move(fileName), .CreateTables = {std::move(table)}}), lock_(lock) {}

std::string RewrittenStore::Path() const { return GlobalVar->DataFolder() + file_.FileName(); }

std::string RewrittenStore::Load(const std::function<void(TSQLite3Database& db)>& read) {
  std::lock_guard<std::recursive_mutex> lk(lock_);
  const std::string path = Path();
  // Asked before the file is opened, because opening makes a missing file and the two cases could
  // not be told apart afterwards.
  const bool existed = TStoreFile::HoldsSomething(path);
  std::string refusal;
  try {
    refusal = file_.Load(GlobalVar->DataFolder(), [&read](TSQLite3Database& db, bool created) {
      if (!created) read(db);
      return std::string();
    });
  } catch (...) {
    if (!existed) return "Error creating database file: " + path;
    throw;
  }
  TStoreFile::TGuard g = file_.Guard();
  file_.Close(g);
  return refusal;
}

std::string RewrittenStore::Rewrite(const std::function<std::string(TSQLite3Database& db)>& write) {
  std::lock_guard<std::recursive_mutex> lk(lock_);
  std::string error;
  try {
    error = file_.Load(GlobalVar->DataFolder());
    if (!error.empty()) return error;
    TStoreFile::TGuard g = file_.WriteGuard();
    try {
      TSQLite3Database& db = file_.DB(g);
      db.BeginTransaction();
      error = write(db);
      error = file_.CommitOrRollback(g, error);
    } catch (const std::exception& e) {
      error = e.what();
      // With the error set this rolls the transaction back. A second exception from it is dropped,
      // so the caller gets the first reason.
      try {
        file_.CommitOrRollback(g, error);
      } catch (...) {
      }
    }
    file_.Close(g);
  } catch (const std::exception& e) {
    error = e.what();
    TStoreFile::TGuard g = file_.Guard();
    file_.Close(g);
  }
  return error;
}

std::string RewrittenStore::Vacuum() {
  std::lock_guard<std::recursive_mutex> lk(lock_);
  std::string result;
  try {
    const std::string refusal = file_.Load(GlobalVar->DataFolder());
    if (!refusal.empty()) return file_.FileName() + " vacuum error: " + refusal;
    result = file_.Vacuum();
  } catch (const std::exception& e) {
    result = file_.FileName() + " vacuum error: " + e.what();
  }
  TStoreFile::TGuard g = file_.Guard();
  file_.Close(g);
  return result;
}
