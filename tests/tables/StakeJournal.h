#pragma once
// What a kill would leave each player of a cash table at every point of the table's stored changes.
// The test loads the accounts and closes them, so that every group of changes the table queues goes
// whole into the writer's recovery file, in order. A kill stops the writer between two groups, and
// the next start gives each player the stakes the stored crash lists name: after each group a
// player's worth is his stored balance plus his stored stakes, what he holds after a kill there.
//
// Checked after every group:
//  - the ring balance equals the stakes of the stored lists (a kill neither makes nor loses money);
//  - a group that moves a player's balance (a buy-in, a top-up, a leave, a refund, a close) leaves
//    every worth as it was: its money only goes between a player's balance and his stake;
//  - a group that moves no balance changes worths only as the result of a hand, so at most once
//    between two marks that the test takes after each pass of the hand flow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "accounts/AccountsRecord.h"
#include "accounts/RecoveryFile.h"
#include "accounts/StoredMoney.h"
#include "base/Money.h"
#include "base/TextHelpers.h"

struct StakeWalk {
  int groups = 0;
  int moves = 0;    // groups that move a balance
  int results = 0;  // groups that change worths without one (hands' results)
  // Each player's worth after every group (with keepWorths), the first entry before any.
  std::vector<std::map<std::string, TMoney>> worths;
};

// marks: RecordsSavedForRecovery() after each pass of the hand flow. start: the players' balances
// before the first group.
inline StakeWalk WalkStakes(const std::string& journal, const std::map<std::string, TMoney>& start,
                            std::vector<uint64_t> marks, const std::string& where, bool keepWorths = false) {
  StakeWalk walk;
  const RecoveryFile::Contents contents = RecoveryFile(journal).Read();
  EXPECT_FALSE(contents.CutShort) << where;
  std::map<std::string, TMoney> balance = start;
  std::map<std::string, std::map<std::string, TMoney>> lists;  // row -> player -> stake
  TMoney ring;
  auto worths = [&] {
    std::map<std::string, TMoney> w = balance;
    for (const auto& [row, lines] : lists)
      for (const auto& [player, stake] : lines) w[player] += stake;
    return w;
  };
  std::map<std::string, TMoney> before = worths();
  if (keepWorths) walk.worths.push_back(before);
  std::sort(marks.begin(), marks.end());
  size_t span = 0, spanResults = 0;
  bool moved = false;
  for (size_t i = 0; i < contents.Records.size(); ++i) {
    const AccountsRecord& r = contents.Records[i];
    if (r.Kind == AccountsRecordKind::PlayerUpdate && r.Values.size() == kPlayersColumnCount) {
      TMoney b;
      EXPECT_TRUE(StoredTextToMoney(r.Values[kPlayersBalanceColumn], b)) << r.Values[kPlayersBalanceColumn];
      if (balance[r.Values[0]] != b) moved = true;
      balance[r.Values[0]] = b;
    } else if (r.Kind == AccountsRecordKind::HouseAdd && r.Values.size() == 2 && r.Values[0] == "RingAccount") {
      TMoney amount;
      EXPECT_TRUE(StoredTextToMoney(r.Values[1], amount)) << r.Values[1];
      ring += amount;
    } else if (r.Kind == AccountsRecordKind::HouseUpdate && r.Values.size() == 2) {
      if (r.Values[0] == "RingAccount") {
        EXPECT_TRUE(StoredTextToMoney(r.Values[1], ring)) << r.Values[1];
      } else if (r.Values[0].rfind(kCrashStakesRowPrefix, 0) == 0) {
        std::map<std::string, TMoney>& lines = lists[r.Values[0]];
        lines.clear();
        for (const std::string& line : SplitText(r.Values[1], "\r\n")) {
          if (line.empty()) continue;
          TMoney m;
          EXPECT_TRUE(StoredTextToMoney(line.substr(line.find('=') + 1), m)) << line;
          lines[line.substr(0, line.find('='))] += m;
        }
      }
    }
    if (!r.EndsGroup) continue;
    ++walk.groups;
    while (span < marks.size() && marks[span] <= i) {
      ++span;
      spanResults = 0;
    }
    const std::string at = where + ", group " + std::to_string(walk.groups) + " (record " + std::to_string(i + 1) + ")";
    const std::map<std::string, TMoney> after = worths();
    TMoney owed;
    for (const auto& [row, lines] : lists)
      for (const auto& [player, stake] : lines) owed += stake;
    EXPECT_EQ(ring, owed) << at << ": the ring account against the stored lists";
    std::string changed;
    for (const auto& [player, w] : after) {
      const auto was = before.find(player);
      const TMoney old = was == before.end() ? TMoney() : was->second;
      if (old != w) changed += " " + player + " " + MoneyText(old) + " -> " + MoneyText(w);
    }
    if (moved) {
      ++walk.moves;
      EXPECT_EQ(changed, "") << at << ": a balance moved and a kill right after it would change what players hold";
    } else if (!changed.empty()) {
      ++walk.results;
      ++spanResults;
      EXPECT_LE(spanResults, 1u) << at << ": a second change of what players hold in one pass of the hand flow:"
                                 << changed;
    }
    before = after;
    moved = false;
    if (keepWorths) walk.worths.push_back(before);
    if (::testing::Test::HasFailure()) break;
  }
  return walk;
}

// A player's worths after each group, with repeats folded: the values a kill could leave him, in
// the order they came.
inline std::vector<TMoney> WorthSeries(const StakeWalk& walk, const std::string& player) {
  std::vector<TMoney> series;
  for (const auto& w : walk.worths) {
    const auto it = w.find(player);
    const TMoney v = it == w.end() ? TMoney() : it->second;
    if (series.empty() || series.back() != v) series.push_back(v);
  }
  return series;
}
