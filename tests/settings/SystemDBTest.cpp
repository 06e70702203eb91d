// System.db on real files: creation, reload, missing and foreign rows, versions, damaged files,
// write failures, the console's hold and vacuum.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "base/TSQLite3Database.h"
#include "base/TSQLite3Statement.h"
#include "settings/SysVarTable.h"
#include "settings/SystemSettings.h"
#include "support/CapturedLog.h"
#include "support/DbFiles.h"
#include "support/TempDir.h"

namespace {

using Rows = std::map<std::string, std::string>;

// Writes a System.db of our own making: Meta rows and Settings rows as given.
void MakeFile(const std::string& path, const Rows& meta, const Rows& settings, bool withMeta = true) {
  TSQLite3Database db;
  db.OpenUnchanged(path);
  // Without this table the version query itself fails, which is what the "no Meta table" case
  // needs.
  if (withMeta) db.Execute("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
  // Property uses SQLite's default exact comparison, so "sitename" and "SiteName" would be two
  // different rows. The tests on letter case depend on that.
  db.Execute("CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT)");
  for (const auto& [k, v] : meta) {
    auto st = db.Prepare("INSERT INTO Meta VALUES (?, ?)");
    st->BindText(1, k);
    st->BindText(2, v);
    // A failed ASSERT leaves only this helper, and the calling test carries on with a half-filled
    // file.
    ASSERT_EQ(st->Step(), SQLITE_DONE);
  }
  for (const auto& [k, v] : settings) {
    auto st = db.Prepare("INSERT INTO Settings VALUES (?, ?)");
    st->BindText(1, k);
    st->BindText(2, v);
    ASSERT_EQ(st->Step(), SQLITE_DONE);
  }
}

// The data folder is set before anything is loaded, so each test works on a System.db in its own
// directory. TearDown runs before the members are destroyed, so the database is closed while dir_
// still exists.
class SystemDBFile : public ::testing::Test {
 protected:
  void SetUp() override {
    GlobalVar->SetDataFolder(dir_.path() + "/");
    path_ = dir_.Path("System.db");
  }
  void TearDown() override {
    FreeSysVars();
    CloseSystemSettings();
  }
  // A fresh start of the settings, as the service does it.
  std::string Restart() {
    // This frees the TSysVar objects, so tests must fetch settings through SysVars again
    // afterwards. It also works when nothing has been loaded yet.
    FreeSysVars();
    CloseSystemSettings();
    return LoadSystemSettings();
  }
  TempDir dir_;
  std::string path_;
};

TEST_F(SystemDBFile, FirstLoadCreatesEveryRowWithItsDefault) {
  ASSERT_EQ(LoadSystemSettings(), "");
  EXPECT_TRUE(SystemDB->DBReady());
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds passwords

  EXPECT_EQ(ReadTextPairs(path_, "SELECT Name, Value FROM Meta"), (Rows{{"Version", "7.00"}}));
  Rows rows = ReadTextPairs(path_, "SELECT Property, Value FROM Settings");
  // The row count is written out here and in later tests, so adding or removing a stored setting
  // means updating them all.
  ASSERT_EQ(rows.size(), 267u);
  for (const TSysVarDef& d : SysVarDefs) EXPECT_EQ(rows.at(d.Key), d.Default) << d.Key;
  EXPECT_EQ(rows.count(""), 0u);  // no header row
  // The list has 13 more entries than the file has rows, so its count can't be used as the number
  // of stored settings.
  EXPECT_EQ(SysVarList->Count(), 280);
}

TEST_F(SystemDBFile, ReloadKeepsValuesAddsMissingRowsAndLeavesForeignRowsAlone) {
  ASSERT_EQ(LoadSystemSettings(), "");
  const std::string emoticons = "263A=:)\r\n1F600=:D\r\n";
  EXPECT_EQ(SysVars::ChatEmoticons->SetsValue(emoticons), "");
  EXPECT_EQ(SysVars::SiteName->SetsValue("Gr\xC3\xBCn Hall"), "");
  // The write goes through a lookup by key and the later check through SysVars::LogDays, which
  // shows that both reach the same setting.
  SysVarList->Find("LogDays")->SetiValue(30);
  CloseSystemSettings();
  {
    TSQLite3Database db;
    db.Open(path_);
    db.Execute("DELETE FROM Settings WHERE Property IN ('AdminPath', 'MaxSessions')");
    db.Execute("INSERT INTO Settings VALUES ('RetiredSetting', 'keep me')");
  }

  ASSERT_EQ(Restart(), "");
  EXPECT_EQ(SysVars::ChatEmoticons->sValue(), emoticons);
  EXPECT_EQ(SysVars::SiteName->sValue(), "Gr\xC3\xBCn Hall");
  EXPECT_EQ(SysVars::LogDays->iValue(), 30);
  EXPECT_EQ(SysVars::AdminPath->sValue(), "admin");
  Rows rows = ReadTextPairs(path_, "SELECT Property, Value FROM Settings");
  // 267 rows less the two deleted plus the foreign one make 266; the reload puts the two missing
  // rows back, giving 268.
  EXPECT_EQ(rows.size(), 268u);
  EXPECT_EQ(rows.at("AdminPath"), "admin");
  EXPECT_EQ(rows.at("MaxSessions"), "500");
  EXPECT_EQ(rows.at("RetiredSetting"), "keep me");
  EXPECT_EQ(rows.at("ChatEmoticons"), emoticons);
}

TEST_F(SystemDBFile, KeysMatchWithoutCaseAndGarbageValuesReadAsTypedDefaults) {
  MakeFile(path_, {{"Version", "7.00"}},
           {{"adminpath", "console"}, {"HTTPPORT", "abc"}, {"LogSave", "YES"}, {"BalanceStarting", "1,000"},
            {"AllowDupeIPs", "1"}, {"SeatOpacity", "\xFF\xFE"}});
  ASSERT_EQ(LoadSystemSettings(), "");
  EXPECT_EQ(SysVars::AdminPath->sValue(), "console");
  EXPECT_EQ(SysVars::HTTPPort->iValue(), 0);
  EXPECT_TRUE(SysVars::LogSave->bValue());
  EXPECT_EQ(SysVars::BalanceStarting->cValue(), TMoney());
  EXPECT_FALSE(SysVars::AllowDupeIPs->bValue());
  // Each of the two invalid UTF-8 bytes is replaced by its own U+FFFD, encoded as EF BF BD.
  EXPECT_EQ(SysVars::SeatOpacity->sValue(), "\xEF\xBF\xBD\xEF\xBF\xBD");
  Rows rows = ReadTextPairs(path_, "SELECT Property, Value FROM Settings");
  EXPECT_EQ(rows.count("AdminPath"), 0u);  // served by "adminpath", not added again
  // Six rows existed and 261 were added. A lookup that minded letter case would have added a
  // second row for a key such as "adminpath" and gone over 267.
  EXPECT_EQ(rows.size(), 267u);
}

TEST_F(SystemDBFile, AChangeToASettingStoredUnderAnotherCaseSurvivesARestart) {
  MakeFile(path_, {{"Version", "7.00"}}, {{"sitename", "Old Hall"}, {"LOGDAYS", "3"}});
  ASSERT_EQ(LoadSystemSettings(), "");
  EXPECT_EQ(SysVars::SiteName->sValue(), "Old Hall");
  // The write has to reach the row spelled "sitename". Saved under the setting's own spelling, it
  // would miss that row, and a restart could bring "Old Hall" back.
  EXPECT_EQ(SysVars::SiteName->SetsValue("New Hall"), "");
  EXPECT_EQ(SysVars::LogDays->SetiValue(9), "");
  ASSERT_EQ(Restart(), "");
  EXPECT_EQ(SysVars::SiteName->sValue(), "New Hall");
  EXPECT_EQ(SysVars::LogDays->iValue(), 9);
  ASSERT_EQ(Restart(), "");
  EXPECT_EQ(SysVars::SiteName->sValue(), "New Hall");
  Rows rows = ReadTextPairs(path_, "SELECT Property, Value FROM Settings");
  EXPECT_EQ(rows.size(), 267u) << "the row keeps the spelling it was found under";
  EXPECT_EQ(rows.at("sitename"), "New Hall");
}

TEST_F(SystemDBFile, ForeignVersionsAndDamagedFilesStopTheLoadAndStayUntouched) {
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string message;  // returned text, or the raised one after "raises: "
  };
  std::string random(8192, '\0');
  uint32_t x = 12345;
  // The fixed seed gives the same bytes on every run, and unsigned overflow simply wraps. The top
  // byte is taken because the low bits of such a generator repeat after short cycles.
  for (char& c : random) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  const Case cases[] = {
      {"version 7.01", [&] { MakeFile(path_, {{"Version", "7.01"}}, {{"SiteName", "old"}}); },
       "Unexpected System.db version found: 7.01"},
      {"empty version", [&] { MakeFile(path_, {{"Version", ""}}, {}); }, "Unexpected System.db version found: "},
      {"no version row", [&] { MakeFile(path_, {{"Other", "7.00"}}, {}); }, "Unknown System.db format found"},
      {"no Meta table", [&] { MakeFile(path_, {}, {}, false); }, "raises: SQLite3 error: no such table: Meta"},
      {"random bytes", [&] { WriteFileBytes(path_, random); }, "raises: SQLite3 error: file is not a database"},
      {"truncated", [&] {
         // The long value spreads over several pages, so keeping 5000 bytes preserves the file
         // header but loses later pages. SQLite then accepts it as a database and fails on the
         // content.
         MakeFile(path_, {{"Version", "7.00"}}, {{"SiteName", std::string(20000, 'x')}});
         WriteFileBytes(path_, ReadFileBytes(path_).substr(0, 5000));
       }, "raises: SQLite3 error: database disk image is malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's file has to go first, or CREATE TABLE in MakeFile would fail. The result
    // is ignored because the first case has nothing to remove.
    std::remove(path_.c_str());
    c.make();
    const std::string before = ReadFileBytes(path_);
    std::string got;
    // A wrong or missing version comes back as text, while SQLite failures are thrown, so a caller
    // of LoadSystemSettings has to handle both.
    try {
      got = Restart();
    } catch (const ESQLite3Error& e) {
      got = std::string("raises: ") + e.what();
    }
    EXPECT_EQ(got, c.message);
    EXPECT_FALSE(SystemDB->DBReady());
    // Nothing was loaded: the list is empty and every setting holds its default.
    EXPECT_EQ(SysVarList->Count(), 0);
    EXPECT_EQ(SysVars::SiteName->sValue(), SysVars::SiteName->Default());
    CloseSystemSettings();
    // The file is compared only after closing, so anything written on close would count too. Even
    // a switch of journal mode would alter header bytes, so the refused load must not do that
    // either.
    EXPECT_EQ(ReadFileBytes(path_), before);
    EXPECT_EQ(SystemDB->Vacuum(), "System.db not open");
  }
}

TEST_F(SystemDBFile, EmptyFileIsMadeAfresh) {
  // SQLite takes a zero-length file as a valid empty database, so this loads like a first start
  // instead of failing like the damaged files above.
  WriteFileBytes(path_, "");
  ASSERT_EQ(LoadSystemSettings(), "");
  EXPECT_EQ(ReadTextPairs(path_, "SELECT Property, Value FROM Settings").size(), 267u);
}

TEST_F(SystemDBFile, FailedWriteIsReportedWithTheKeyAndKeptInMemory) {
  ASSERT_EQ(LoadSystemSettings(), "");
  CapturedLog log;
  TSQLite3Database other;
  other.Open(path_);
  // IMMEDIATE takes the write lock at once, without changing a row. The save below then ends in
  // code 5, SQLITE_BUSY, while plain reads stay possible.
  other.Execute("BEGIN IMMEDIATE");  // another writer holds the file
  const std::string error = SysVars::SiteName->SetsValue("new name");
  other.Execute("ROLLBACK");
  EXPECT_EQ(error, "System.db step error, code 5 (SiteName): database is locked");
  EXPECT_TRUE(log.HasError(error));
  EXPECT_EQ(SysVars::SiteName->sValue(), "new name");
  EXPECT_EQ(ReadTextPairs(path_, "SELECT Property, Value FROM Settings").at("SiteName"), "");
  // Memory already holds this very text, yet the write must still go to the file. Skipping writes
  // of an equal value would make the failed save impossible to repeat.
  EXPECT_EQ(SysVars::SiteName->SetsValue("new name"), "");  // the next write goes through
  EXPECT_EQ(ReadTextPairs(path_, "SELECT Property, Value FROM Settings").at("SiteName"), "new name");
}

TEST_F(SystemDBFile, WritesWaitWhileTheConsoleHoldsTheFile) {
  ASSERT_EQ(LoadSystemSettings(), "");
  SystemDB->LockDatabase(true);
  // While held, the file alone carries every change (the journal was folded back).
  struct stat st {};
  // Either no journal file or an empty one will do, since a checkpoint can truncate the file
  // without deleting it.
  EXPECT_TRUE(stat((path_ + "-wal").c_str(), &st) != 0 || st.st_size == 0);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    SysVars::SiteName->SetsValue("after hold");
    done = true;
  });
  // A writer thread that starts late would also leave done false, so this pause can miss a fault
  // but can't cause a false failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done.load());
  EXPECT_EQ(ReadTextPairs(path_, "SELECT Property, Value FROM Settings").at("SiteName"), "");
  // The hold must not belong to the thread that took it; a plain std::mutex would not do, as only
  // its owner may unlock it. The writer can be joined only after this release.
  std::thread releaser([] { SystemDB->LockDatabase(false); });  // released from another thread
  releaser.join();
  writer.join();
  EXPECT_EQ(ReadTextPairs(path_, "SELECT Property, Value FROM Settings").at("SiteName"), "after hold");
  EXPECT_EQ(SystemDB->Vacuum(), "");
}

// Another program (the API's password command) writes the file while the settings are loaded: the
// values it wrote are taken at the next look, the server's own writes are no outside change, and a
// file that held only such rows when it was loaded counts as nobody's choice.
TEST_F(SystemDBFile, ChangesWrittenByAnotherProgramAreTakenAtTheNextLook) {
  MakeFile(path_, {{"Version", "7.00"}}, {{"APIHash", "A-1"}, {"enableapi", "Yes"}});
  ASSERT_EQ(LoadSystemSettings(), "");
  // This looks at the rows found before the load added the missing ones, and "enableapi" counts as
  // EnableAPI. Naming APIHash alone gives false because the file held another row as well.
  EXPECT_TRUE(SystemDB->LoadedOnly({"EnableAPI", "APIHash"}));
  EXPECT_FALSE(SystemDB->LoadedOnly({"APIHash"}));
  // The load has just added the missing rows itself, so this look comes first and the checks below
  // start from a settled state.
  TakeStoredChanges({SysVars::EnableAPI, SysVars::APIHash});  // the first look
  EXPECT_FALSE(SystemDB->ChangedElsewhere()) << "nothing changed since";
  EXPECT_EQ(SysVars::SiteName->SetsValue("own write"), "");
  EXPECT_FALSE(SystemDB->ChangedElsewhere()) << "the server's own write";

  TSystemDB other;  // a second connection, as another program has
  ASSERT_EQ(other.LoadSettings(), "");
  other.PauseUpdates();
  ASSERT_EQ(other.SaveSetting("APIHash", "B-2"), "");
  ASSERT_EQ(other.SaveSetting("EnableAPI", "No"), "");
  other.ResumeUpdates();
  // Saving through the other connection changes only the file; the loaded setting keeps "A-1"
  // until TakeStoredChanges runs.
  EXPECT_EQ(SysVars::APIHash->sValue(), "A-1");
  TakeStoredChanges({SysVars::EnableAPI, SysVars::APIHash});
  EXPECT_EQ(SysVars::APIHash->sValue(), "B-2");
  EXPECT_FALSE(SysVars::EnableAPI->bValue());
  EXPECT_EQ(SysVars::SiteName->sValue(), "own write") << "only the settings named are taken";
  EXPECT_EQ(SystemDB->StoredValue("apihash"), "B-2");
  // A key without a row gives nullopt, which keeps it apart from a row holding empty text.
  EXPECT_EQ(SystemDB->StoredValue("NoSuchKey"), std::nullopt);
  other.Close();

  ASSERT_EQ(Restart(), "");
  EXPECT_FALSE(SystemDB->LoadedOnly({"EnableAPI", "APIHash"})) << "every setting has its row by now";
}

TEST_F(SystemDBFile, SecondLoadIsANoOp) {
  ASSERT_EQ(SystemDB->LoadSettings(), "");
  ASSERT_EQ(SystemDB->LoadSettings(), "");
  // With no row for the key, ReadSetting returns the fallback passed in, which also shows that the
  // database still answers after the repeated load.
  EXPECT_EQ(SystemDB->ReadSetting("Anything", "x"), "x");
}

}  // namespace
