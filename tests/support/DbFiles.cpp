#include "support/DbFiles.h"

#include "base/TSQLite3Database.h"
#include "base/TSQLite3Statement.h"

std::map<std::string, std::string> ReadTextPairs(const std::string& dbPath, const std::string& sql) {
  TSQLite3Database db;
  db.OpenUnchanged(dbPath);
  auto st = db.Prepare(sql);
  std::map<std::string, std::string> rows;
  while (st->Step() == 100) rows[st->ColumnText(0)] = st->ColumnText(1);
  return rows;
}

void ExecuteSql(const std::string& dbPath, const std::string& sql) {
  TSQLite3Database db;
  db.OpenUnchanged(dbPath);
  db.Execute(sql);
}
