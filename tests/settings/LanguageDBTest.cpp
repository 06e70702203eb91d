// Language.db through the real store on real SQLite files in a temporary data folder.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/ESQLite3Error.h"
#include "base/TSQLite3Database.h"
#include "base/TSQLite3Statement.h"
#include "settings/LangVarList.h"
#include "settings/LangVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TLanguageDB.h"
#include "support/TempDir.h"

namespace {

class LanguageDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GlobalVar->SetDataFolder(dir_.path() + "/");
    path_ = dir_.Path("Language.db");
  }
  void TearDown() override { FreeLanguageTexts(); }

  // A fresh start of the texts, as the service does it.
  std::string Restart() {
    FreeLanguageTexts();
    return LoadLanguageTexts();
  }

  // Another connection to the file, as an operator's tool would have.
  void Sql(const std::string& sql) {
    TSQLite3Database db;
    db.OpenUnchanged(path_);
    db.Execute(sql);
  }
  // Property -> the five columns joined by "|", from another connection.
  std::vector<std::string> Row(const std::string& key) {
    TSQLite3Database db;
    db.OpenUnchanged(path_);
    auto st = db.Prepare("SELECT Lang1, Lang2, Lang3, Lang4, Lang5 FROM Language WHERE Property = ?");
    st->BindText(1, key);
    if (st->Step() != SQLITE_ROW) return {};
    std::vector<std::string> r;
    for (int i = 0; i < 5; ++i) r.push_back(st->ColumnText(i));
    return r;
  }
  int Count(const std::string& sql) {
    TSQLite3Database db;
    db.OpenUnchanged(path_);
    auto st = db.Prepare(sql);
    return st->Step() == SQLITE_ROW ? st->ColumnInt(0) : -1;
  }
  // A file of the given version holding one translated row for AccountBanned.
  void MakeFile(const char* version) {
    TSQLite3Database db;
    db.Open(path_);
    db.Execute("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
    if (version) {
      auto st = db.Prepare("INSERT INTO Meta VALUES ('version', ?)");
      st->BindText(1, version);
      st->Step();
    }
    db.Execute("CREATE TABLE Language (Property TEXT PRIMARY KEY, Lang1 TEXT, Lang2 TEXT, Lang3 TEXT, Lang4 TEXT, Lang5 TEXT)");
    db.Execute("INSERT INTO Language VALUES ('AccountBanned', 'Gesperrt', '', '', '', '')");
  }
  static const std::vector<std::string> kEmptyRow;

  TempDir dir_;
  std::string path_;
};

const std::vector<std::string> LanguageDBTest::kEmptyRow = {"", "", "", "", ""};

TEST_F(LanguageDBTest, FirstStartCreatesTheFileWithARowPerText) {
  ASSERT_FALSE(PathExists(path_));
  ASSERT_EQ(LoadLanguageTexts(), "");
  EXPECT_TRUE(LanguageDB->DBReady());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Meta WHERE Name = 'Version' AND Value = '7.00'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Meta"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Language"), 1036);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Language WHERE Property = ''"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Language WHERE Lang1 || Lang2 || Lang3 || Lang4 || Lang5 <> ''"), 0);
  EXPECT_EQ(Row("HHDealt"), kEmptyRow);
  EXPECT_EQ(LanguageDB->Vacuum(), "");
  // A second load once ready changes nothing.
  EXPECT_EQ(LanguageDB->LoadSettings(), "");
}

TEST_F(LanguageDBTest, CustomTextsSurviveARestart) {
  ASSERT_EQ(LoadLanguageTexts(), "");
  LangVars::AccountBanned->SetValue(2, "Du bist gesperrt");
  LangVars::AccountBanned->SetValue(4, "  %blank% ");
  LangVars::AccountBanned->SetValue(0, "changed in memory only");
  EXPECT_EQ(LanguageDB->SaveSettings(LangVars::AccountBanned), "");
  EXPECT_EQ(Row("AccountBanned"), (std::vector<std::string>{"", "Du bist gesperrt", "", "  %blank% ", ""}));

  ASSERT_EQ(Restart(), "");
  EXPECT_EQ(LangVars::AccountBanned->Value(2), "Du bist gesperrt");
  EXPECT_EQ(LangVars::AccountBanned->Value(4, true), "  %blank% ");
  EXPECT_EQ(LangVars::AccountBanned->Value(4), "");
  EXPECT_EQ(LangVars::AccountBanned->Value(1), "You have been banned from this site by the administrator");
  EXPECT_EQ(LangVars::AccountBanned->Value(0), "You have been banned from this site by the administrator");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Language"), 1036);
}

TEST_F(LanguageDBTest, AWrongVersionLeavesEveryTextAtItsDefaultAndTheFileAlone) {
  struct Case {
    const char* version;  // nullptr: no version row
    const char* expected;
  };
  const Case cases[] = {
      {"7.0", "Unexpected Language.db version found: 7.0"},
      {"7.00 ", "Unexpected Language.db version found: 7.00 "},
      {"", "Unknown Language.db format found"},
      {nullptr, "Unknown Language.db format found"},
  };
  for (const Case& c : cases) {
    FreeLanguageTexts();
    std::remove(path_.c_str());
    MakeFile(c.version);
    const std::string before = ReadFileBytes(path_);
    EXPECT_EQ(LoadLanguageTexts(), c.expected);
    EXPECT_FALSE(LanguageDB->DBReady());
    // The list is complete all the same, every text at its default.
    EXPECT_EQ(LangVarList.Count(), 1089);
    int sent = 0;
    for (TLangVar* v : LangVarList) {
      for (int i = 1; i <= 5; ++i) EXPECT_EQ(v->Value(i, true), "") << v->Key();
      if (v->Send()) ++sent;
    }
    EXPECT_EQ(sent, 531);
    EXPECT_EQ(LangVars::AccountBanned->Value(1), LangVars::AccountBanned->BuiltIn());
    // Nothing is ever written to it.
    LangVars::HHDealt->SetValue(1, "x");
    EXPECT_EQ(LanguageDB->SaveSettings(LangVars::HHDealt), "");
    TLangVar* list[] = {LangVars::HHDealt};
    EXPECT_EQ(LanguageDB->SaveSettingsList(list), "");
    EXPECT_EQ(LanguageDB->Vacuum(), "Langauge.db not open");
    EXPECT_EQ(ReadFileBytes(path_), before) << c.expected;
  }
}

TEST_F(LanguageDBTest, RowsAreMatchedWithoutCaseAndForeignRowsStay) {
  MakeFile("7.00");
  Sql("UPDATE Language SET Property = 'accountbanned'");
  Sql("INSERT INTO Language VALUES ('OldTextOfAnotherVersion', 'a', 'b', 'c', 'd', 'e')");
  // Garbage: no key, NULLs, numbers and bytes that are no UTF-8.
  Sql("INSERT INTO Language VALUES (NULL, 'lost', '', '', '', '')");
  Sql("INSERT INTO Language VALUES ('HHDealt', NULL, 42, X'FF41', NULL, 'Dealt')");
  ASSERT_EQ(LoadLanguageTexts(), "");
  EXPECT_EQ(LangVars::AccountBanned->Value(1), "Gesperrt");
  EXPECT_EQ(LangVars::HHDealt->Value(1, true), "");
  EXPECT_EQ(LangVars::HHDealt->Value(2, true), "42");
  EXPECT_EQ(LangVars::HHDealt->Value(3, true), "\xEF\xBF\xBD" "A");
  EXPECT_EQ(LangVars::HHDealt->Value(5, true), "Dealt");
  // The foreign row is untouched and the matched one gained no twin.
  EXPECT_EQ(Row("OldTextOfAnotherVersion"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Language WHERE Property LIKE 'accountbanned'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Language WHERE Property IS NULL"), 1);
  // 1036 texts, one of them under another spelling, plus the foreign and the keyless row.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Language"), 1038);
}

// A console edit of a text whose row is stored under another letter case survives the restart:
// the save updates that row (no twin), alone and in a list.
TEST_F(LanguageDBTest, ASaveUpdatesTheRowWhateverTheCaseOfItsKey) {
  MakeFile("7.00");
  Sql("UPDATE Language SET Property = 'accountbanned'");
  Sql("INSERT INTO Language VALUES ('hhdealt', 'alt', '', '', '', '')");
  ASSERT_EQ(LoadLanguageTexts(), "");
  ASSERT_EQ(LangVars::AccountBanned->Value(1), "Gesperrt");

  LangVars::AccountBanned->SetValue(1, "Ausgesperrt");
  EXPECT_EQ(LanguageDB->SaveSettings(LangVars::AccountBanned), "");
  LangVars::HHDealt->SetValue(1, "Gegeben");
  TLangVar* list[] = {LangVars::HHDealt};
  EXPECT_EQ(LanguageDB->SaveSettingsList(list), "");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Language WHERE Property LIKE 'accountbanned'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Language WHERE Property LIKE 'hhdealt'"), 1);

  ASSERT_EQ(Restart(), "");
  EXPECT_EQ(LangVars::AccountBanned->Value(1), "Ausgesperrt");
  EXPECT_EQ(LangVars::HHDealt->Value(1), "Gegeben");
}

// A file that already holds two rows of one text (an older save made the second) serves the one
// written exactly as the key, whichever comes first.
TEST_F(LanguageDBTest, OfTwoRowsOfOneTextTheExactKeyWins) {
  MakeFile("7.00");
  Sql("UPDATE Language SET Property = 'accountbanned', Lang1 = 'old'");
  Sql("INSERT INTO Language VALUES ('AccountBanned', 'edited', '', '', '', '')");
  ASSERT_EQ(LoadLanguageTexts(), "");
  EXPECT_EQ(LangVars::AccountBanned->Value(1), "edited");
  // A save brings both rows to the same text, so neither can bring the old one back.
  LangVars::AccountBanned->SetValue(1, "newest");
  EXPECT_EQ(LanguageDB->SaveSettings(LangVars::AccountBanned), "");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Language WHERE Property LIKE 'accountbanned' AND Lang1 = 'newest'"), 2);
}

TEST_F(LanguageDBTest, AListSaveIsOneTransaction) {
  ASSERT_EQ(LoadLanguageTexts(), "");
  // The file refuses one row, as a full disk or a foreign trigger would.
  // Existing rows are updated, new ones inserted: the file refuses both for this key.
  Sql("CREATE TRIGGER Refuse BEFORE INSERT ON Language WHEN NEW.Property = 'HHBets' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  Sql("CREATE TRIGGER RefuseUpdate BEFORE UPDATE ON Language WHEN NEW.Property = 'HHBets' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  LangVars::HHFolds->SetValue(1, "%1% passt");
  LangVars::HHCalls->SetValue(1, "%1% geht mit %2%");
  LangVars::HHBets->SetValue(1, "%1% setzt %2%");
  TLangVar* list[] = {LangVars::HHFolds, LangVars::HHCalls, LangVars::HHBets};
  EXPECT_EQ(LanguageDB->SaveSettingsList(list), "Language.db write error, code 19");
  EXPECT_EQ(Row("HHFolds"), kEmptyRow);
  EXPECT_EQ(Row("HHCalls"), kEmptyRow);
  EXPECT_EQ(LanguageDB->SaveSettings(LangVars::HHBets), "Language.db step error, code 19");

  // Without the refusal the same list goes in whole, and the store still takes transactions.
  Sql("DROP TRIGGER Refuse");
  Sql("DROP TRIGGER RefuseUpdate");
  EXPECT_EQ(LanguageDB->SaveSettingsList(list), "");
  EXPECT_EQ(Row("HHBets")[0], "%1% setzt %2%");
  EXPECT_EQ(Row("HHFolds")[0], "%1% passt");
  EXPECT_EQ(LanguageDB->SaveSettingsList({}), "");
}

TEST_F(LanguageDBTest, AListSaveTheFileRolledBackLeavesTheStoreUsable) {
  // Some failures (a full disk, an I/O error, a trigger's RAISE(ROLLBACK)) end the transaction inside
  // SQLite itself; the store must notice and take the next list as a new transaction.
  ASSERT_EQ(LoadLanguageTexts(), "");
  // Existing rows are updated, new ones inserted: the file refuses both for this key.
  Sql("CREATE TRIGGER Refuse BEFORE INSERT ON Language WHEN NEW.Property = 'HHBets' "
      "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END");
  Sql("CREATE TRIGGER RefuseUpdate BEFORE UPDATE ON Language WHEN NEW.Property = 'HHBets' "
      "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END");
  LangVars::HHFolds->SetValue(1, "%1% passt");
  LangVars::HHBets->SetValue(1, "%1% setzt %2%");
  TLangVar* list[] = {LangVars::HHFolds, LangVars::HHBets};
  EXPECT_EQ(LanguageDB->SaveSettingsList(list), "Language.db write error, code 19");
  EXPECT_EQ(Row("HHFolds"), kEmptyRow);

  Sql("DROP TRIGGER Refuse");
  Sql("DROP TRIGGER RefuseUpdate");
  EXPECT_EQ(LanguageDB->SaveSettingsList(list), "");
  EXPECT_EQ(Row("HHFolds")[0], "%1% passt");
  EXPECT_EQ(Row("HHBets")[0], "%1% setzt %2%");
  EXPECT_EQ(LanguageDB->Vacuum(), "");
}

TEST_F(LanguageDBTest, HeaderEntriesNeverGetARow) {
  ASSERT_EQ(LoadLanguageTexts(), "");
  TLangVar* header = &LangVarList.Item(0);
  ASSERT_TRUE(header->IsHeader());
  LangVars::ChopChop->SetValue(3, "Teilen");
  TLangVar* list[] = {header, LangVars::ChopChop};
  EXPECT_EQ(LanguageDB->SaveSettingsList(list), "");
  EXPECT_EQ(LanguageDB->SaveSettings(header), "");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Language WHERE Property = ''"), 0);
  EXPECT_EQ(Row("ChopChop")[2], "Teilen");
}

TEST_F(LanguageDBTest, AHeldFileTakesNoWritesUntilReleased) {
  ASSERT_EQ(LoadLanguageTexts(), "");
  LanguageDB->LockDatabase(true);
  LanguageDB->LockDatabase(true);
  LangVars::DialogOK->SetValue(1, "Gut");
  std::atomic<bool> done{false};
  std::thread writer([&] {
    LanguageDB->SaveSettings(LangVars::DialogOK);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  LanguageDB->LockDatabase(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done.load());  // holds count
  LanguageDB->LockDatabase(false);
  writer.join();
  EXPECT_EQ(Row("DialogOK")[0], "Gut");
  LanguageDB->LockDatabase(false);  // an unpaired release does nothing
  EXPECT_EQ(LanguageDB->Vacuum(), "");
}

TEST_F(LanguageDBTest, AFileThatIsNoDatabaseEndsTheLoadBeforeAnyTextChanges) {
  WriteFileBytes(path_, "this is not a database, just some bytes of text that fill a page");
  LangVars::HHDealt->SetValue(2, "kept");
  EXPECT_THROW(LoadLanguageTexts(), ESQLite3Error);
  EXPECT_EQ(LangVars::HHDealt->Value(2, true), "kept");
  EXPECT_EQ(LangVarList.Count(), 0);
  EXPECT_FALSE(LanguageDB->DBReady());
}

TEST_F(LanguageDBTest, AnEmptyFileIsMadeAnew) {
  WriteFileBytes(path_, "");
  ASSERT_EQ(LoadLanguageTexts(), "");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Language"), 1036);
}

}  // namespace
