// Permissions, tickets, bonus tickets and the chat flood check of an account.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "AccountsTestSupport.h"
#include "base/Clock.h"
#include "base/DateText.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

// The rows run in order on one account, so a result depends on the rows before it: "  Chat  " is
// stored as "Chat", which makes the following "Chat" a duplicate, while "chat" counts as a
// different permission. Fifteen characters are accepted and sixteen are not.
TEST(AccountTokens, PermissionsAreTrimmedCheckedSortedAndCaseSensitive) {
  CapturedLog log;
  ClearWaitingTransactions();
  TAccountData a("Ann");
  struct {
    const char* Perm;
    bool Added;
  } adds[] = {
      {"  Chat  ", true},        {"Chat", false},          {"chat", true},   {"ABCDEFGHIJKLMNO", true},
      {"ABCDEFGHIJKLMNOP", false},  // 16 characters
      {"a-b", false},            {"a b", false},           {"", false},      {"   ", false},
      {"Ünïcödé9", true},        {"x\n", true},            // trimmed: "x"
  };
  for (const auto& add : adds) EXPECT_EQ(a.AddPermission(add.Perm, "Console"), add.Added) << add.Perm;
  // The five accepted rows come back sorted with capitals before small letters and the non-ASCII
  // name last.
  EXPECT_EQ(a.Permissions(), "ABCDEFGHIJKLMNO, Chat, chat, x, Ünïcödé9");
  EXPECT_EQ(a.CountPermissions(), 5);
  EXPECT_EQ(log.Events().front(), "Account|Permission Chat added to Ann (Console)");

  // An empty or blank requirement asks for nothing, so any account meets it.
  EXPECT_TRUE(a.HasPermission(""));
  EXPECT_TRUE(a.HasPermission("   "));
  EXPECT_TRUE(a.HasPermission("Chat"));
  EXPECT_FALSE(a.HasPermission("CHAT"));
  EXPECT_FALSE(a.HasPermission(" Chat")) << "the look-up uses the text as passed";
  // A leading minus turns the question round: "-Chat" holds only for an account without Chat, so
  // it fails here, while "-Play" succeeds because Play was not given.
  EXPECT_FALSE(a.HasPermission("-Chat"));
  EXPECT_TRUE(a.HasPermission("-Play"));

  // Deleting trims its text, unlike the look-up above.
  EXPECT_TRUE(a.DeletePermission(" chat ", "API"));
  EXPECT_FALSE(a.DeletePermission("chat", "API"));
  EXPECT_EQ(log.Events().back(), "Account|Permission chat removed from Ann (API)");
  EXPECT_TRUE(WaitingTransactions().empty()) << "permissions record no transaction";

  // Line breaks separate entries just as commas do; empty entries are dropped and the second b is
  // merged with the first.
  a.SetPermissions("b, a,, b\r\n c ,");
  EXPECT_EQ(a.Permissions(), "a, b, c");
  EXPECT_TRUE(a.HasPermission("c"));
}

TEST(AccountTokens, TicketsKeepCopiesOnlyWhenAllowedAndRecordTransactions) {
  CapturedLog log;
  ClearWaitingTransactions();
  // Notices left by earlier tests are taken and dropped, so that the check further down sees this
  // account's alone.
  TakeAccountNotices();
  TAccountData a("Ann");
  SysVars::AllowDupeTickets->SetbValue(false);
  EXPECT_TRUE(a.AddTicket("Sat1", "T9"));
  EXPECT_FALSE(a.AddTicket("Sat1", "T9"));
  EXPECT_FALSE(a.AddTicket(" Sat2", "T9")) << "tickets are used exactly as passed";
  EXPECT_FALSE(a.AddTicket("", "T9"));
  SysVars::AllowDupeTickets->SetbValue(true);
  EXPECT_TRUE(a.AddTicket("Sat1", "T9"));
  EXPECT_EQ(a.HasTicket("Sat1"), 2);
  EXPECT_EQ(a.HasTicket("sat1"), 0);
  EXPECT_EQ(a.Tickets(), "Sat1, Sat1");
  EXPECT_TRUE(a.DeleteTicket("Sat1", "Reg"));
  EXPECT_EQ(a.HasTicket("Sat1"), 1);
  EXPECT_FALSE(a.DeleteTicket("", "Reg"));
  EXPECT_FALSE(a.DeleteTicket("Nope", "Reg"));
  EXPECT_EQ(a.CountTickets(), 1);

  auto t = WaitingTransactions();
  // Two accepted additions and one removal make three; refused calls record nothing. A ticket's
  // transaction leaves the balance empty.
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].Currency + "|" + t[0].Change + "|" + t[0].Balance + "|" + t[0].Source, "Ticket|+Sat1||T9");
  EXPECT_EQ(t[2].Change, "-Sat1");
  EXPECT_EQ(log.Events().back(), "Account|Ann -ticket Sat1 (Reg)");
  // Three changes to the same account leave a single notice.
  EXPECT_EQ(TakeAccountNotices(), std::vector<std::string>{"Ref=Ann"});

  // SetTickets replaces the whole list and follows the same setting: both copies of b stay while
  // duplicates are allowed, and one goes when they are not.
  a.SetTickets("b,a,b");
  EXPECT_EQ(a.Tickets(), "a, b, b");
  SysVars::AllowDupeTickets->SetbValue(false);
  a.SetTickets("b,a,b");
  EXPECT_EQ(a.Tickets(), "a, b");
}

TEST(AccountTokens, BonusTicketsRedeemTheFirstInSortedOrder) {
  CapturedLog log;
  ClearWaitingTransactions();
  SysVars::AllowDupeTickets->SetbValue(false);
  TAccountData a("Ann");
  a.SetTickets("Bonus5, Bonus25, BonusX, Other");
  // An empty prefix redeems nothing, although every ticket would match it.
  EXPECT_EQ(a.RedeemBonusTicket("", "S"), 0);
  // The value is the number after the prefix, and tickets are tried in text order: "Bonus25" comes
  // before "Bonus5" since '2' is less than '5'.
  EXPECT_EQ(a.RedeemBonusTicket("Bonus", "S"), 25) << "the rest 25 sorts before 5";
  EXPECT_EQ(a.Tickets(), "Bonus5, BonusX, Other");
  EXPECT_EQ(log.Events().back(), "Account|Ann -ticket Bonus25 (S)");
  EXPECT_EQ(a.RedeemBonusTicket("Bonus", "S"), 5);
  EXPECT_EQ(a.RedeemBonusTicket("Bonus", "S"), 0) << "BonusX is no number";
  EXPECT_EQ(a.Tickets(), "BonusX, Other");
  EXPECT_EQ(a.RedeemBonusTicket("Nope", "S"), 0);
  // Redeeming writes the event log but records no transaction, unlike DeleteTicket.
  EXPECT_TRUE(WaitingTransactions().empty());
}

TEST(AccountTokens, FloodCheckBlocksChatAfterTooManyLinesWithinThePeriod) {
  CapturedLog log;
  SysVars::ChatFloodMax->SetiValue(3);
  // An hour is far longer than the test runs, so all the lines below fall within one period.
  SysVars::ChatFloodPeriod->SetiValue(3600);
  SysVars::ChatFloodPenalty->SetiValue(5);
  // Freezing fixes the expected end of the block; the age of a line is measured by the tick count,
  // which goes on regardless.
  FreezeClock(TextToDateTime("2026-03-04 10:20:00"));
  TAccountData a("Ann");
  EXPECT_TRUE(a.FloodCheck());
  EXPECT_TRUE(a.FloodCheck());
  EXPECT_TRUE(a.FloodCheck());
  // The third line is still allowed and leaves this value, meaning no block; the fourth exceeds
  // the maximum of 3 and sets one.
  EXPECT_EQ(a.Chat(), "0000-00-00 00:00");
  EXPECT_FALSE(a.FloodCheck());
  // Now + 5 minutes + 30 seconds, cut to the minute.
  EXPECT_EQ(a.Chat(), "2026-03-04 10:25");
  EXPECT_FALSE(a.FloodCheck()) << "every line within the period still counts";

  // Lines older than the period no longer count.
  SysVars::ChatFloodPeriod->SetiValue(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the tick count moves on
  EXPECT_TRUE(a.FloodCheck());
  UnfreezeClock();
}

}  // namespace
