/*
 * Each helper opens its own short-lived connection, runs the caller's SQL as given and lets the
 * connection go on return.
 */
#include "support/DbFiles.h"

#include "base/TSQLite3Database.h"
#include "base/TSQLite3Statement.h"

std::map<std::string, std::string> ReadTextPairs(const std::string& dbPath, const std::string& sql) {
  TSQLite3Database db;
  db.OpenUnchanged(dbPath);
  auto st = db.Prepare(sql);
  // Rows are keyed by the first column, so a repeated key keeps only the last row's value.
  std::map<std::string, std::string> rows;
  while (st->Step() == 100) rows[st->ColumnText(0)] = st->ColumnText(1);
  return rows;
}

std::vector<std::vector<std::string>> ReadRows(const std::string& dbPath, const std::string& sql) {
  TSQLite3Database db;
  db.OpenUnchanged(dbPath);
  auto st = db.Prepare(sql);
  std::vector<std::vector<std::string>> rows;
  // 100 is SQLITE_ROW; any other result, an error as well as the normal end, stops the loop with
  // the rows read so far.
  while (st->Step() == 100) {
    std::vector<std::string> row;
    for (int c = 0; c < st->ColumnCount(); ++c) row.push_back(st->ColumnText(c));
    rows.push_back(std::move(row));
  }
  return rows;
}

void ExecuteSql(const std::string& dbPath, const std::string& sql) {
  TSQLite3Database db;
  db.OpenUnchanged(dbPath);
  db.Execute(sql);
}
