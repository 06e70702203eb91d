// A process that moves money between many accounts and the house from several threads is killed
// at random moments, again and again. After every kill the file is sound and the stored balances of
// the players and the house add up to exactly what they did at the start.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "AccountsTestSupport.h"
#include "MoneyMover.h"
#include "base/LogSink.h"
#include "support/ChildMode.h"

namespace {

#ifdef CARDHALL_EXHAUSTIVE
constexpr int kKills = 200;
#else
constexpr int kKills = 50;
#endif
constexpr int kAccounts = 100;
constexpr int kThreads = 4;

void NoEvents(const std::string&, const std::string&) {}
void NoErrors(const std::string&) {}

int KillChild(const std::vector<std::string>& args) {
  SetLogSink(&NoEvents, &NoErrors);
  GlobalVar->SetDataFolder(args.at(0));
  const uint32_t seed = static_cast<uint32_t>(std::stoul(args.at(1)));
  if (!AccountsManager->LoadAccounts()) return 3;
  const std::vector<std::string> players = AccountList->GetKeys();
  std::printf("ready\n");
  std::fflush(stdout);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([=] {
      MoneyMover mover(seed * 31 + t, players, "N" + std::to_string(seed) + "_" + std::to_string(t) + "_");
      for (;;) mover.Step();
    });
  // Tells the test once the first transaction of this run is in the file.
  while (AccountsManager->RecordsWritten() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::printf("written\n");
  std::fflush(stdout);
  for (;;) ::pause();  // until killed
}
ChildModeRegistration killChild("accounts-kill", &KillChild);

TEST(AccountsKill, StoredTotalsAreExactAfterEveryKill) {
  TempDir dir;
  const std::string folder = dir.path() + "/";
  const std::string db = folder + "Accounts.db";
  {
    CapturedLog log;
    GlobalVar->SetDataFolder(folder);
    ASSERT_TRUE(AccountsManager->LoadAccounts());
    HouseAccounts->SetMasterBalance(TMoney::FromUnits(1000000), "setup");
    HouseAccounts->SetMasterBalance2(TMoney::FromUnits(50000), "setup");
    for (int i = 0; i < kAccounts; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "P%03d", i);
      TAccountData* a = AddAccount(name);
      a->SetBalance(TMoney::FromUnits(1000), "setup");
      a->SetBalance2(TMoney::FromUnits(500), "setup");
    }
    ASSERT_TRUE(AccountsManager->WaitWritten(60000));
    UnloadAccounts();
  }
  const StoredTotals start = ReadStoredTotals(db, true), start2 = ReadStoredTotals(db, false);
  ASSERT_EQ(start.Total(), TMoney::FromUnits(1100000));
  ASSERT_EQ(start2.Total(), TMoney::FromUnits(100000));

  std::mt19937 rng(20260314);
  int64_t lastHand = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    ChildProcess child = StartChildMode("accounts-kill", {folder, std::to_string(1000 + kill)});
    std::string line;
    switch (kill % 5) {
      case 4:
        // During the start and the load.
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 40));
        break;
      case 3:
        // Moves running, the first pass maybe half-way.
        ASSERT_TRUE(ReadChildLine(child, line, 120000));
        ASSERT_EQ(line, "ready");
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 100));
        break;
      default:
        // While the writer commits pass after pass.
        ASSERT_TRUE(ReadChildLine(child, line, 120000));
        ASSERT_EQ(line, "ready");
        ASSERT_TRUE(ReadChildLine(child, line, 120000));
        ASSERT_EQ(line, "written");
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 300));
        break;
    }
    ::kill(child.Pid, SIGKILL);
    const int exit = WaitChild(child, 60000);
    ASSERT_TRUE(exit == 128 + SIGKILL || exit == 0) << exit;

    ASSERT_EQ(IntegrityCheck(db), "ok");
    const StoredTotals now = ReadStoredTotals(db, true), now2 = ReadStoredTotals(db, false);
    ASSERT_TRUE(now.AllParsed && now2.AllParsed);
    ASSERT_EQ(MoneyText(now.Total()), MoneyText(start.Total())) << StoredMoneyText(now.Total() - start.Total());
    ASSERT_EQ(now.Total(), start.Total());
    ASSERT_EQ(now2.Total(), start2.Total());
    ASSERT_FALSE(PathExists(folder + "Accounts.db-recovery"));
    const int64_t hand = std::stoll(StoredPairs(db, "SELECT Name, Value FROM House")["LastHandNumber"]);
    ASSERT_GE(hand, lastHand) << "hand numbers never go back";
    lastHand = hand;
  }

  // What a normal start loads adds up as well.
  CapturedLog log;
  GlobalVar->SetDataFolder(folder);
  ASSERT_TRUE(AccountsManager->LoadAccounts());
  TMoney players, players2;
  for (const std::string& key : AccountList->GetKeys()) {
    DXHold<TAccountData> a(AccountList->GetKeyObject(key));
    players += a->Balance();
    players2 += a->Balance2();
  }
  EXPECT_EQ(HouseAccounts->PlayerBalance(), players);
  TMoney m, r, k, t, f, p;
  HouseAccounts->GetAll(m, r, k, t, f, p);
  EXPECT_EQ(m + r + k + t + f + p, start.Total());
  HouseAccounts->GetAll2(m, r, k, t, f, p);
  EXPECT_EQ(m + r + k + t + f + p, start2.Total());
  EXPECT_EQ(p, players2);
  UnloadAccounts();
}

}  // namespace
