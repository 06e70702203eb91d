// The shared store file over real SQLite files in a temporary data folder: creation, refusals that
// leave the file byte-for-byte alone, damaged files, the store's own load, holds and commits.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/TSQLite3Statement.h"
#include "base/TStoreFile.h"
#include "support/DbFiles.h"
#include "support/TempDir.h"

namespace {

using Rows = std::map<std::string, std::string>;

TStoreFile::TFormat Format(bool emptyVersionIsUnexpected = false) {
  return {.FileName = "Test.db",
          .CreateTables = {"CREATE TABLE Items (Name TEXT PRIMARY KEY, Value TEXT)",
                           "CREATE TABLE Notes (Line TEXT)"},
          .EmptyVersionIsUnexpected = emptyVersionIsUnexpected};
}

// Runs fn, which must raise ESQLite3Error; returns its message.
template <class F>
std::string Raised(F&& fn) {
  try {
    fn();
  } catch (const ESQLite3Error& e) {
    return e.what();
  }
  return "(nothing raised)";
}

class StoreFileTest : public ::testing::Test {
 protected:
  std::string Folder() const { return dir_.path() + "/"; }

  // A file of our own making in the rollback journal (as an older or foreign program leaves it),
  // with the given Meta rows, so that any switch to WAL would show in its bytes.
  void MakeFile(const std::vector<std::pair<std::string, std::string>>& meta, bool withMeta = true) {
    TSQLite3Database db;
    db.OpenUnchanged(path_);
    if (withMeta) db.Execute("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
    db.Execute("CREATE TABLE Items (Name TEXT PRIMARY KEY, Value TEXT)");
    db.Execute("INSERT INTO Items VALUES ('kept', 'as it was')");
    db.BeginTransaction();
    for (const auto& [name, value] : meta) {
      auto st = db.Prepare("INSERT INTO Meta VALUES (?, ?)");
      st->BindText(1, name);
      st->BindText(2, value);
      ASSERT_EQ(st->Step(), SQLITE_DONE);
    }
    db.Commit();
  }

  // Loads through store, noting whether the store's own load ran and what it was told.
  std::string Load(TStoreFile& store) {
    loadCalls_ = 0;
    return store.Load(Folder(), [this](TSQLite3Database& db, bool created) {
      ++loadCalls_;
      created_ = created;
      auto st = db.Prepare("SELECT count(*) FROM Items");  // the store's tables are there
      EXPECT_EQ(st->Step(), SQLITE_ROW);
      return std::string();
    });
  }

  TempDir dir_;
  std::string path_ = dir_.Path("Test.db");
  int loadCalls_ = 0;
  std::optional<bool> created_;
};

TEST_F(StoreFileTest, AMissingFileIsCreatedWithMetaAndTheStoreTables) {
  TStoreFile store(Format());
  ASSERT_EQ(Load(store), "");
  EXPECT_TRUE(store.Ready());
  EXPECT_EQ(loadCalls_, 1);
  EXPECT_EQ(created_, true);
  EXPECT_EQ(ReadTextPairs(path_, "SELECT Name, Value FROM Meta"), (Rows{{"Version", "7.00"}}));
  EXPECT_EQ(ReadTextPairs(path_, "SELECT name, type FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"),
            (Rows{{"Meta", "table"}, {"Items", "table"}, {"Notes", "table"}}));
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  {
    auto g = store.Guard();
    auto mode = store.DB(g).Prepare("PRAGMA journal_mode");
    ASSERT_EQ(mode->Step(), SQLITE_ROW);
    EXPECT_EQ(mode->ColumnText(0), "wal");
  }
  // Once ready, a second load does nothing; after a close the file is found and accepted.
  EXPECT_EQ(Load(store), "");
  EXPECT_EQ(loadCalls_, 0);
  store.Close(store.Guard());
  EXPECT_FALSE(store.Ready());
  ASSERT_EQ(Load(store), "");
  EXPECT_EQ(created_, false);
}

TEST_F(StoreFileTest, AnEmptyFileIsTreatedAsMissing) {
  WriteFileBytes(path_, "");
  TStoreFile store(Format());
  ASSERT_EQ(Load(store), "");
  EXPECT_EQ(created_, true);
  EXPECT_EQ(ReadTextPairs(path_, "SELECT Name, Value FROM Meta"), (Rows{{"Version", "7.00"}}));
}

// What a start killed while creating the file leaves: the new file's pages partly written and
// the hot journal that takes them back. The fixture is copied from a creation caught half-way.
TEST_F(StoreFileTest, AFileWithAHotJournalFromADeadCreationIsMadeAfresh) {
  {
    const std::string source = dir_.Path("source.db");
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(source.c_str(), &h), SQLITE_OK);
    // A tiny cache makes the transaction spill its pages into the file before the commit.
    ASSERT_EQ(sqlite3_exec(h,
                           "PRAGMA cache_size=2; BEGIN;"
                           "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);"
                           "INSERT INTO Meta VALUES ('Version', '7.00');"
                           "CREATE TABLE Items (Name TEXT PRIMARY KEY, Value TEXT);"
                           "CREATE TABLE Notes (Line TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
                           " INSERT INTO Notes SELECT hex(randomblob(500)) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    WriteFileBytes(path_, ReadFileBytes(source));
    WriteFileBytes(path_ + "-journal", ReadFileBytes(source + "-journal"));
    sqlite3_close(h);  // rolls the source back; the copies stay as the kill left them
  }
  ASSERT_GT(ReadFileBytes(path_).size(), 0u) << "the fixture holds the spilled pages";
  ASSERT_GT(ReadFileBytes(path_ + "-journal").size(), 0u);

  TStoreFile store(Format());
  ASSERT_EQ(Load(store), "");
  EXPECT_TRUE(store.Ready());
  EXPECT_EQ(created_, true) << "the rolled-back file is empty, so new";
  EXPECT_FALSE(PathExists(path_ + "-journal"));
  EXPECT_EQ(ReadTextPairs(path_, "SELECT Name, Value FROM Meta"), (Rows{{"Version", "7.00"}}));
}

TEST_F(StoreFileTest, ACreationThatFailsLeavesNoHalfMadeFile) {
  TStoreFile broken({.FileName = "Test.db", .CreateTables = {"CREATE TABLE Items (Name TEXT)", "CREATE TABLE ("}});
  EXPECT_EQ(Raised([&] { Load(broken); }), "SQLite3 error: near \"(\": syntax error");
  EXPECT_FALSE(broken.Ready());
  EXPECT_EQ(ReadFileBytes(path_).size(), 0u) << "the version row and the first table went back with the rest";
  TStoreFile store(Format());
  ASSERT_EQ(Load(store), "");
  EXPECT_EQ(created_, true);
}

TEST_F(StoreFileTest, VersionsAreCheckedBeforeAByteChanges) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> meta;
    bool emptyVersionIsUnexpected;
    std::string expected;  // "" accepted
  };
  const Case cases[] = {
      {"current", {{"Version", "7.00"}}, false, ""},
      {"name in another case, other rows beside it", {{"Owner", "x"}, {"VERSION", "7.00"}}, false, ""},
      {"older", {{"Version", "6.00"}}, false, "Unexpected Test.db version found: 6.00"},
      {"trailing space", {{"Version", "7.00 "}}, false, "Unexpected Test.db version found: 7.00 "},
      {"no version row", {{"Other", "7.00"}}, false, "Unknown Test.db format found"},
      {"empty Meta", {}, true, "Unknown Test.db format found"},
      {"empty version", {{"Version", ""}}, false, "Unknown Test.db format found"},
      {"empty version, reported as a version", {{"Version", ""}}, true, "Unexpected Test.db version found: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path_.c_str());
    MakeFile(c.meta);
    const std::string before = ReadFileBytes(path_);
    TStoreFile store(Format(c.emptyVersionIsUnexpected));
    EXPECT_EQ(Load(store), c.expected);
    EXPECT_EQ(store.Ready(), c.expected.empty());
    if (c.expected.empty()) {
      EXPECT_EQ(created_, false);
      EXPECT_EQ(ReadTextPairs(path_, "SELECT Name, Value FROM Items"), (Rows{{"kept", "as it was"}}));
      continue;
    }
    EXPECT_EQ(loadCalls_, 0);
    EXPECT_EQ(store.Vacuum(), "Test.db not open");
    store.LockDatabase(true);
    store.LockDatabase(false);
    EXPECT_TRUE(ReadFileBytes(path_) == before) << "the refused file changed";
    EXPECT_FALSE(PathExists(path_ + "-wal"));
  }
}

// A file of the right version that the store then refuses (a table of its own missing) is left
// exactly as it was: no switch to WAL, no journal beside it.
TEST_F(StoreFileTest, AFileTheStoreLoadRefusesIsNotChanged) {
  MakeFile({{"Version", "7.00"}});
  const std::string before = ReadFileBytes(path_);
  ASSERT_EQ(before[18], 1) << "the fixture is in the rollback journal";
  TStoreFile store(Format());
  EXPECT_EQ(Raised([&] {
              store.Load(Folder(), [](TSQLite3Database& db, bool) -> std::string {
                db.Prepare("SELECT Property, Value FROM Settings");
                return "";
              });
            }),
            "SQLite3 error: no such table: Settings");
  EXPECT_FALSE(store.Ready());
  EXPECT_TRUE(ReadFileBytes(path_) == before) << "the refused file changed";
  EXPECT_FALSE(PathExists(path_ + "-wal"));
  EXPECT_EQ(store.Load(Folder(), [](TSQLite3Database&, bool) { return std::string("refused"); }), "refused");
  EXPECT_TRUE(ReadFileBytes(path_) == before);
}

TEST_F(StoreFileTest, FilesTheLibraryCannotReadRaiseAndStayUntouched) {
  std::string random(8192, '\0');
  uint32_t x = 2024;
  for (char& c : random) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  // Meta spread over several pages, the Version row last, its last page overwritten: the query
  // compiles and yields its first rows, then fails before it reaches the version.
  auto damagedMeta = [&] {
    std::vector<std::pair<std::string, std::string>> meta;
    for (int i = 0; i < 200; ++i) meta.emplace_back("Row" + std::to_string(1000 + i), std::string(100, 'x'));
    meta.emplace_back("Version", "7.00");
    MakeFile(meta);
    std::string bytes = ReadFileBytes(path_);
    ASSERT_GT(bytes.size(), 4u * 4096);
    bytes.replace(bytes.size() - 4096, 4096, std::string(4096, '\xAB'));
    WriteFileBytes(path_, bytes);
    TSQLite3Database db;
    db.OpenUnchanged(path_);
    auto st = db.Prepare("SELECT Name, Value FROM Meta");
    EXPECT_EQ(st->Step(), SQLITE_ROW);
  };
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string raised;
  };
  const Case cases[] = {
      {"random bytes", [&] { WriteFileBytes(path_, random); }, "SQLite3 error: file is not a database"},
      {"text", [&] { WriteFileBytes(path_, "Version=7.00\r\n"); }, "SQLite3 error: file is not a database"},
      {"no Meta table", [&] { MakeFile({}, false); }, "SQLite3 error: no such table: Meta"},
      {"damaged Meta", damagedMeta, "SQLite3 error: database disk image is malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path_.c_str());
    c.make();
    const std::string before = ReadFileBytes(path_);
    TStoreFile store(Format());
    EXPECT_EQ(Raised([&] { Load(store); }), c.raised);
    EXPECT_FALSE(store.Ready());
    EXPECT_EQ(loadCalls_, 0);
    EXPECT_TRUE(ReadFileBytes(path_) == before) << "the unreadable file changed";
    // The store is not stuck: once the operator removes the file, the next load makes a new one.
    std::remove(path_.c_str());
    ASSERT_EQ(Load(store), "");
    EXPECT_TRUE(store.Ready());
  }
}

TEST_F(StoreFileTest, TheStoreLoadDecidesWhetherTheFileIsReady) {
  struct Case {
    const char* name;
    TStoreFile::TLoad load;
    std::string result;  // the returned text, or "raises: " + the message
  };
  const Case cases[] = {
      {"returns an error", [](TSQLite3Database&, bool) { return std::string("Test.db read error"); },
       "Test.db read error"},
      {"raises", [](TSQLite3Database& db, bool) -> std::string {
         db.Prepare("SELECT Missing FROM Items");
         return "";
       }, "raises: SQLite3 error: no such column: Missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStoreFile store(Format());
    std::string got;
    try {
      got = store.Load(Folder(), c.load);
    } catch (const ESQLite3Error& e) {
      got = std::string("raises: ") + e.what();
    }
    EXPECT_EQ(got, c.result);
    EXPECT_FALSE(store.Ready());
    EXPECT_EQ(store.Vacuum(), "Test.db not open");
    {
      auto g = store.Guard();
      EXPECT_EQ(store.DB(g).Handle(), nullptr) << "closed again";
    }
    ASSERT_EQ(Load(store), "");  // a later load of the same file succeeds
    EXPECT_EQ(created_, false);
  }
}

TEST_F(StoreFileTest, HoldsKeepWritesAndVacuumOutUntilTheLastRelease) {
  TStoreFile store(
      {.FileName = "Test.db", .CreateTables = {"CREATE TABLE Items (Name TEXT)"}, .NotOpenText = "closed"});
  EXPECT_EQ(store.Vacuum(), "closed");
  ASSERT_EQ(Load(store), "");
  {
    auto g = store.WriteGuard();
    store.DB(g).Execute("INSERT INTO Items VALUES ('before')");
  }
  store.LockDatabase(true);
  store.LockDatabase(true);
  // While held, the file alone carries every change: the journal was folded back into it.
  struct stat st {};
  EXPECT_TRUE(stat((path_ + "-wal").c_str(), &st) != 0 || st.st_size == 0);
  std::atomic<int> done{0};
  std::thread writer([&] {
    auto g = store.WriteGuard();
    store.DB(g).Execute("INSERT INTO Items VALUES ('after')");
    ++done;
  });
  std::thread vacuum([&] {
    EXPECT_EQ(store.Vacuum(), "");
    ++done;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(done.load(), 0);
  {
    auto g = store.Guard();  // reads go on meanwhile
    auto count = store.DB(g).Prepare("SELECT count(*) FROM Items");
    ASSERT_EQ(count->Step(), SQLITE_ROW);
    EXPECT_EQ(count->ColumnInt(0), 1);
  }
  store.LockDatabase(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(done.load(), 0) << "holds count";
  std::thread([&] { store.LockDatabase(false); }).join();  // released from another thread
  writer.join();
  vacuum.join();
  EXPECT_EQ(done.load(), 2);
  store.LockDatabase(false);  // unpaired: does nothing
  auto g = store.WriteGuard();
  EXPECT_TRUE(g.owns_lock());
}

TEST_F(StoreFileTest, CommitOrRollbackKeepsAllOrNothing) {
  TStoreFile store({.FileName = "Test.db",
                    .CreateTables = {"CREATE TABLE Parent (Id INTEGER PRIMARY KEY)",
                                     "CREATE TABLE Child (ParentId INTEGER REFERENCES Parent(Id) "
                                     "DEFERRABLE INITIALLY DEFERRED)"}});
  ASSERT_EQ(store.Load(Folder()), "");
  auto g = store.Guard();
  TSQLite3Database& db = store.DB(g);
  db.Execute("PRAGMA foreign_keys = ON");
  auto count = [&](const char* table) {
    auto st = db.Prepare(std::string("SELECT count(*) FROM ") + table);
    st->Step();
    return st->ColumnInt(0);
  };

  db.BeginTransaction();
  db.Execute("INSERT INTO Parent VALUES (1)");
  EXPECT_EQ(store.CommitOrRollback(g), "");
  EXPECT_EQ(count("Parent"), 1);

  db.BeginTransaction();
  db.Execute("INSERT INTO Parent VALUES (2)");
  EXPECT_EQ(store.CommitOrRollback(g, "Test.db write error, code 19"), "Test.db write error, code 19");
  EXPECT_EQ(count("Parent"), 1);

  // The commit itself fails (a deferred reference to no row): rolled back, the code reported.
  db.BeginTransaction();
  db.Execute("INSERT INTO Parent VALUES (3)");
  db.Execute("INSERT INTO Child VALUES (99)");
  int code = 0;
  EXPECT_EQ(store.CommitOrRollback(g, "", &code),
            "Test.db commit error, SQLite code 19 (FOREIGN KEY constraint failed)");
  EXPECT_EQ(code, 19);
  EXPECT_FALSE(db.TransactionOpen());
  EXPECT_EQ(count("Parent"), 1);
  EXPECT_EQ(count("Child"), 0);
}

TEST_F(StoreFileTest, TheConnectionIsRefusedWithoutTheStoreLock) {
  TStoreFile store(Format());
  TStoreFile other(Format());
  auto otherGuard = other.Guard();
  EXPECT_THROW(store.DB(otherGuard), std::logic_error);
  TStoreFile::TGuard released = store.Guard();
  released.unlock();
  EXPECT_THROW(store.Close(released), std::logic_error);
}

// The page size is chosen when the file is made and never changed afterwards: a file made with
// other pages (the library's default, or smaller or larger ones) opens, takes writes and keeps its
// own. The journal's checkpoint interval follows the page size in bytes; the page cache is the
// store's, whatever the file.
TEST_F(StoreFileTest, ANewFileTakesTheStoresPageSizeAndAnExistingOneKeepsItsOwn) {
  struct Case {
    int existingPageSize;  // 0: no file yet
    int newPageSize;
    int cacheKiB;
    int64_t pageSize;
    int64_t checkpointPages;
    int64_t cacheSize;
  } cases[] = {
      {0, 0, 0, 4096, 1000, -2000},          {0, 65536, 0, 65536, 62, -2000},
      {0, 16384, 8192, 16384, 250, -8192},   {4096, 65536, 0, 4096, 1000, -2000},
      {1024, 65536, 16384, 1024, 1000, -16384}, {65536, 0, 0, 65536, 62, -2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.existingPageSize) + " " + std::to_string(c.newPageSize));
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path_ + suffix).c_str());
    if (c.existingPageSize != 0)
      ExecuteSql(path_, "PRAGMA page_size=" + std::to_string(c.existingPageSize) +
                            "; CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);"
                            " INSERT INTO Meta VALUES ('Version', '7.00');"
                            " CREATE TABLE Items (Name TEXT PRIMARY KEY, Value TEXT); CREATE TABLE Notes (Line TEXT);"
                            " INSERT INTO Items VALUES ('kept', 'as it was')");
    TStoreFile::TFormat format = Format();
    format.NewPageSize = c.newPageSize;
    format.CacheKiB = c.cacheKiB;
    for (int open = 0; open < 2; ++open) {
      TStoreFile store(format);
      ASSERT_EQ(Load(store), "");
      EXPECT_EQ(created_, c.existingPageSize == 0 && open == 0);
      auto g = store.Guard();
      TSQLite3Database& db = store.DB(g);
      auto pragma = [&db](const char* name) {
        auto st = db.Prepare(std::string("PRAGMA ") + name);
        EXPECT_EQ(st->Step(), SQLITE_ROW);
        return st->ColumnInt64(0);
      };
      EXPECT_EQ(pragma("page_size"), c.pageSize);
      EXPECT_EQ(pragma("wal_autocheckpoint"), c.checkpointPages);
      EXPECT_EQ(pragma("cache_size"), c.cacheSize);
      // Rows spread over many pages, in a transaction as the writers make them.
      db.BeginTransaction();
      auto insert = db.Prepare("INSERT INTO Items VALUES (?, ?)");
      for (int i = 0; i < 2000; ++i) {
        insert->BindText(1, std::to_string(open) + "-" + std::to_string(i));
        insert->BindText(2, std::string(100, static_cast<char>('a' + i % 26)));
        ASSERT_EQ(insert->StepAndReset(), SQLITE_DONE);
      }
      insert.reset();
      ASSERT_EQ(store.CommitOrRollback(g), "");
      store.Close(g);
    }
    EXPECT_EQ(ReadRows(path_, "PRAGMA page_size"), (std::vector<std::vector<std::string>>{{std::to_string(c.pageSize)}}));
    EXPECT_EQ(ReadRows(path_, "PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
    EXPECT_EQ(ReadRows(path_, "SELECT count(*) FROM Items"),
              (std::vector<std::vector<std::string>>{{c.existingPageSize ? "4001" : "4000"}}));
    EXPECT_EQ(ReadTextPairs(path_, "SELECT Name, Value FROM Meta"), (Rows{{"Version", "7.00"}}));
  }
}

// A store that holds its transactions until the commit writes none of a large one into the journal
// before the commit, and keeps no more than its cache between transactions (a file that grows at
// its end must not grow the process with it). Without the hold, a cache as large as a transaction
// spills nothing either, but then keeps it all.
TEST_F(StoreFileTest, ATransactionHeldUntilItsCommitIsNotKeptAfterIt) {
  struct Case {
    int cacheKiB;
    bool hold;
    bool keptSmall;
  } cases[] = {{0, true, true}, {16384, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cacheKiB) + (c.hold ? " held" : ""));
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path_ + suffix).c_str());
    TStoreFile::TFormat format = Format();
    format.NewPageSize = 65536;
    format.CacheKiB = c.cacheKiB;
    format.HoldUntilCommit = c.hold;
    TStoreFile store(format);
    ASSERT_EQ(Load(store), "");
    auto g = store.Guard();
    TSQLite3Database& db = store.DB(g);
    auto walBytes = [&] {
      struct stat st {};
      return stat((path_ + "-wal").c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    };
    const int64_t walBefore = walBytes();
    db.BeginTransaction();
    auto insert = db.Prepare("INSERT INTO Notes VALUES (?)");
    for (int i = 0; i < 80000; ++i) {  // some 10 MiB
      insert->BindText(1, std::to_string(i) + std::string(120, static_cast<char>('a' + i % 26)));
      ASSERT_EQ(insert->StepAndReset(), SQLITE_DONE);
    }
    insert.reset();
    EXPECT_EQ(walBytes(), walBefore) << "pages spilled into the journal before the commit";
    ASSERT_EQ(store.CommitOrRollback(g), "");
    int used = 0, highest = 0;
    ASSERT_EQ(sqlite3_db_status(db.Handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0), SQLITE_OK);
    if (c.keptSmall)
      EXPECT_LT(used, 3 << 20) << "bytes of the page cache after the commit";
    else
      EXPECT_GT(used, 8 << 20) << "bytes of the page cache after the commit";
    store.Close(g);
  }
}


}  // namespace
