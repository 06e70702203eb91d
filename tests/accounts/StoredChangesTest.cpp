// The console and the API answer once what their thread queued is stored: the wait ends when the
// changes of that thread are in the files (Accounts.db and PlayerData.db), holds while the writer
// cannot write them, does not wait for anything when the thread queued nothing, and says false for
// a change that no store took.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "AccountsTestSupport.h"
#include "accounts/StoredChanges.h"
#include "accounts/TPlayerData.h"

namespace {

class StoredChanges : public AccountsStore {
 protected:
  void SetUp() override {
    AccountsStore::SetUp();
    ASSERT_TRUE(PlayerData->OpenDB());
  }
  void TearDown() override {
    PlayerData->Reset();
    AccountsStore::TearDown();
  }
  std::string StoredBalance(const std::string& player) {
    const auto rows = ReadRows(DbPath(), "SELECT Balance FROM Players WHERE Player='" + player + "'");
    return rows.empty() ? "(none)" : rows[0][0];
  }
  std::string StoredNote() {
    const auto rows = ReadRows(Folder() + "PlayerData.db", "SELECT Color FROM Notes WHERE Author='Ann'");
    return rows.empty() ? "(none)" : rows[0][0];
  }
};

TEST_F(StoredChanges, TheWaitEndsWithTheThreadsChangesInTheFilesAndHoldsWhileTheyCannotBeWritten) {
  TAccountData* ann = AddAccount("Ann");
  ASSERT_TRUE(WaitThreadChangesStored());
  ASSERT_EQ(StoredBalance("Ann"), "0");

  // Both files held by the console's copy: the thread's changes wait, and its answer with them.
  AccountsManager->LockDatabase(true);
  PlayerData->LockDatabase(true);
  std::atomic<bool> answered{false}, stored{false};
  std::thread command([&] {
    ann->IncBalanceFor(true, TMoney::FromUnits(7), "console");
    PlayerData->SaveNote("Ann", "Bob", "4", "Yes", "calls", true);
    stored = WaitThreadChangesStored();
    answered = true;
  });
  // Another thread that queued nothing is not held by them.
  std::thread reader([] { EXPECT_TRUE(WaitThreadChangesStored()); });
  reader.join();
  EXPECT_FALSE(answered.load());
  AccountsManager->LockDatabase(false);
  PlayerData->LockDatabase(false);
  command.join();
  EXPECT_TRUE(stored.load());
  // What the answer says is in the files the moment it is given.
  EXPECT_EQ(StoredBalance("Ann"), "7");
  EXPECT_EQ(StoredNote(), "4");
  EXPECT_TRUE(log_.Errors().empty());
}

TEST_F(StoredChanges, AChangeNoStoreTookIsToldOnceAndTheNextCommandStartsClean) {
  TAccountData* ann = AddAccount("Ann");
  ASSERT_TRUE(WaitThreadChangesStored());
  PlayerData->Reset();  // the player data's store not open: a note is kept nowhere
  PlayerData->SaveNote("Ann", "Bob", "4", "Yes", "calls", true);
  ann->IncBalanceFor(true, TMoney::FromUnits(3), "console");
  EXPECT_FALSE(WaitThreadChangesStored());
  EXPECT_EQ(StoredBalance("Ann"), "3") << "the balance was stored all the same";
  EXPECT_TRUE(WaitThreadChangesStored());
}

}  // namespace
