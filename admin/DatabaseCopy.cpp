/*
 * Names a temporary file and copies an SQLite database into a file by the backup interface. The
 * copy opens the source read-only, runs the backup to its end, closes both handles and reports the
 * outcome as text, where empty means success.
 */
#include "admin/DatabaseCopy.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

std::string TemporaryDatabaseCopyPath(const std::string& source) {
  static std::atomic<unsigned> counter{0};
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp && *tmp ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  const size_t slash = source.find_last_of('/');
  const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
  // The process ID separates processes and the counter separates calls within one: with TMPDIR
  // unset, process 812's second call for /data/main.db gives /tmp/cardhall-download-812-2-main.db.
  return folder + "cardhall-download-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" + name;
}

std::string CopyDatabaseFile(const std::string& source, const std::string& target) {
  sqlite3* from = nullptr;
  sqlite3* to = nullptr;
  std::string error;
  if (sqlite3_open_v2(source.c_str(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    error = std::string("cannot open ") + source + ": " + sqlite3_errmsg(from);
  } else if (sqlite3_open_v2(target.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    error = std::string("cannot create the copy: ") + sqlite3_errmsg(to);
  } else {
    sqlite3_busy_timeout(from, 5000);
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
      error = std::string("backup error: ") + sqlite3_errmsg(to);
    } else {
      int rc;
      do {
        // -1 asks for all remaining pages in one step. Busy and locked are passing states, tried
        // again after 10 ms; other errors end the loop.
        rc = sqlite3_backup_step(backup, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(10);
      } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
      sqlite3_backup_finish(backup);
      if (rc != SQLITE_DONE) error = std::string("backup error: ") + sqlite3_errstr(rc);
    }
  }
  // A failed open usually still leaves a handle that must be closed; closing null does nothing.
  sqlite3_close(from);
  // The copy stands alone: no journal beside it.
  if (to && error.empty()) sqlite3_exec(to, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  sqlite3_close(to);
  if (!error.empty()) ::unlink(target.c_str());
  return error;
}
