#pragma once
// Reading and changing a store's SQLite file from a test, through a connection of the test's own.
#include <map>
#include <string>
#include <vector>

// The rows of a query of two columns, first column to second (as text). Opens without changing
// the file's journal mode.
std::map<std::string, std::string> ReadTextPairs(const std::string& dbPath, const std::string& sql);
// Every row of a query, each column as text. Opens without changing the file's journal mode.
std::vector<std::vector<std::string>> ReadRows(const std::string& dbPath, const std::string& sql);
// Runs statements on the file (created when missing).
void ExecuteSql(const std::string& dbPath, const std::string& sql);
