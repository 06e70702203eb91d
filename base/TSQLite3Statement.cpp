/*
 * Runs one prepared statement: bind the parameters, Step through the rows, read the columns, Reset
 * to run it again. Binds by name look up the index and pass on to the binds by index, while column
 * reads go through one test for a current row. Once the connection closes, Detach leaves a null
 * handle: binds throw, Step returns SQLITE_MISUSE and column reads give empty values.
 */
#include "base/TSQLite3Statement.h"

#include <sqlite3.h>

#include "base/TSQLite3Database.h"
#include "base/UnicodeText.h"

TSQLite3Statement::TSQLite3Statement(TSQLite3Database& owner, const std::string& sql) {
  owner.CheckConnected();
  // The length -1 reads up to the terminating zero. With no tail pointer passed, only the first
  // statement in sql is compiled and anything after it is ignored.
  int rc = sqlite3_prepare_v2(owner.handle_, sql.c_str(), -1, &handle_, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(handle_);
    handle_ = nullptr;
    owner.Raise(rc);
  }
  owner_ = &owner;
  owner.statements_.push_back(this);
}

TSQLite3Statement::~TSQLite3Statement() {
  if (owner_) TSQLite3Database::Forget(owner_->statements_, this);
  sqlite3_finalize(handle_);
}

// Called by the database's Close after it has dropped its pointer to this statement, so the
// destructor must not look for the owner again.
void TSQLite3Statement::Detach() {
  sqlite3_finalize(handle_);
  handle_ = nullptr;
  owner_ = nullptr;
}

void TSQLite3Statement::Check(int code) {
  // owner_ is set whenever handle_ is, which is why callers test the handle first.
  if (code != SQLITE_OK) owner_->Raise(code);
}

namespace {
// Every bind needs a live statement; a statement whose connection was closed refuses.
[[noreturn]] void NotConnected() { throw ESQLite3Error::NotConnected(); }
// A zero-length blob needs a non-null pointer, or the library binds NULL.
const char kEmpty[1] = {0};
}  // namespace

void TSQLite3Statement::BindInt(int index, int32_t value) {
  if (!handle_) NotConnected();
  Check(sqlite3_bind_int(handle_, index, value));
}

void TSQLite3Statement::BindInt64(int index, int64_t value) {
  if (!handle_) NotConnected();
  Check(sqlite3_bind_int64(handle_, index, value));
}

void TSQLite3Statement::BindDouble(int index, double value) {
  if (!handle_) NotConnected();
  Check(sqlite3_bind_double(handle_, index, value));
}

void TSQLite3Statement::BindText(int index, const std::string& value) {
  if (!handle_) NotConnected();
  // SQLITE_TRANSIENT makes the library copy the bytes, so value may go away after the call.
  Check(sqlite3_bind_text64(handle_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

// Saves the copy BindText makes: the library keeps only the pointer, so the viewed bytes must stay
// alive and unchanged until the parameter is bound anew or the statement is finalised.
void TSQLite3Statement::BindTextStatic(int index, std::string_view value) {
  if (!handle_) NotConnected();
  // A null pointer would bind NULL: an empty view binds "".
  Check(sqlite3_bind_text64(handle_, index, value.empty() ? kEmpty : value.data(), value.size(), SQLITE_STATIC,
                            SQLITE_UTF8));
}

void TSQLite3Statement::BindNull(int index) {
  if (!handle_) NotConnected();
  Check(sqlite3_bind_null(handle_, index));
}

// Never binds NULL: null data with size 5 becomes a blob of length 0, as does a negative size. Use
// BindNull for NULL.
void TSQLite3Statement::BindBlob(int index, const void* data, int size) {
  if (!handle_) NotConnected();
  if (size < 0) size = 0;
  Check(sqlite3_bind_blob(handle_, index, size > 0 && data ? data : kEmpty, size > 0 && data ? size : 0,
                          SQLITE_TRANSIENT));
}

// Reserves a blob of zeros without building it in memory; a blob handler can then fill it piece by
// piece.
void TSQLite3Statement::BindZeroBlob(int index, int size) {
  if (!handle_) NotConnected();
  Check(sqlite3_bind_zeroblob(handle_, index, size));
}

int TSQLite3Statement::ParameterIndex(const std::string& name) {
  if (!handle_) NotConnected();
  return sqlite3_bind_parameter_index(handle_, name.c_str());  // 0 for an unknown name: the bind refuses it
}

// The name includes its prefix as written in the SQL, such as ":id".
void TSQLite3Statement::BindInt(const std::string& name, int32_t value) { BindInt(ParameterIndex(name), value); }
void TSQLite3Statement::BindInt64(const std::string& name, int64_t value) {
  BindInt64(ParameterIndex(name), value);
}
void TSQLite3Statement::BindDouble(const std::string& name, double value) {
  BindDouble(ParameterIndex(name), value);
}
void TSQLite3Statement::BindText(const std::string& name, const std::string& value) {
  BindText(ParameterIndex(name), value);
}
void TSQLite3Statement::BindNull(const std::string& name) { BindNull(ParameterIndex(name)); }
void TSQLite3Statement::BindBlob(const std::string& name, const void* data, int size) {
  BindBlob(ParameterIndex(name), data, size);
}
void TSQLite3Statement::BindZeroBlob(const std::string& name, int size) {
  BindZeroBlob(ParameterIndex(name), size);
}

// Reset keeps the bound values, so this is what turns them back to NULL between runs.
void TSQLite3Statement::ClearBindings() {
  if (!handle_) NotConnected();
  Check(sqlite3_clear_bindings(handle_));
}

int TSQLite3Statement::Step() { return handle_ ? sqlite3_step(handle_) : SQLITE_MISUSE; }

void TSQLite3Statement::Reset() {
  // The library repeats the last step's failure here; Step has already returned it, so the code is
  // dropped.
  if (handle_) sqlite3_reset(handle_);
}

// For statements whose rows are not needed: after the reset no column can be read.
int TSQLite3Statement::StepAndReset() {
  int rc = Step();
  Reset();
  return rc;
}

int TSQLite3Statement::ColumnCount() const { return handle_ ? sqlite3_column_count(handle_) : 0; }

std::string TSQLite3Statement::ColumnName(int column) const {
  // Names are known from the compiled statement, so this works before the first Step, unlike the
  // value reads.
  if (!handle_ || column < 0 || column >= sqlite3_column_count(handle_)) return "";
  const char* name = sqlite3_column_name(handle_, column);
  return name ? name : "";
}

// Values exist only while the statement stands on a row.
bool TSQLite3Statement::ValidColumn(int column) const {
  // For three result columns sqlite3_data_count gives 3 on a row, but 0 before the first Step,
  // after the last row and after Reset, so even column 0 is refused then.
  return handle_ && column >= 0 && column < sqlite3_data_count(handle_);
}

int TSQLite3Statement::ColumnType(int column) const {
  return ValidColumn(column) ? sqlite3_column_type(handle_, column) : SQLITE_NULL;
}

int32_t TSQLite3Statement::ColumnInt(int column) const {
  return ValidColumn(column) ? sqlite3_column_int(handle_, column) : 0;
}

int64_t TSQLite3Statement::ColumnInt64(int column) const {
  return ValidColumn(column) ? sqlite3_column_int64(handle_, column) : 0;
}

double TSQLite3Statement::ColumnDouble(int column) const {
  return ValidColumn(column) ? sqlite3_column_double(handle_, column) : 0.0;
}

std::string TSQLite3Statement::ColumnText(int column) const {
  if (!ValidColumn(column)) return "";
  const unsigned char* text = sqlite3_column_text(handle_, column);
  if (!text) return "";
  // The length is asked for after the text, since fetching the text may convert the value: an
  // integer 42 becomes "42" with 2 bytes.
  std::string s(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(handle_, column)));
  return IsValidUtf8(s) ? s : ToValidUtf8(s);
}

// The pointer belongs to the statement and ends with the next Step or Reset. A zero-length blob
// also gives null, so tell it from NULL by ColumnType.
const void* TSQLite3Statement::ColumnBlob(int column) const {
  return ValidColumn(column) ? sqlite3_column_blob(handle_, column) : nullptr;
}

int TSQLite3Statement::ColumnBytes(int column) const {
  return ValidColumn(column) ? sqlite3_column_bytes(handle_, column) : 0;
}
