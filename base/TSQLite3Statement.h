#pragma once
// A prepared statement on a TSQLite3Database. Parameters are 1-based, columns 0-based. Binds copy
// their values; every bind raises on failure, also for an unknown parameter name. Step, Reset and the
// column readers never raise.
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3_stmt;
class TSQLite3Database;

class TSQLite3Statement {
 public:
  // Compiles sql (its first statement) and registers with the owner; raises on failure.
  TSQLite3Statement(TSQLite3Database& owner, const std::string& sql);
  ~TSQLite3Statement();
  TSQLite3Statement(const TSQLite3Statement&) = delete;
  TSQLite3Statement& operator=(const TSQLite3Statement&) = delete;

  sqlite3_stmt* Handle() const { return handle_; }
  // nullptr once the connection was closed.
  TSQLite3Database* OwnerDatabase() const { return owner_; }

  void BindInt(int index, int32_t value);
  void BindInt64(int index, int64_t value);
  void BindDouble(int index, double value);
  void BindText(int index, const std::string& value);  // an empty text binds "", not NULL
  // Binds the text without a copy: it must stay where it is until the statement was stepped and the
  // parameter bound again or cleared (ClearBindings), which the caller does before the text goes.
  void BindTextStatic(int index, std::string_view value);
  void BindNull(int index);
  void BindBlob(int index, const void* data, int size);
  void BindZeroBlob(int index, int size);
  // By the parameter's name as written in the SQL, prefix included (":Key", "?1").
  void BindInt(const std::string& name, int32_t value);
  void BindInt64(const std::string& name, int64_t value);
  void BindDouble(const std::string& name, double value);
  void BindText(const std::string& name, const std::string& value);
  void BindNull(const std::string& name);
  void BindBlob(const std::string& name, const void* data, int size);
  void BindZeroBlob(const std::string& name, int size);
  void ClearBindings();

  // The library's result code: 100 row, 101 done, anything else a failure for the caller to report.
  int Step();
  void Reset();
  // Step once, reset, return the step's code (for writes).
  int StepAndReset();

  int ColumnCount() const;
  std::string ColumnName(int column) const;
  int ColumnType(int column) const;
  int32_t ColumnInt(int column) const;
  int64_t ColumnInt64(int column) const;
  double ColumnDouble(int column) const;
  // The whole text, multi-byte characters included; "" for NULL. Invalid UTF-8 from a foreign file
  // comes back with U+FFFD in place of the bad bytes.
  std::string ColumnText(int column) const;
  // Valid until the next step, reset or finalise.
  const void* ColumnBlob(int column) const;
  int ColumnBytes(int column) const;

 private:
  friend class TSQLite3Database;
  void Detach();  // the connection closes: finalise and forget it
  int ParameterIndex(const std::string& name);
  void Check(int code);
  bool ValidColumn(int column) const;

  sqlite3_stmt* handle_ = nullptr;
  TSQLite3Database* owner_ = nullptr;
};
