// AdminData.db: the console settings of each administrator, in a temporary data folder.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "AccountsTestSupport.h"
#include "accounts/TAdminData.h"
#include "base/TSQLite3Database.h"
#include "base/TSQLite3Statement.h"
#include "settings/TGlobalVar.h"
#include "support/CapturedLog.h"
#include "support/TempDir.h"

namespace {

// Drives the shared AdminData object against a database file in a temporary folder: creating and
// reopening it, refusing foreign files, failing writes and holding the file. The helpers open the
// same file over connections of their own, so a test can prepare or damage it and see what is
// really stored. A second fixture at the end connects AdminData to account deletion through a hook
// and checks that a failure there does not stop the deletion.
class AdminDataTest : public ::testing::Test {
 protected:
  void SetUp() override { GlobalVar->SetDataFolder(dir_.path() + "/"); }
  // AdminData outlives the test, so it is closed here, before the fixture's folder object is
  // destroyed. The next test can then open its own file.
  void TearDown() override { AdminData->Close(); }
  std::string DbPath() const { return dir_.path() + "/AdminData.db"; }
  void Sql(const std::string& sql) {
    TSQLite3Database db;
    db.Open(DbPath());
    db.Execute(sql);
  }
  std::string One(const std::string& sql) {
    TSQLite3Database db;
    db.OpenUnchanged(DbPath());
    auto st = db.Prepare(sql);
    return st->Step() == 100 ? st->ColumnText(0) : "<none>";
  }
  // A file of the given version (nullptr: a Meta table without the row) with one stored row.
  void MakeFile(const char* version) {
    Sql("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
    Sql("CREATE TABLE Settings (Admin TEXT PRIMARY KEY, Value TEXT)");
    Sql("INSERT INTO Settings VALUES ('admin', '{\"AcctFields\":[\"Player\"]}')");
    // Without a version the row is left out while the Meta table stays, which is a different error
    // from a wrong version.
    if (version) Sql(std::string("INSERT INTO Meta VALUES ('Version', '") + version + "')");
  }

  TempDir dir_;
  CapturedLog log_;
};

// Follows one file from its creation through saving, replacing, the size limit and deletion to a
// reopening.
TEST_F(AdminDataTest, TheFirstStartCreatesTheFileAndValuesRoundTrip) {
  ASSERT_TRUE(AdminData->OpenDB());
  EXPECT_TRUE(AdminData->DBReady());
  EXPECT_EQ(One("SELECT Value FROM Meta WHERE Name = 'Version'"), "7.00");
  EXPECT_EQ(One("SELECT COUNT(*) FROM Settings"), "0");
  EXPECT_TRUE(AdminData->OpenDB()) << "a second open changes nothing";

  // An unknown name answers with an empty JSON object, the same text as settings saved as "{}", so
  // a caller cannot tell the two apart.
  EXPECT_EQ(AdminData->GetSettings("nobody"), "{}");
  const std::string first = "{\"AcctFields\":[\"Player\",\"Balance\"],\"RingFields\":[]}";
  const std::string second = "{\"AcctFields\":[\"Player\"],\"TrnyFields\":[\"GameID\",\"Ünïcödé\"]}";
  EXPECT_TRUE(AdminData->SaveSettings("admin", first));
  // The second save replaces the first; the count of 1 below shows that no second row was added.
  EXPECT_TRUE(AdminData->SaveSettings("admin", second));
  EXPECT_TRUE(AdminData->SaveSettings("Admin", "{}"));
  EXPECT_EQ(AdminData->GetSettings("admin"), second);
  EXPECT_EQ(AdminData->GetSettings("Admin"), "{}") << "names compare exactly";
  EXPECT_EQ(One("SELECT COUNT(*) FROM Settings WHERE Admin = 'admin'"), "1");

  // A value is capped: exactly the limit is stored, one byte more is refused and changes nothing.
  const std::string largest(TAdminData::kMaxValueBytes, 'x');
  EXPECT_TRUE(AdminData->SaveSettings("big", largest));
  EXPECT_FALSE(AdminData->SaveSettings("big", largest + "y"));
  // The refused value was one byte longer, so the old size proves that the earlier value is still
  // there.
  EXPECT_EQ(AdminData->GetSettings("big").size(), TAdminData::kMaxValueBytes);

  EXPECT_TRUE(AdminData->DeleteSettings("admin"));
  EXPECT_TRUE(AdminData->DeleteSettings("admin")) << "nothing to delete is no failure";
  EXPECT_EQ(AdminData->GetSettings("admin"), "{}");
  EXPECT_EQ(AdminData->Vacuum(), "");

  // After a restart the values are there.
  AdminData->Close();
  ASSERT_TRUE(AdminData->OpenDB());
  EXPECT_EQ(AdminData->GetSettings("Admin"), "{}");
  EXPECT_EQ(AdminData->GetSettings("big").size(), TAdminData::kMaxValueBytes);
  // This includes the refused save above: a value over the limit returns false without an error in
  // the log.
  EXPECT_TRUE(log_.Errors().empty());
}

// A file whose version is wrong or missing must not be opened or changed. Calls then behave as if
// there were no settings: reads answer "{}", and writes return false.
TEST_F(AdminDataTest, AFileOfAnotherVersionIsLeftAloneAndAnswersEmpty) {
  struct Case {
    const char* version;
    const char* error;
  };
  const Case cases[] = {
      {"6.00", "Unexpected AdminData.db version found: 6.00"},
      {nullptr, "Unknown AdminData.db format found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // The object is shared by both rounds, so it is closed before the file under it is replaced.
    AdminData->Close();
    std::remove(DbPath().c_str());
    MakeFile(c.version);
    // A log for this round alone, so the error of the first case cannot satisfy the check of the
    // second.
    CapturedLog log;
    EXPECT_FALSE(AdminData->OpenDB());
    EXPECT_FALSE(AdminData->DBReady());
    EXPECT_TRUE(log.HasError(c.error));
    EXPECT_EQ(AdminData->GetSettings("admin"), "{}");
    EXPECT_FALSE(AdminData->SaveSettings("admin", "{}"));
    EXPECT_FALSE(AdminData->DeleteSettings("admin"));
    EXPECT_EQ(AdminData->Vacuum(), "AdminData.db not open");
    // Read past AdminData: the row is still in the file, although GetSettings answered "{}".
    EXPECT_EQ(One("SELECT Value FROM Settings WHERE Admin = 'admin'"), "{\"AcctFields\":[\"Player\"]}");
  }
}

TEST_F(AdminDataTest, AFailingWriteReturnsFalseAndLogsAndNeverRaises) {
  ASSERT_TRUE(AdminData->OpenDB());
  ASSERT_TRUE(AdminData->SaveSettings("admin", "{}"));
  // The triggers make SQLite itself refuse the statements while the database stays open and
  // readable. They are added after the first save, which has to succeed.
  Sql("CREATE TRIGGER NoDelete BEFORE DELETE ON Settings BEGIN SELECT RAISE(ABORT, 'refused'); END");
  Sql("CREATE TRIGGER NoInsert BEFORE INSERT ON Settings BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // Starts as true, so the false checked below can only come from the call.
  bool deleted = true;
  EXPECT_NO_THROW(deleted = AdminData->DeleteSettings("admin"));
  EXPECT_FALSE(deleted);
  EXPECT_TRUE(log_.HasError("AdminData.DeleteSettings error: ")) << ::testing::PrintToString(log_.Errors());
  EXPECT_FALSE(AdminData->SaveSettings("other", "{}"));
  EXPECT_TRUE(log_.HasError("AdminData.SaveSettings error: "));
  EXPECT_EQ(AdminData->GetSettings("admin"), "{}");
  EXPECT_EQ(One("SELECT COUNT(*) FROM Settings"), "1");
}

// While the file is held, a write from another thread waits; it is carried out after the release
// and is not lost.
TEST_F(AdminDataTest, AHeldFileTakesNoWriteUntilReleased) {
  ASSERT_TRUE(AdminData->OpenDB());
  AdminData->LockDatabase(true);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    AdminData->SaveSettings("admin", "{\"x\":1}");
    done = true;
  });
  // Reads go on while the file is held.
  EXPECT_EQ(AdminData->GetSettings("admin"), "{}");
  EXPECT_FALSE(done.load());
  // The release has to come before the join: the writer is waiting for it, and joining first would
  // wait forever.
  AdminData->LockDatabase(false);
  writer.join();
  EXPECT_EQ(AdminData->GetSettings("admin"), "{\"x\":1}");
}

// An account's deletion drops its console settings; when that fails, the deletion still runs to
// its end: balances handed back, the row deleted, the event written.
class AccountDeletionTest : public AccountsStore {
 protected:
  void SetUp() override {
    AccountsStore::SetUp();
    ASSERT_TRUE(AdminData->OpenDB());
    // The account class reaches the console settings through this hook. It is static and so
    // applies to all accounts, which is why TearDown has to clear it.
    TAccountData::SetDeleteHooks({.DeleteAdminSettings = [](const std::string& p) { return AdminData->DeleteSettings(p); }});
  }
  void TearDown() override {
    // Cleared before AdminData is closed, so a deletion during the rest of the teardown does not
    // call into a closed database.
    TAccountData::SetDeleteHooks({});
    AdminData->Close();
    AccountsStore::TearDown();
  }
};

TEST_F(AccountDeletionTest, SettingsGoWithTheAccountAndAFailureNeverStopsTheDeletion) {
  // The round without failure has to come first. The trigger stays in the file, and both rounds
  // share one log, so in the other order the checks for absent errors would find those of the
  // failing round.
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing);
    const std::string name = failing ? "Bob" : "Ann";
    TAccountData* account = AddAccount(name);
    ASSERT_NE(account, nullptr);
    // Gives the deletion something to hand back: the 7 has to appear in bal and in the event text.
    account->IncBalance(TMoney::FromUnits(7), "T");
    ASSERT_TRUE(AdminData->SaveSettings(name, "{\"AcctFields\":[]}"));
    WaitWritten();
    if (failing) {
      TSQLite3Database db;
      db.Open(Folder() + "AdminData.db");
      db.Execute("CREATE TRIGGER NoDelete BEFORE DELETE ON Settings BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    TMoney bal, bal2;
    EXPECT_NO_THROW(account->DeleteRecord(bal, bal2));
    EXPECT_EQ(bal, TMoney::FromUnits(7));
    EXPECT_TRUE(account->Deleted());
    const std::vector<std::string> events = log_.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "Account|Account deleted for " + name + " with balance 7 balance2 0");
    EXPECT_EQ(AdminData->GetSettings(name), failing ? "{\"AcctFields\":[]}" : "{}");
    // Two messages are expected for one failure: the deletion names the player, and AdminData
    // reports the database error.
    EXPECT_EQ(log_.HasError("AdminData.DeleteSettings failed for player: " + name), failing);
    EXPECT_EQ(log_.HasError("AdminData.DeleteSettings error: "), failing);
    WaitWritten();
    // The account's row is gone in both rounds, even where its console settings could not be
    // removed.
    EXPECT_EQ(StoredPairs(DbPath(), "SELECT Player, Balance FROM Players").count(name), 0u);
  }
}

}  // namespace
