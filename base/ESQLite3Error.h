#pragma once
// The database wrapper's one exception: a library call failed where failure can only be a fault.
#include <stdexcept>
#include <string>

class ESQLite3Error : public std::runtime_error {
 public:
  explicit ESQLite3Error(const std::string& message, int code = 0) : std::runtime_error(message), code_(code) {}
  // A call on a closed connection, or on a statement or blob whose connection was closed.
  static ESQLite3Error NotConnected() { return ESQLite3Error("SQLite3 error: database is not connected."); }
  // The library's result code, 0 when the wrapper itself refused (closed connection, transaction state).
  int Code() const { return code_; }

 private:
  int code_;
};
