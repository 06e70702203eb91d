#pragma once

#include <sqlite3.h>

#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/LogSink.h"
#include "base/ESQLite3Error.h"
#include "base/TSQLite3Database.h"
#include "base/TSQLite3Statement.h"
#include "base/TStoreFile.h"
#include "base/TextHelpers.h"
#include "crashreport/CallStack.h"

// One pass of a store's writer thread (Accounts.db, PlayerData.db): every record's text values bound
// to the statement of its kind and stepped, all in one transaction, which is rolled back whole on the
// first failure. `skip` (empty, or one flag per record) names records a later one makes needless.
// Returns "" or the error text ("<dbName> write error..."); the caller keeps the records queued on an
// error. `statements` (read under the file's lock, which guards it) gives each kind's prepared statement
// (For) and clears every statement's parameters (ClearBindings).
//
// The records stay where they are until the pass returns, so their texts are bound without a copy;
// the parameters are cleared before the pass gives the file's lock back, so no statement keeps a
// pointer into a record the caller frees afterwards.
template <class Record, class Statements>
std::string WriteStorePass(TStoreFile& file, const std::unique_ptr<Statements>& statements, const std::string& dbName,
                           std::span<const Record> records, const std::vector<bool>& skip) {
  std::string error;
  TStoreFile::TGuard g = file.WriteGuard();
  struct ClearBindings {
    Statements* s;
    ~ClearBindings() {
      try {
        if (s) s->ClearBindings();
      } catch (...) {
      }
    }
  } clear{statements.get()};
  try {
    if (!file.Ready() || !statements) throw ESQLite3Error(dbName + " is not open");
    TSQLite3Database& db = file.DB(g);
    db.BeginTransaction();
    for (size_t i = 0; i < records.size() && error.empty(); ++i) {
      if (!skip.empty() && skip[i]) continue;
      const Record& r = records[i];
      TSQLite3Statement& st = statements->For(r.Kind);
      for (size_t v = 0; v < r.Values.size(); ++v) st.BindTextStatic(static_cast<int>(v) + 1, r.Values[v]);
      const int rc = st.StepAndReset();
      if (rc != SQLITE_OK && rc != SQLITE_DONE) error = dbName + " write error, code " + IntText(rc);
    }
    error = file.CommitOrRollback(g, error);
  } catch (const std::exception& e) {
    error = dbName + " write error: " + e.what();
    LogError(dbName + " write stack trace 7.33: " + LineBreaksToDashes(CurrentCallstackText()));
    try {
      file.CommitOrRollback(g, error);
    } catch (...) {
    }
  }
  return error;
}
