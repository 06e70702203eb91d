#pragma once
// Incremental access to one blob cell of the "main" database of a connection.
#include <cstdint>
#include <string>

struct sqlite3_blob;
class TSQLite3Database;

class TSQLite3BlobHandler {
 public:
  // Opens the cell and registers with the owner; raises on failure.
  TSQLite3BlobHandler(TSQLite3Database& owner, const std::string& table, const std::string& column, int64_t rowID,
                      bool writeAccess);
  ~TSQLite3BlobHandler();
  TSQLite3BlobHandler(const TSQLite3BlobHandler&) = delete;
  TSQLite3BlobHandler& operator=(const TSQLite3BlobHandler&) = delete;

  sqlite3_blob* Handle() const { return handle_; }
  TSQLite3Database* OwnerDatabase() const { return owner_; }

  // The blob's size; 0 once the connection was closed. Never raises.
  int Bytes() const;
  // Raise on failure (a range outside the blob included).
  void Read(void* buffer, int size, int offset);
  void Write(const void* buffer, int size, int offset);

 private:
  friend class TSQLite3Database;
  void Detach();

  sqlite3_blob* handle_ = nullptr;
  TSQLite3Database* owner_ = nullptr;
};
