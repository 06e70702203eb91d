/*
 * Reads and writes ranges of one blob cell through SQLite's incremental blob calls. Handler and
 * database point to each other until either the destructor or Detach cuts the link. After Detach
 * the handle is null, so Read and Write throw.
 */
#include "base/TSQLite3BlobHandler.h"

#include <sqlite3.h>

#include "base/TSQLite3Database.h"

TSQLite3BlobHandler::TSQLite3BlobHandler(TSQLite3Database& owner, const std::string& table, const std::string& column,
                                         int64_t rowID, bool writeAccess) {
  owner.CheckConnected();
  int rc = sqlite3_blob_open(owner.handle_, "main", table.c_str(), column.c_str(), rowID, writeAccess ? 1 : 0,
                             &handle_);
  if (rc != SQLITE_OK) {
    sqlite3_blob_close(handle_);
    handle_ = nullptr;
    owner.Raise(rc);
  }
  // Registered only after the open succeeded: a throwing constructor runs no destructor to take
  // the entry out again.
  owner_ = &owner;
  owner.blobs_.push_back(this);
}

TSQLite3BlobHandler::~TSQLite3BlobHandler() {
  if (owner_) TSQLite3Database::Forget(owner_->blobs_, this);
  sqlite3_blob_close(handle_);
}

// Close has already taken this handler off its list. Clearing owner_ keeps the destructor from
// reaching a database that may be gone.
void TSQLite3BlobHandler::Detach() {
  sqlite3_blob_close(handle_);
  handle_ = nullptr;
  owner_ = nullptr;
}

int TSQLite3BlobHandler::Bytes() const { return handle_ ? sqlite3_blob_bytes(handle_) : 0; }

void TSQLite3BlobHandler::Read(void* buffer, int size, int offset) {
  if (!handle_) throw ESQLite3Error::NotConnected();
  int rc = sqlite3_blob_read(handle_, buffer, size, offset);
  if (rc != SQLITE_OK) owner_->Raise(rc);
}

void TSQLite3BlobHandler::Write(const void* buffer, int size, int offset) {
  if (!handle_) throw ESQLite3Error::NotConnected();
  int rc = sqlite3_blob_write(handle_, buffer, size, offset);
  if (rc != SQLITE_OK) owner_->Raise(rc);
}
