// A withdrawal of an account whose row is still queued, and unchanged but for the balances, writes
// only the balances into that row (AccountsRecord::BalancesOnly). Whatever the queue and the writer
// do meanwhile, the writer and the recovery file must see the rows, groups and order the whole row
// gave, and every value changed since the row was queued must be stored with it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AccountsTestSupport.h"
#include "accounts/AccountsBatch.h"
#include "accounts/RecoveryFile.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "support/DbFiles.h"
#include "support/Waits.h"

namespace {

using Kind = AccountsRecordKind;

std::vector<std::string> StoredRow(const std::string& db, const std::string& player) {
  std::string columns;
  for (int i = 0; i < kPlayersColumnCount; ++i) columns += std::string(i ? ", " : "") + kPlayersColumns[i];
  const auto rows = ReadRows(db, "SELECT " + columns + " FROM Players WHERE Player = '" + player + "'");
  return rows.size() == 1 ? rows[0] : std::vector<std::string>{};
}

// These look at the rows; the transactions that go with the balance changes are left out (their
// own tests are in TransactionsStoredTest).
class QueuedBalances : public AccountsStore {
 protected:
  void SetUp() override {
    AccountsStore::SetUp();
    SysVars::DBTransLog->SetbValue(false);
  }
  void TearDown() override {
    SysVars::DBTransLog->SetbValue(true);
    AccountsStore::TearDown();
  }
  // Ann with a balance, her row written.
  TAccountData* Ann() {
    TAccountData* ann = AddAccount("Ann");
    EXPECT_TRUE(ann && ann->IncBalanceFor(true, TMoney::FromUnits(1000), "start"));
    WaitWritten();
    return ann;
  }
  // The writer takes one record and then waits for the file: what is queued afterwards stays queued.
  void HoldWriter() {
    AccountsManager->LockDatabase(true);
    const uint64_t taken = AccountsManager->QueueMark();
    AccountsManager->QueueNow(AccountsRecord{Kind::HouseUpdate, {"CrashStakes:held", ""}});
    AccountsManager->WakeWriter();
    ASSERT_TRUE(WaitUntil([&] { return AccountsManager->QueueMark() > taken; }));
  }
};

TEST(QueuedBalancesColumns, TheBalancesArePlacedWhereThePlayersTableHasThem) {
  EXPECT_STREQ(kPlayersColumns[kPlayersBalanceColumn], "Balance");
  EXPECT_STREQ(kPlayersColumns[kPlayersBalance2Column], "Balance2");
}

TEST_F(QueuedBalances, ARebuyAfterAChangeNotYetSavedStoresThatChangeToo) {
  // Each change marks the account modified without queueing its row; the rebuy that follows must
  // queue the whole row, not only the balances of the row queued before the change.
  const std::vector<std::pair<const char*, std::function<void(TAccountData&)>>> changes = {
      {"text", [](TAccountData& a) { a.SetTitle("Captain"); }},
      {"value", [](TAccountData& a) { a.SetChipsAccept(false); }},
      {"amount", [](TAccountData& a) { a.SetERake2(TMoney::FromRaw(-123)); }},
      {"rake", [](TAccountData& a) { a.IncRake(TMoney::FromUnits(2), TMoney::FromUnits(3)); }},
      {"fees", [](TAccountData& a) { a.IncFees(TMoney::FromUnits(4)); }},
      {"logins", [](TAccountData& a) { a.IncLogins(); }},
      {"tokens", [](TAccountData& a) { a.SetPermissions("Chat, Deal"); }},
      {"permission", [](TAccountData& a) { a.AddPermission("Mute", "test"); }},
  };
  // An account of its own for each change: no later save of the account may store what the rebuys
  // left out.
  std::vector<TAccountData*> accounts;
  for (const auto& c : changes) {
    accounts.push_back(AddAccount(std::string("Ann-") + c.first));
    ASSERT_TRUE(accounts.back() && accounts.back()->IncBalanceFor(true, TMoney::FromUnits(1000), "start"));
  }
  WaitWritten();
  const TMoney ten = TMoney::FromUnits(10);
  HoldWriter();
  for (size_t i = 0; i < changes.size(); ++i) {
    TAccountData* a = accounts[i];
    a->SaveAccount();
    ASSERT_EQ(Rebuy(a, ten), ten);  // into the queued row
    changes[i].second(*a);
    ASSERT_EQ(Rebuy(a, ten), ten);
    ASSERT_EQ(Rebuy(a, ten), ten);  // into the row the last one queued
  }
  AccountsManager->LockDatabase(false);
  WaitWritten();
  for (size_t i = 0; i < changes.size(); ++i)
    EXPECT_EQ(StoredRow(DbPath(), accounts[i]->Player()), accounts[i]->RowValues()) << changes[i].first;
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Name, Value FROM House").at("RingAccount"),
            StoredMoneyText(TMoney::FromUnits(30) * static_cast<int64_t>(changes.size())));
  EXPECT_TRUE(log_.Errors().empty());
}

TEST_F(QueuedBalances, BalancesWrittenIntoAQueuedRowJoinTheGroupsAsTheWholeRowDid) {
  TAccountData* ann = Ann();
  // The writer's pass fails, and everything queued meanwhile goes to the recovery file.
  TSQLite3Database other;
  HoldWriterOnLockedFile(other);
  ann->SaveAccount();
  AccountsManager->QueueGroup({AccountsRecord{Kind::HouseUpdate, {"MasterAccount", "2"}}});
  ASSERT_EQ(Rebuy(ann, TMoney::FromUnits(10)), TMoney::FromUnits(10));
  const std::vector<std::string> row = ann->RowValues();
  // Ann's row took the rebuy's balance in its place: it and the Master row are in the rebuy's group.
  EXPECT_EQ(AccountsManager->QueueCount(), 4u);
  ASSERT_TRUE(AccountsManager->WaitWritten(60000));
  EXPECT_TRUE(AccountsManager->WriterFailed());
  other.Execute("ROLLBACK");
  other.Close();

  const RecoveryFile::Contents saved = RecoveryFile(Folder() + RecoveryFile::kFileName).Read();
  ASSERT_EQ(saved.Records.size(), 4u);
  EXPECT_EQ(saved.Groups, 2u);
  std::vector<std::string> keys;
  for (const AccountsRecord& r : saved.Records) keys.push_back(r.Values[0] + (r.EndsGroup ? " |" : ""));
  EXPECT_EQ(keys, (std::vector<std::string>{"TourneyAccount |", "Ann", "MasterAccount", "RingAccount |"}));
  EXPECT_EQ(saved.Records[1].Kind, Kind::PlayerUpdate);
  EXPECT_EQ(saved.Records[1].Values, row);
  EXPECT_EQ(saved.Records[1].Values[kPlayersBalanceColumn], "990");

  Restart();
  EXPECT_EQ(StoredRow(DbPath(), "Ann"), row);
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Name, Value FROM House").at("RingAccount"), "10");
}

TEST_F(QueuedBalances, PastOnePassTheRebuysRowIsQueuedAnewWithEveryOtherValue) {
  TAccountData* ann = Ann();
  HoldWriter();
  ann->SetNote("queued before the backlog");
  ann->SaveAccount();
  std::vector<AccountsRecord> group;
  for (size_t g = 1; g <= TAccountsManager::kMaxPassRecords; ++g) {
    group.push_back(AccountsRecord{Kind::HouseUpdate, {"CrashStakes:t" + std::to_string(g), "x"}});
    AccountsManager->QueueGroupFrom(group);
    group.clear();
  }
  const size_t queued = AccountsManager->QueueCount();
  ASSERT_EQ(Rebuy(ann, TMoney::FromUnits(10)), TMoney::FromUnits(10));
  ASSERT_EQ(Rebuy(ann, TMoney::FromUnits(10)), TMoney::FromUnits(10));
  // No update takes a queued place past one pass: each rebuy queues Ann's row and the Ring row.
  EXPECT_EQ(AccountsManager->QueueCount(), queued + 4);
  AccountsManager->LockDatabase(false);
  WaitWritten();
  EXPECT_EQ(StoredRow(DbPath(), "Ann"), ann->RowValues());
  EXPECT_EQ(StoredRow(DbPath(), "Ann")[kPlayersBalanceColumn], "980");
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Name, Value FROM House").at("RingAccount"), "20");
  EXPECT_TRUE(log_.Errors().empty());
}

TEST_F(QueuedBalances, RebuysAcrossTheWritersPassesBesideOtherChangesStoreEachAccountAsItIs) {
  // A table thread rebuys and wins; a session thread changes the same accounts with and without a
  // save; the writer takes the queue at any moment between. Each account's last change queues its
  // row (the session's last change is saved), so the file must end holding the accounts as they
  // are, and the money the rebuys moved.
  TAccountData* ann = Ann();
  TAccountData* bo = AddAccount("Bo");
  ASSERT_TRUE(bo && bo->IncBalanceFor(true, TMoney::FromUnits(1000), "start"));
  const TMoney unit = TMoney::FromUnits(1);
  std::atomic<bool> tableDone{false};
  std::thread table([&] {
    for (int i = 0; i < 3000; ++i) {
      TAccountData* a = i % 2 ? ann : bo;
      if (Rebuy(a, unit).IsZero() || i % 7 == 0) {
        AccountsBatch batch;
        a->IncBalanceFor(true, unit, "T1 win");
        HouseAccounts->IncBalance(THouseAccount::Ring, true, -unit, "T1 win");
      }
    }
    tableDone = true;
  });
  std::thread session([&] {
    for (int i = 0; i < 600; ++i) {
      TAccountData* a = i % 3 ? ann : bo;
      const std::string text = std::string(1 + i % 40, static_cast<char>('a' + i % 26));
      switch (i % 4) {
        case 0: a->SetLocation(text); break;
        case 1: a->IncLogins(); break;
        case 2: a->SetCustom3(text); a->SaveAccount(); break;
        default: a->IncRake(unit, unit); a->SaveAccount(); break;
      }
      if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ann->SaveAccount();
    bo->SaveAccount();
  });
  for (int i = 0; !tableDone; ++i) {
    if (i % 3 == 0) AccountsManager->WakeWriter();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  table.join();
  session.join();
  WaitWritten();
  EXPECT_EQ(StoredRow(DbPath(), "Ann"), ann->RowValues());
  EXPECT_EQ(StoredRow(DbPath(), "Bo"), bo->RowValues());
  const TMoney ring = HouseAccounts->Balance(THouseAccount::Ring, true);
  EXPECT_EQ(ring + ann->Balance() + bo->Balance(), TMoney::FromUnits(2000));
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Name, Value FROM House").at("RingAccount"), StoredMoneyText(ring));
  EXPECT_TRUE(log_.Errors().empty());
}

}  // namespace
