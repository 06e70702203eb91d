// The database wrapper over real SQLite files in a temporary folder.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "base/TSQLite3BlobHandler.h"
#include "base/TSQLite3Database.h"
#include "base/TSQLite3Statement.h"
#include "support/TempDir.h"

namespace {

// Runs fn, which must raise ESQLite3Error; returns its message.
template <class F>
std::string RaisedMessage(F&& fn) {
  // Only ESQLite3Error is caught, so any other exception type leaves the helper and fails the
  // calling test. The fallback text makes a missing raise show up as a plain string mismatch.
  try {
    fn();
  } catch (const ESQLite3Error& e) {
    return e.what();
  }
  return "(nothing raised)";
}

// Reads just the first column of the first row through a fresh statement. Any step result other
// than a row, an error included, gives "(no row)". A NULL reads as "", the same as an empty text,
// so tests that must tell them apart select typeof().
std::string QueryText(TSQLite3Database& db, const std::string& sql) {
  auto st = db.Prepare(sql);
  return st->Step() == SQLITE_ROW ? st->ColumnText(0) : "(no row)";
}

class SQLite3Database : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.Path("Test.db");
    db_.Open(path_);
    // SQLite lets a TEXT PRIMARY KEY hold NULL, which the round-trip test relies on when it
    // inserts with cleared bindings. A duplicate non-NULL key is what produces SQLITE_CONSTRAINT
    // in these tests.
    db_.Execute("CREATE TABLE T (K TEXT PRIMARY KEY, V TEXT)");
  }
  // Members are destroyed in reverse order, so db_ goes before dir_ and the connection never
  // outlives its folder object. Keep dir_ declared first.
  TempDir dir_;
  std::string path_;
  TSQLite3Database db_;
};

TEST(SQLite3Open, MissingFileIsCreatedOwnerOnlyInWalWithFullSync) {
  TempDir dir;
  TSQLite3Database db;
  db.Open(dir.Path("New.db"));
  ASSERT_NE(db.Handle(), nullptr);
  struct stat st {};
  ASSERT_EQ(stat(dir.Path("New.db").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries and leaves the permissions alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(QueryText(db, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(QueryText(db, "PRAGMA synchronous"), "2");  // FULL
  EXPECT_EQ(QueryText(db, "SELECT count(*) FROM sqlite_master"), "0");
  // A write puts content in the journal, so the -wal file surely exists when its permissions are
  // checked next.
  db.Execute("CREATE TABLE X (A TEXT)");
  ASSERT_EQ(stat(dir.Path("New.db-wal").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SQLite3Open, FailuresRaiseWithTheLibraryMessageAndLeaveTheFileAlone) {
  TempDir dir;
  TSQLite3Database db;
  EXPECT_EQ(RaisedMessage([&] { db.Open(dir.Path("no/such/folder/X.db")); }),
            "SQLite3 error: unable to open database file");
  // A failed open must leave no handle behind; the same object is then used for the next attempts.
  EXPECT_EQ(db.Handle(), nullptr);

  std::string garbage(4096, '\0');
  // 7919 is odd, so the sequence runs through all 256 byte values before repeating, 16 times in
  // 4096 bytes. It starts with byte 13, which cannot be mistaken for the "SQLite format 3" header.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919 + 13) & 0xFF);
  WriteFileBytes(dir.Path("Garbage.db"), garbage);
  EXPECT_EQ(RaisedMessage([&] { db.Open(dir.Path("Garbage.db")); }), "SQLite3 error: file is not a database");
  EXPECT_EQ(db.Handle(), nullptr);
  EXPECT_EQ(RaisedMessage([&] { db.OpenUnchanged(dir.Path("Garbage.db")); }), "SQLite3 error: file is not a database");
  // One comparison covers both ways of opening: neither may have written to the file before
  // finding out that it is not a database.
  EXPECT_EQ(ReadFileBytes(dir.Path("Garbage.db")), garbage);
}

TEST(SQLite3Open, OpenUnchangedKeepsTheHeaderUntilUseWAL) {
  TempDir dir;
  std::string path = dir.Path("Old.db");
  {
    // The raw library makes this file with its default rollback journal. A switch to WAL is
    // recorded in the file header, so it would show in the byte comparison below.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
  }
  const std::string before = ReadFileBytes(path);
  TSQLite3Database db;
  db.OpenUnchanged(path);
  // SQLite reads the file lazily, so a real query is needed to show that reading through the
  // wrapper changes nothing.
  EXPECT_EQ(QueryText(db, "SELECT count(*) FROM Meta"), "0");
  // Closing comes before the comparison so that anything a close would write is counted too.
  db.Close();
  EXPECT_EQ(ReadFileBytes(path), before);
  db.OpenUnchanged(path);
  db.UseWAL();
  EXPECT_EQ(QueryText(db, "PRAGMA journal_mode"), "wal");
}

// Another process holding the write lock (here another connection, which locks the file the same
// way) makes a write wait for it instead of failing at once with "database is locked".
TEST(SQLite3Open, AWriteWaitsForALockHeldElsewhere) {
  TempDir dir;
  const std::string path = dir.Path("busy.db");
  TSQLite3Database db;
  db.Open(path);
  db.Execute("CREATE TABLE t (x INTEGER)");
  auto timeout = db.Prepare("PRAGMA busy_timeout");
  ASSERT_EQ(timeout->Step(), SQLITE_ROW);
  EXPECT_GE(timeout->ColumnInt(0), 1000);
  // The statement was stepped only to its row. Dropping it here leaves no half-run statement on
  // the connection when the lock contest starts.
  timeout.reset();

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, and it does so before the thread starts, so the
  // lock is certain to be held when db tries to write.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr), SQLITE_OK);
  std::atomic<bool> writing{false};
  std::thread holder([&] {
    while (!writing) std::this_thread::yield();
    // The hold must stay well under the busy timeout, checked above to be at least 1000 ms, or the
    // waiting insert would give up.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
  });
  // The holder starts its 200 ms only on this signal, so a slow thread start cannot use up the
  // hold before the insert begins.
  writing = true;
  EXPECT_NO_THROW(db.Execute("INSERT INTO t VALUES (2)"));
  // The thread still uses the other connection, so it must be joined before that connection is
  // closed.
  holder.join();
  sqlite3_close(other);
  auto count = db.Prepare("SELECT count(*) FROM t");
  ASSERT_EQ(count->Step(), SQLITE_ROW);
  EXPECT_EQ(count->ColumnInt(0), 2);
}

TEST(SQLite3Open, ClosedConnectionRefusesWork) {
  TSQLite3Database db;
  const std::string expected = "SQLite3 error: database is not connected.";
  EXPECT_EQ(RaisedMessage([&] { db.Execute("SELECT 1"); }), expected);
  EXPECT_EQ(RaisedMessage([&] { db.Prepare("SELECT 1"); }), expected);
  EXPECT_EQ(RaisedMessage([&] { db.BlobOpen("T", "V", 1, false); }), expected);
  EXPECT_EQ(RaisedMessage([&] { db.LastInsertRowID(); }), expected);
  EXPECT_EQ(RaisedMessage([&] { db.BeginTransaction(); }), expected);
  EXPECT_EQ(RaisedMessage([&] { db.EnterMutex(); }), expected);
  db.LeaveMutex();  // nothing held, nothing to do
  EXPECT_FALSE(db.TransactionOpen());
  db.Close();  // nothing to do, never raises
}

// A writer holds the connection's own lock over many calls: meanwhile another thread's call on the
// connection waits, and once every nested hold is left it goes ahead.
TEST_F(SQLite3Database, AHeldConnectionLockKeepsOtherThreadsOutUntilEveryHoldIsLeft) {
  auto insert = db_.Prepare("INSERT INTO T (K, V) VALUES(?, ?)");
  // Prepared before the lock is taken, so the other thread has only to step it, and that step is
  // the call that must wait.
  auto count = db_.Prepare("SELECT count(*) FROM T");
  db_.EnterMutex();
  db_.EnterMutex();
  db_.BeginTransaction();
  // Literals live as long as the program, which satisfies a binding that keeps the pointer instead
  // of a copy.
  insert->BindTextStatic(1, "a");
  insert->BindTextStatic(2, "");
  EXPECT_EQ(insert->StepAndReset(), SQLITE_DONE);
  db_.Commit();
  // A count is never negative, so -1 means that the other thread has not got its result yet.
  std::atomic<int> seen{-1};
  std::thread other([&] {
    count->Step();
    seen = count->ColumnInt(0);
    count->Reset();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(seen.load(), -1);  // still waiting for the lock
  db_.LeaveMutex();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(seen.load(), -1);  // one hold is left
  db_.LeaveMutex();
  other.join();
  EXPECT_EQ(seen.load(), 1);
}

TEST_F(SQLite3Database, TransactionStateAndItsErrors) {
  EXPECT_EQ(RaisedMessage([&] { db_.Commit(); }), "No transaction is open");
  EXPECT_EQ(RaisedMessage([&] { db_.Rollback(); }), "No transaction is open");
  db_.BeginTransaction();
  EXPECT_EQ(RaisedMessage([&] { db_.BeginTransaction(); }), "Transaction is already opened.");
  EXPECT_TRUE(db_.TransactionOpen());
  db_.Execute("INSERT INTO T VALUES ('a', '1')");
  db_.Commit();
  EXPECT_FALSE(db_.TransactionOpen());

  db_.BeginTransaction();
  db_.Execute("INSERT INTO T VALUES ('b', '2')");
  db_.Rollback();
  // group_concat joins the keys with commas, so a surviving second row would read "a,b".
  EXPECT_EQ(QueryText(db_, "SELECT group_concat(K) FROM T"), "a");

  // Close with a transaction open rolls it back.
  db_.BeginTransaction();
  db_.Execute("INSERT INTO T VALUES ('c', '3')");
  db_.Close();
  EXPECT_FALSE(db_.TransactionOpen());
  db_.Open(path_);
  EXPECT_EQ(QueryText(db_, "SELECT group_concat(K) FROM T"), "a");
}

TEST_F(SQLite3Database, ATransactionTheLibraryRolledBackIsNoLongerOpen) {
  // RAISE(ROLLBACK) ends the whole transaction and not just the failing statement, so the row 'a'
  // inserted before it is lost as well.
  db_.Execute("CREATE TRIGGER Refuse BEFORE INSERT ON T WHEN NEW.K = 'x' BEGIN SELECT RAISE(ROLLBACK, 'refused'); END");
  db_.BeginTransaction();
  db_.Execute("INSERT INTO T VALUES ('a', '1')");
  EXPECT_THROW(db_.Execute("INSERT INTO T VALUES ('x', '2')"), ESQLite3Error);
  // SQLite ended the transaction itself: committing it would report lost rows as written.
  EXPECT_FALSE(db_.TransactionOpen());
  EXPECT_EQ(RaisedMessage([&] { db_.Commit(); }), "No transaction is open");
  EXPECT_EQ(RaisedMessage([&] { db_.Rollback(); }), "No transaction is open");
  // The next transaction starts normally.
  db_.BeginTransaction();
  db_.Execute("INSERT INTO T VALUES ('b', '3')");
  db_.Commit();
  EXPECT_EQ(QueryText(db_, "SELECT group_concat(K) FROM T"), "b");
}

TEST_F(SQLite3Database, TextRoundTripsExactly) {
  auto ins = db_.Prepare("INSERT INTO T (K, V) VALUES (?, ?)");
  struct Case {
    const char* key;
    std::string value;
  };
  const Case cases[] = {
      {"empty", ""},
      {"multibyte", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80 end"},
      {"crlf", "line1\r\nline2\r\n"},
      {"quotes", "it's \"quoted\"; DROP TABLE T; --"},
      {"nul", std::string("a\0b", 3)},
  };
  std::vector<std::string> staticKeys;
  // A short std::string keeps its characters inside the object, so a reallocation of the vector
  // would move them and leave the bound pointer dangling. One key is added per case, so the
  // reserved room is never exceeded.
  staticKeys.reserve(std::size(cases));  // the texts bound without a copy stay where they are
  for (const Case& c : cases) {
    ins->BindText(1, c.key);
    ins->BindText(2, c.value);
    EXPECT_EQ(ins->StepAndReset(), SQLITE_DONE) << c.key;
    // The same without a copy (an empty text too).
    const std::string& key = staticKeys.emplace_back(std::string(c.key) + "/static");
    ins->BindTextStatic(1, key);
    ins->BindTextStatic(2, c.value);
    EXPECT_EQ(ins->StepAndReset(), SQLITE_DONE) << key;
  }
  // The last pass left "nul/static" bound as the key, so running the insert again hits the primary
  // key.
  EXPECT_EQ(ins->StepAndReset(), SQLITE_CONSTRAINT) << "the bindings stay after a reset";
  ins->ClearBindings();
  EXPECT_EQ(ins->StepAndReset(), SQLITE_DONE) << "cleared: a NULL key, no pointer into a text that went";
  // A default string_view has a null data pointer, which sqlite3_bind_text by itself would store
  // as NULL. The wrapper has to turn it into an empty text.
  ins->BindTextStatic(1, std::string_view());
  ins->BindTextStatic(2, std::string_view());
  EXPECT_EQ(ins->StepAndReset(), SQLITE_DONE);
  auto sel = db_.Prepare("SELECT V, typeof(V) FROM T WHERE K = :Key");
  for (const Case& c : cases)
    for (const std::string& key : {std::string(c.key), std::string(c.key) + "/static"}) {
      sel->BindText(":Key", key);
      ASSERT_EQ(sel->Step(), SQLITE_ROW) << key;
      EXPECT_EQ(sel->ColumnText(0), c.value) << key;
      EXPECT_EQ(sel->ColumnText(1), "text") << key;  // an empty text is bound as text, not NULL
      // SQLite refuses new bindings on a statement that is in the middle of a run, so the reset
      // must come before the next key.
      sel->Reset();
    }
  EXPECT_EQ(QueryText(db_, "SELECT typeof(K) || ' ' || typeof(V) FROM T WHERE K IS NULL"), "null null");
  EXPECT_EQ(QueryText(db_, "SELECT typeof(K) || ' ' || typeof(V) FROM T WHERE K = ''"), "text text")
      << "an empty view binds \"\", not NULL";
  EXPECT_EQ(QueryText(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), "1");  // nothing dropped

  db_.Execute("INSERT INTO T VALUES ('null', NULL), ('bad', CAST(X'61FF62' AS TEXT))");
  EXPECT_EQ(QueryText(db_, "SELECT V FROM T WHERE K = 'null'"), "");
  // The byte FF is not valid UTF-8 and comes back as the replacement character U+FFFD, bytes EF BF
  // BD. The literal is split because "b" would otherwise be read as another hex digit of the
  // escape.
  EXPECT_EQ(QueryText(db_, "SELECT V FROM T WHERE K = 'bad'"), "a\xEF\xBF\xBD" "b");
}

TEST_F(SQLite3Database, BindsByIndexAndNameAndRefusesUnknownOnes) {
  db_.Execute("CREATE TABLE N (I INTEGER, B INTEGER, D REAL, X BLOB, Z BLOB, U TEXT)");
  auto st = db_.Prepare("INSERT INTO N VALUES (:I, :B, :D, :X, :Z, :U)");
  st->BindInt(":I", -7);
  // 2^40 does not fit in 32 bits, so a narrowing anywhere on the way in or out would change the
  // value.
  st->BindInt64(":B", int64_t{1} << 40);
  st->BindDouble(":D", 2.5);
  st->BindBlob(":X", "\x01\x00\x02", 3);
  st->BindZeroBlob(":Z", 4);
  // Parameters count from 1, so 6 is :U, while the columns read below count from 0 and show it as
  // column 5.
  st->BindNull(6);
  EXPECT_EQ(st->StepAndReset(), SQLITE_DONE);
  EXPECT_EQ(db_.LastInsertRowID(), 1);

  // rfind with position 0 tests for a prefix, which leaves the library's own wording after it
  // open.
  EXPECT_EQ(RaisedMessage([&] { st->BindText(":Missing", "x"); }).rfind("SQLite3 error: ", 0), 0u);
  EXPECT_EQ(RaisedMessage([&] { st->BindText(7, "x"); }).rfind("SQLite3 error: ", 0), 0u);
  st->ClearBindings();

  auto sel = db_.Prepare("SELECT I, B, D, X, length(Z), U FROM N");
  EXPECT_EQ(sel->ColumnCount(), 6);
  EXPECT_EQ(sel->ColumnName(2), "D");
  EXPECT_EQ(sel->ColumnText(0), "");  // no row yet: defaults, no crash
  ASSERT_EQ(sel->Step(), SQLITE_ROW);
  EXPECT_EQ(sel->ColumnInt(0), -7);
  EXPECT_EQ(sel->ColumnInt64(1), int64_t{1} << 40);
  EXPECT_EQ(sel->ColumnDouble(2), 2.5);
  ASSERT_EQ(sel->ColumnBytes(3), 3);
  EXPECT_EQ(std::memcmp(sel->ColumnBlob(3), "\x01\x00\x02", 3), 0);
  EXPECT_EQ(sel->ColumnInt(4), 4);
  EXPECT_EQ(sel->ColumnType(5), SQLITE_NULL);
  EXPECT_EQ(sel->ColumnText(99), "");
  EXPECT_EQ(sel->ColumnName(-1), "");
  EXPECT_EQ(sel->Step(), SQLITE_DONE);
}

TEST_F(SQLite3Database, StepReportsFailuresWithoutRaising) {
  auto ins = db_.Prepare("INSERT INTO T (K, V) VALUES (?, ?)");
  ins->BindText(1, "k");
  ins->BindText(2, "v");
  EXPECT_EQ(ins->StepAndReset(), SQLITE_DONE);
  // The reset keeps the bindings, so this repeats the key "k". Step hands the failure back as a
  // code, whereas Prepare and Execute below raise.
  EXPECT_EQ(ins->StepAndReset(), SQLITE_CONSTRAINT);
  ins->BindText(1, "k2");
  EXPECT_EQ(ins->StepAndReset(), SQLITE_DONE);  // still usable
  EXPECT_EQ(RaisedMessage([&] { db_.Prepare("SELEC nonsense"); }).rfind("SQLite3 error: near \"SELEC\"", 0), 0u);
  EXPECT_EQ(RaisedMessage([&] { db_.Execute("INSERT INTO Nowhere VALUES (1)"); }),
            "SQLite3 error: no such table: Nowhere");
}

TEST_F(SQLite3Database, CloseFinalisesForgottenStatementsAndBlobs) {
  db_.Execute("CREATE TABLE B (X BLOB)");
  db_.Execute("INSERT INTO B VALUES (zeroblob(8))");
  auto forgotten = db_.Prepare("SELECT K FROM T");
  auto pending = db_.Prepare("SELECT count(*) FROM T");
  // SQLite will not fully close a connection that still has unfinalised statements, so Close has
  // to finalise this one even though its run is unfinished.
  ASSERT_EQ(pending->Step(), SQLITE_ROW);  // left mid-run
  auto blob = db_.BlobOpen("B", "X", 1, true);
  db_.Close();
  EXPECT_EQ(db_.Handle(), nullptr);
  EXPECT_EQ(forgotten->OwnerDatabase(), nullptr);
  // After the close, stepping and reading columns give a code or a default, while binding and blob
  // reads raise.
  EXPECT_EQ(forgotten->Step(), SQLITE_MISUSE);
  EXPECT_EQ(forgotten->ColumnText(0), "");
  EXPECT_EQ(RaisedMessage([&] { forgotten->BindText(1, "x"); }), "SQLite3 error: database is not connected.");
  EXPECT_EQ(blob->Bytes(), 0);
  char buf[2];
  EXPECT_EQ(RaisedMessage([&] { blob->Read(buf, 2, 0); }), "SQLite3 error: database is not connected.");
  // The objects outlive the connection and are freed afterwards without harm (ASan watches).
}

TEST_F(SQLite3Database, BlobReadsAndWritesInPlace) {
  db_.Execute("CREATE TABLE B (X BLOB)");
  db_.Execute("INSERT INTO B VALUES (zeroblob(6))");
  {
    auto blob = db_.BlobOpen("B", "X", 1, true);
    EXPECT_EQ(blob->Bytes(), 6);
    // The arguments are data, size and offset: three bytes from offset 2 fill bytes 2 to 4 and
    // leave the zeros at 0, 1 and 5.
    blob->Write("abc", 3, 2);
    char buf[6];
    blob->Read(buf, 6, 0);
    EXPECT_EQ(std::string(buf, 6), std::string("\0\0abc\0", 6));
    // Six bytes from offset 1 would end at 7, past the blob's six. Blob access works within the
    // existing size and cannot extend it.
    EXPECT_EQ(RaisedMessage([&] { blob->Read(buf, 6, 1); }).rfind("SQLite3 error: ", 0), 0u);
    auto reader = db_.BlobOpen("B", "X", 1, false);
    EXPECT_EQ(RaisedMessage([&] { reader->Write("z", 1, 0); }).rfind("SQLite3 error: ", 0), 0u);
  }
  EXPECT_EQ(RaisedMessage([&] { db_.BlobOpen("B", "X", 99, false); }).rfind("SQLite3 error: ", 0), 0u);
}

}  // namespace
