#pragma once

#include <sqlite3.h>

#include <exception>
#include <functional>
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

// One pass of a store's writer thread (Accounts.db, PlayerData.db): every record's text values
// (ValueCount, Value(i)) bound to the statement of its kind and stepped, all in one transaction, which
// is rolled back whole on the first failure. `skip` (empty, or one flag per record) names records a later one makes needless.
// Returns "" or the error text ("<dbName> write error..."); the caller keeps the records queued on an
// error. `statements` (read under the file's lock, which guards it) gives each kind's prepared statement
// (For) and clears every statement's parameters (ClearBindings). A kind may also have a statement
// that takes several records at once (RowsPerStep > 1, Rows: its rows' parameters one after the
// other, inserted in their order): a run of that many records of the kind, each with the kind's
// number of values, is then bound to it and stepped once, which spares the library's work per step.
//
// The records stay where they are until the pass returns, so their texts are bound without a copy;
// the parameters are cleared before the pass gives the file's lock back, so no statement keeps a
// pointer into a record the caller frees afterwards.
//
// `before` and `after`, when given, run in the same transaction before and after the records (the
// store's own rows beside its queue) and return "" or an error text, which rolls the pass back as
// a record's failure does.
using StorePassStep = std::function<std::string(TSQLite3Database&)>;
template <class Record, class Statements>
std::string WriteStorePass(TStoreFile& file, const std::unique_ptr<Statements>& statements, const std::string& dbName,
                           std::span<const Record> records, const std::vector<bool>& skip,
                           const StorePassStep& before = {}, const StorePassStep& after = {}) {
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
    // The connection's own lock for the whole pass: each bind and step below then re-enters it.
    // Released before the file's lock, which guards the connection against a close meanwhile.
    struct Hold {
      TSQLite3Database& db;
      explicit Hold(TSQLite3Database& d) : db(d) { db.EnterMutex(); }
      ~Hold() { db.LeaveMutex(); }
    } hold(db);
    db.BeginTransaction();
    if (before) error = before(db);
    for (size_t i = 0; i < records.size() && error.empty();) {
      if (!skip.empty() && skip[i]) {
        ++i;
        continue;
      }
      const Record& r = records[i];
      size_t rows = 1;
      TSQLite3Statement* st = &statements->For(r.Kind);
      const size_t perStep = statements->RowsPerStep(r.Kind);
      if (perStep > 1 && skip.empty() && i + perStep <= records.size()) {
        const size_t values = statements->ValuesPerRow(r.Kind);
        bool run = true;
        for (size_t j = i; j < i + perStep && run; ++j)
          run = records[j].Kind == r.Kind && records[j].ValueCount() == values;
        if (run) {
          st = &statements->Rows(r.Kind);
          rows = perStep;
        }
      }
      int param = 1;
      for (size_t j = i; j < i + rows; ++j)
        for (size_t k = 0, n = records[j].ValueCount(); k < n; ++k) st->BindTextStatic(param++, records[j].Value(k));
      const int rc = st->StepAndReset();
      if (rc != SQLITE_OK && rc != SQLITE_DONE) error = dbName + " write error, code " + IntText(rc);
      i += rows;
    }
    if (error.empty() && after) error = after(db);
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
