#pragma once
// The sessions fixture with real stores under it: Accounts.db and PlayerData.db loaded in a
// temporary data folder (their writers running), the log captured, and helpers for client packets,
// the answers queued on a session, funded accounts and the money totals.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/AccountTransactions.h"
#include "accounts/MoneyMoves.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "accounts/TPlayerData.h"
#include "base/Json.h"
#include "base/TGUIUpdate.h"
#include "sessions/AccountHandlers.h"
#include "settings/TGlobalVar.h"
#include "support/CapturedLog.h"
#include "support/StoredTotals.h"
#include "support/TempDir.h"
#include "sessions/SessionsFixture.h"

class AccountFixture : public SessionsFixture {
 protected:
  void SetUp() override {
    SessionsFixture::SetUp();
    GlobalVar->SetDataFolder(dir_.path() + "/");
    ClearWaitingTransactions();
    ASSERT_TRUE(AccountsManager->LoadAccounts()) << AccountsManager->LoadFailure();
    ASSERT_TRUE(PlayerData->OpenDB());
    ResetCodeMailTimes();
    DrainNotices();
  }
  void TearDown() override {
    PlayerData->Reset();
    UnloadAccounts();
    ClearWaitingTransactions();
    ResetCodeMailTimes();
    DrainNotices();
    SessionsFixture::TearDown();
  }

  // A client packet: its lines as the transport parses them (values unescaped).
  static TPacket In(const std::string& response, const std::vector<std::pair<std::string, std::string>>& fields) {
    TPacket p;
    p.push_back("Response=" + response);
    for (const auto& [name, value] : fields) p.push_back(name + "=" + value);
    return p;
  }
  // Every packet queued on the session, parsed, the queue emptied.
  static std::vector<TPacket> Answers(TPlayerSession* s) {
    std::vector<TPacket> out;
    for (const std::string& json : Drain(s)) out.push_back(ParseJsonObject(json));
    return out;
  }
  // The "Text" of the only packet queued (empty, and a failure, when not exactly one).
  static std::string OnlyText(TPlayerSession* s) {
    std::vector<TPacket> a = Answers(s);
    EXPECT_EQ(a.size(), 1u);
    return a.size() == 1 ? a[0].Value("Text") : std::string();
  }
  // An account in the list with a balance taken from the house's Master account.
  TAccountData* Funded(const std::string& player, int64_t units, int64_t units2 = 0) {
    auto* a = new TAccountData(player);
    EXPECT_TRUE(AccountList->AddKeyObject(player, a));
    a->SetEmail(player + "@example.test");
    if (units) {
      EXPECT_TRUE(MoveHouseToPlayer(THouseAccount::Master, *a, true, TMoney::FromUnits(units), "Test"));
    }
    if (units2) {
      EXPECT_TRUE(MoveHouseToPlayer(THouseAccount::Master, *a, false, TMoney::FromUnits(units2), "Test"));
    }
    a->SaveAccount();
    return a;
  }
  // The sum of every balance of one currency in memory, players and house.
  static TMoney MemoryTotal(bool primary) {
    TMoney m, r, k, t, f, p;
    if (primary)
      HouseAccounts->GetAll(m, r, k, t, f, p);
    else
      HouseAccounts->GetAll2(m, r, k, t, f, p);
    return m + r + k + t + f + p;
  }
  TMoney StoredTotal(bool primary) {
    EXPECT_TRUE(AccountsManager->WaitWritten(30000));
    return ReadStoredTotals(dir_.Path("Accounts.db"), primary).Total();
  }
  static std::vector<std::string> DrainNotices() {
    std::vector<std::string> out;
    std::string command, key;
    while (AccountUpdates->QueueNext(command, key)) out.push_back(command + "=" + key);
    return out;
  }

  TempDir dir_;
  CapturedLog log_;
};
