// A cash table whose store cannot take a hand's books (the writer stopped and its recovery file
// refused, as on a full disk): nothing of that hand's award is shown until it is stored, the
// viewers read why the table waits, and the table goes on by itself once the store takes it; the
// money and the stored state agree at the end, and the error log says both the failure and the
// recovery.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/StoredChanges.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "base/TSQLite3Database.h"
#include "support/CapturedLog.h"
#include "support/StoredTotals.h"
#include "tables/HandScript.h"

namespace {

// The index of the first watcher packet of the command (and, given, that text), or -1.
int FirstOf(const HandSeen& seen, const std::string& command, const std::string& text = "") {
  for (size_t i = 0; i < seen.Table.size(); ++i)
    if (PacketText(seen.Table[i], "Command") == command && (text.empty() || seen.Table[i].Value("Text") == text))
      return static_cast<int>(i);
  return -1;
}

std::string HandHistoryFiles(const std::string& folder) {
  std::string text;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name).rfind("HH", 0) == 0) text += ReadFileBytes(folder + e->d_name);
    ::closedir(d);
  }
  return text;
}

TEST(RingStoreWait, AHandTheStoreCannotTakeIsToldOnlyOnceStoredAndTheTableGoesOnByItself) {
  MoneyWorld world;
  CapturedLog log;
  ASSERT_TRUE(AccountsManager->LoadAccounts());
  std::vector<ScriptPlayer> players(2);
  players[0].Name = "Ann";
  players[1].Name = "Bob";
  for (const ScriptPlayer& p : players) {
    world.AddAccount(p.Name, 1000);
    DXHold<TAccountData> a(AccountList->GetKeyObject(p.Name));
    a->SaveAccount();
  }
  ASSERT_TRUE(AccountsManager->WaitWritten(30000));
  world.Start();
  const std::string db = world.Folder() + "Accounts.db", recovery = world.Folder() + "Accounts.db-recovery";
  TSQLite3Database other;
  std::thread room;
  bool blocked = false;  // table thread
  const std::vector<HandSeen> hands = PlayScriptedHands(
      world, "Full", players, {}, [](HandTable& t) { t.SetGameType("Limit Hold'em"); }, 2, [&](HandTable& s) {
        if (s.HandsCompleted.load() != 1 || blocked) return;
        blocked = true;
        // From the second hand on the store cannot take anything: another connection holds the
        // file's write lock (the writer's next commit fails and stops it), and the recovery file's
        // name is taken by a folder. Room comes back once the table says it waits.
        other.Open(db);
        other.Execute("BEGIN IMMEDIATE");
        ASSERT_EQ(::mkdir(recovery.c_str(), 0700), 0);
        room = std::thread([&] {
          const std::string waits = "Table|Full waits until its last hand is stored";
          for (;;) {
            const std::vector<std::string> events = log.Events();
            if (std::find(events.begin(), events.end(), waits) != events.end()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
          ::rmdir(recovery.c_str());
          other.Execute("ROLLBACK");
          other.Close();
        });
      });
  if (room.joinable()) room.join();
  ASSERT_EQ(hands.size(), 2u);
  const HandSeen& second = hands[1];
  const int told = FirstOf(second, "Chat", kTableWaitsForStore), award = FirstOf(second, "PotAward");
  ASSERT_GE(told, 0) << "the viewers were told why the table waits";
  ASSERT_GE(award, 0) << "the table went on and showed the award";
  EXPECT_LT(told, award) << "nothing of the award before the store took it";
  EXPECT_EQ(FirstOf(hands[0], "Chat", kTableWaitsForStore), -1);
  // Both hands in the day's file, each line as the hand's text holds it.
  const std::string file = HandHistoryFiles(world.Folder() + "HandHistory/");
  for (const std::string& line : second.HistoryLines())
    EXPECT_NE(file.find(line + "\r\n"), std::string::npos) << line;
  // The failure and the recovery, one line each.
  EXPECT_TRUE(log.HasError("FATAL DATABASE ERROR - Restart Server: Accounts.db write error"));
  EXPECT_TRUE(log.HasError("changes not written cannot be saved to " + recovery));
  EXPECT_TRUE(log.HasError("the changes not written are saved to " + recovery + " again"));
  // A new start takes the hands from the recovery file: every balance as the table left it.
  const TMoney ann = world.Balance("Ann"), bob = world.Balance("Bob");
  UnloadAccounts();
  ASSERT_TRUE(AccountsManager->LoadAccounts());
  EXPECT_EQ(world.Balance("Ann"), ann);
  EXPECT_EQ(world.Balance("Bob"), bob);
  EXPECT_EQ(ReadStoredTotals(db, true).Total(), TMoney::FromUnits(2000));
  UnloadAccounts();
}

}  // namespace
