// A cash table's crash list and its money reach Accounts.db together. A kill can stop the accounts
// writer between any two groups of changes, so at every group boundary the stored ring balance
// must be exactly what the stored crash lists give back: a buy-in stored without its line would be
// lost to its player, a payout stored with its line still there would be paid twice, and a rake
// taken apart from the stacks after the hand would leave the ring account short or long.
//
// The accounts are loaded and then closed, so that every group the table queues goes whole into
// the writer's recovery file, in order; the test reads the groups back one by one.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "accounts/Accounts.h"
#include "accounts/RecoveryFile.h"
#include "accounts/StoredMoney.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "settings/TGlobalVar.h"
#include "tables/BotHands.h"

namespace {

TMoney ListTotal(const std::string& text) {
  TMoney sum;
  for (const std::string& line : SplitText(text, "\r\n")) {
    if (line.empty()) continue;
    TMoney m;
    EXPECT_TRUE(StoredTextToMoney(line.substr(line.find('=') + 1), m)) << line;
    sum += m;
  }
  return sum;
}

struct Boundaries {
  int groups = 0;
  int withRake = 0;   // groups that move rake
  int withLists = 0;  // groups that change a crash list
};

// Walks the groups in order and checks the ring balance against the lists after each.
Boundaries CheckGroups(const std::string& journal, const std::string& where) {
  Boundaries b;
  const RecoveryFile::Contents contents = RecoveryFile(journal).Read();
  EXPECT_FALSE(contents.CutShort) << where;
  TMoney ring;
  std::map<std::string, std::string> lists;
  bool rake = false, list = false;
  for (const AccountsRecord& r : contents.Records) {
    // The balance rows change by the amounts added to them (from 0: the store was new).
    if (r.Kind == AccountsRecordKind::HouseAdd && r.Values.size() == 2) {
      TMoney amount;
      EXPECT_TRUE(StoredTextToMoney(r.Values[1], amount)) << r.Values[1];
      if (r.Values[0] == "RingAccount") ring += amount;
      if (r.Values[0] == "RakeAccount") rake = true;
    }
    if (r.Kind == AccountsRecordKind::HouseUpdate && r.Values.size() == 2) {
      const std::string& name = r.Values[0];
      if (name == "RingAccount") {
        EXPECT_TRUE(StoredTextToMoney(r.Values[1], ring)) << r.Values[1];
      } else if (name == "RakeAccount") {
        rake = true;
      } else if (name.rfind(kCrashStakesRowPrefix, 0) == 0) {
        lists[name] = r.Values[1];
        list = true;
      }
    }
    if (!r.EndsGroup) continue;
    ++b.groups;
    b.withRake += rake;
    b.withLists += list;
    rake = list = false;
    TMoney owed;
    for (const auto& [name, text] : lists) owed += ListTotal(text);
    EXPECT_EQ(ring, owed) << where << ": a kill after group " << b.groups << " would leave the ring account "
                          << MoneyText(ring) << " against stored lists of " << MoneyText(owed);
    if (::testing::Test::HasFailure()) break;
  }
  return b;
}

// Bots play hands with rake, leave in the middle of hands, rebuy and come back, and the table
// closes: every group of changes the table queues keeps the invariant.
TEST(RingCrashList, EveryStoredGroupKeepsTheRingBalanceEqualToTheStoredLists) {
  for (const BotGame& game : {BotGame{"No Limit Hold'em", 9}, BotGame{"Limit Stud", 8}}) {
    std::string journal;
    Boundaries b;
    BotHandsHooks hooks;
    hooks.Begin = [&] {
      ASSERT_TRUE(AccountsManager->LoadAccounts());
      AccountsManager->Close();
      journal = GlobalVar->DataFolder() + RecoveryFile::kFileName;
    };
    hooks.End = [&] {
      b = CheckGroups(journal, game.Game);
      UnloadAccounts();
    };
    const BotHandsResult r = PlayBotHands(game, 40, 99, false, 0, hooks);
    EXPECT_GE(r.hands, 40) << game.Game;
    EXPECT_GT(r.rake, TMoney()) << game.Game;
    EXPECT_GT(b.withRake, 0) << game.Game << ": raked hands were stored";
    EXPECT_GT(b.withLists, 40) << game.Game << ": the lists were stored";
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
