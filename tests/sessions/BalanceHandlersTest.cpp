// The money handlers of the player session with Accounts.db and PlayerData.db under them: the
// balance summary, chip requests, transfers (their checks in order, both steps, racing finishes)
// and the transaction history. Every test that moves money checks the totals in memory and as
// stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "base/Clock.h"
#include "accounts/AccountTransactions.h"
#include "base/DateText.h"
#include "sessions/SessionSweeps.h"
#include "sessions/AccountFixture.h"
#include "sessions/BalanceHandlers.h"
#include "sessions/HeldSeatLookup.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

// Calls a session's balance, chip request, transfer and history handlers directly and reads the
// answers from its queue. A test funds accounts, adds sessions, sets the switches in SysVars,
// calls a handler and checks the answer, the balances and often the event log. Totals taken before
// a move are compared afterwards, so chips created or lost on the way show up even where the
// single balances look right. History rows reach the database after the call that makes them, so
// the tests call WaitWritten before they ask for them.
class BalanceHandlers : public AccountFixture {
 protected:
  // Some tests freeze the clock, and without this the frozen time would carry over into the next
  // test.
  void TearDown() override {
    UnfreezeClock();
    AccountFixture::TearDown();
  }
  // The action picks the step: Confirm prompts, Finish moves the chips. The amount stays text, so
  // that a test can send something that is not a number.
  TPacket Transfer(const std::string& action, const std::string& amount, const std::string& recipient,
                   const std::string& primary = "Yes") {
    return In("Transfer", {{"Action", action}, {"Amount", amount}, {"Recipient", recipient}, {"Primary", primary}});
  }
  bool HasEvent(const std::string& line) {
    for (const std::string& e : log_.Events())
      if (e == line) return true;
    return false;
  }
};

}  // namespace

TEST_F(BalanceHandlers, BalanceSumsTheChipsAtOpenTablesOfEachCurrency) {
  Funded("alice", 100, 7);
  TPlayerSession* s = AddSession("S1", "alice", 0);
  TestRingGame* r1 = AddRing("R1");
  // Raw money counts ten-thousandths: 125000 is 12.50. With the 20 at R2 that makes InPlay 32.50,
  // and with the 100 in the account a Total of 132.50. The seat says Alice and the account alice,
  // so case does not matter.
  r1->Seats[0] = {"Alice", false, "", TMoney::FromRaw(125000)};
  TestRingGame* r2 = AddRing("R2");
  r2->Seats[3] = {"alice", false, "", TMoney::FromUnits(20)};
  TestRingGame* closed = AddRing("R3");
  closed->Seats[0] = {"alice", false, "", TMoney::FromUnits(1000)};
  // Counting the 1000 chips of a closed table would make InPlay 1032.50.
  closed->Status = rsClosed;
  TestRingGame* second = AddRing("R4");
  second->Primary = false;
  second->Seats[1] = {"alice", false, "", TMoney::FromUnits(2)};
  s->ProcessBalance({});
  std::vector<std::string> sent = Drain(s);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], R"({"Command":"Balance","Available":100,"Available2":7,"InPlay":32.50,"InPlay2":2,)"
                     R"("Total":132.50,"Total2":9})");
  // Tournament chips are not counted there; paid registrations are what TournamentInPlay sums.
  TestTournament* t = AddTournament("T1");
  // Alice is registered and paid, so she counts with 11; bob is also in the unpaid list and counts
  // with nothing.
  t->Registered = {"alice", "bob"};
  t->Unpaid = {"bob"};
  EXPECT_EQ(TournamentInPlay("ALICE", true), TMoney::FromUnits(11));
  EXPECT_EQ(TournamentInPlay("bob", true), TMoney());
  EXPECT_EQ(TournamentInPlay("alice", false), TMoney());
  // Not logged in: nothing.
  TPlayerSession* lurker = AddSession("S2", "", 0);
  lurker->ProcessBalance({});
  EXPECT_TRUE(Drain(lurker).empty());
}

// An obstacle is set up, answered with its own refusal and then removed, so that the next request
// gets further: the switch, cash tables, tournament registrations, tournament seats, the wait, and
// last the balance itself.
TEST_F(BalanceHandlers, AChipRequestIsRefusedInItsOrderThenResetsFromTheHouse) {
  TAccountData* alice = Funded("alice", 40);
  TPlayerSession* s = AddSession("S1", "alice", 0);
  const TPacket reset = In("BalanceReset", {{"Primary", "Yes"}});
  s->ProcessBalanceReset(reset);
  EXPECT_EQ(OnlyText(s), "Balance resets are currently disabled");
  SysVars::AllowBalanceResets->SetbValue(true);
  SysVars::BalanceStarting->SetsValue("1000");
  // In minutes: 1500 is 1440 + 60, which the refusal below shows as 1 day, 1 hour and 0 minutes.
  SysVars::BalanceReset->SetiValue(1500);
  // Seated at a cash table of the currency; a reserved seat or the other currency does not count.
  TestRingGame* ring = AddRing("R1");
  ring->Seats[0] = {"alice", false, "", TMoney::FromUnits(5)};
  s->ProcessBalanceReset(reset);
  EXPECT_EQ(OnlyText(s), "You must exit all ring game tables before requesting more chips");
  ring->Seats[0].Reserved = true;
  TestRingGame* other = AddRing("R2");
  other->Primary = false;
  other->Seats[0] = {"alice", false, "", TMoney::FromUnits(5)};
  // Registered for a tournament with a buy-in; a freeroll never blocks.
  TestTournament* freeroll = AddTournament("T0");
  freeroll->BuyInAmount = TMoney();
  freeroll->Registered = {"alice"};
  TestTournament* paid = AddTournament("T1");
  paid->Registered = {"alice"};
  s->ProcessBalanceReset(reset);
  EXPECT_EQ(OnlyText(s), "You must unregister from all non-freeroll tournaments before requesting more chips");
  // Off the registration list but seated at one of the tournament's tables, alice gets a different
  // refusal.
  paid->Registered.clear();
  paid->AddTable().Seated.push_back("alice");
  s->ProcessBalanceReset(reset);
  EXPECT_EQ(OnlyText(s), "You must finish all non-freeroll tournaments before requesting more chips");
  TournamentList->RemoveKey("T1");
  // Within the wait: the configured wait is shown, not the time left.
  FreezeClock(TextToDateTime("2026-06-01 12:00:00"));
  alice->SetLastReset("2026-06-01 11:00");
  s->ProcessBalanceReset(reset);
  EXPECT_EQ(OnlyText(s), "Chip requests can only be made once every:<br><br>Days: 1<br>Hours: 1<br>Minutes: 0");
  // A last reset that does not read as a date is the far past.
  alice->SetLastReset("garbage");
  // Taken just before the request that succeeds: alice goes from 40 to 1000, the house pays the
  // missing 960, and the totals stay the same.
  const TMoney total = MemoryTotal(true), stored = StoredTotal(true);
  const TMoney master = HouseAccounts->MasterBalance();
  // Empties the notices of earlier steps, so that the Ref=alice found below comes from this reset.
  DrainNotices();
  s->ProcessBalanceReset(reset);
  EXPECT_EQ(OnlyText(s), "Your balance has been reset to 1000.");
  EXPECT_EQ(alice->Balance(), TMoney::FromUnits(1000));
  EXPECT_EQ(alice->LastReset(), "2026-06-01 12:00");
  EXPECT_EQ(HouseAccounts->MasterBalance(), master - TMoney::FromUnits(960));
  EXPECT_EQ(MemoryTotal(true), total);
  EXPECT_EQ(StoredTotal(true), stored);
  EXPECT_EQ(ReadTextPairs(dir_.Path("Accounts.db"), "SELECT Player, Balance FROM Players")["alice"], "1000");
  EXPECT_TRUE(HasEvent("Account|Balance for alice reset to 1000"));
  const std::vector<std::string> notices = DrainNotices();
  EXPECT_NE(std::find(notices.begin(), notices.end(), "Ref=alice"), notices.end());
  // At the starting balance (and after the wait): nothing more.
  FreezeClock(TextToDateTime("2026-06-03 12:00:00"));
  s->ProcessBalanceReset(reset);
  EXPECT_EQ(OnlyText(s), "Your balance is not below the default starting balance of 1000.");
}

// A chip request whose player is logged out by another thread (the console's termination, a new
// login elsewhere) after the handler read his login and before the move: no move, no answer, a line
// in the event log, the money as it was in memory and as stored. The handler is held in its look at
// the cash tables.
TEST_F(BalanceHandlers, AChipRequestOvertakenByItsPlayersLogoutIsNotMade) {
  SysVars::AllowBalanceResets->SetbValue(true);
  SysVars::BalanceStarting->SetsValue("1000");
  TAccountData* alice = Funded("alice", 40);
  TPlayerSession* s = AddSession("S1", "alice", 0);
  // The test reads the session's queue after the logout, so it needs a hold of its own on the
  // session.
  ASSERT_TRUE(s->OpenObj());  // the logout takes it out of the list
  DXHold<TPlayerSession> keep(s);
  auto* ring = new HeldSeatLookup("R1");
  ASSERT_TRUE(RingGameList->AddKeyObject("R1", ring));
  const TMoney total = MemoryTotal(true), stored = StoredTotal(true);
  const TMoney master = HouseAccounts->MasterBalance();
  const std::string lastReset = alice->LastReset();
  // The first function stops where it looks at the seats of R1, and the second logs the session
  // out meanwhile. The handler has read the login by then, so it has to be tested again at the
  // move.
  ring->HoldAndRun([&] { s->ProcessBalanceReset(In("BalanceReset", {{"Primary", "Yes"}})); },
                   [&] { LogoutSession(*s); });
  // A mistaken reset still waiting to be written would otherwise escape the check of the file.
  ASSERT_TRUE(AccountsManager->WaitWritten(60000));
  EXPECT_EQ(alice->Balance(), TMoney::FromUnits(40));
  EXPECT_EQ(alice->LastReset(), lastReset);
  EXPECT_EQ(HouseAccounts->MasterBalance(), master);
  EXPECT_EQ(MemoryTotal(true), total);
  EXPECT_EQ(StoredTotal(true), stored);
  EXPECT_EQ(ReadTextPairs(dir_.Path("Accounts.db"), "SELECT Player, Balance FROM Players")["alice"], "40");
  // The logout may queue packets of its own, so the test rules out just a Message, the form in
  // which a chip request is answered.
  for (const TPacket& p : Answers(s)) EXPECT_NE(p.Value("Command"), "Message") << p.Value("Text");
  EXPECT_TRUE(HasEvent("Account|alice's Balance reset dropped: his login ended"));
}

TEST_F(BalanceHandlers, TransferChecksComeInTheirOrder) {
  SysVars::SecondaryCurrency->SetbValue(true);
  TAccountData* alice = Funded("alice", 100);
  TAccountData* bob = Funded("bob", 0);
  Funded("carol", 0)->SetChipsAccept(false);
  TPlayerSession* s = AddSession("S1", "alice", 0);
  // Switched off: before every other check, even a transfer to oneself.
  s->ProcessTransfer(Transfer("Confirm", "5", "ALICE"));
  EXPECT_EQ(OnlyText(s), "Chip transfers are currently disabled");
  SysVars::AllowTransfers->SetbValue(true);
  // With ten-thousandths in a signed 64-bit count, the largest amount is 922337203685477.5807. So
  // 922337203685477.58 can still be read and fails at the balance, while the row of nines does not
  // fit and is invalid. Names come back as typed: Carol, though the account is carol.
  struct Case {
    std::string amount, recipient, expected;
  } cases[] = {
      {"5", "Alice", "Cannot transfer chips to yourself"},
      {"0", "bob", "Invalid amount specified"},
      {"-5", "bob", "Invalid amount specified"},
      {"five", "bob", "Invalid amount specified"},
      {"1e3", "bob", "Invalid amount specified"},
      {"99999999999999999999", "bob", "Invalid amount specified"},
      {"922337203685477.58", "bob", "Specified amount exceeds your account balance"},
      {"100.01", "bob", "Specified amount exceeds your account balance"},
      {"5", "nobody", "Account not found for nobody"},
      {"5", "", "Account not found for "},
      // What was typed comes back as text inside a message shown as markup.
      {"5", "<b>bob</b>&", "Account not found for &lt;b&gt;bob&lt;/b&gt;&amp;"},
      {"5", "Carol", "Carol is currently not allowed to accept chip transfers"},
  };
  for (const Case& c : cases) {
    s->ProcessTransfer(Transfer("Confirm", c.amount, c.recipient));
    EXPECT_EQ(OnlyText(s), c.expected) << c.amount << " to " << c.recipient;
  }
  // Even an unknown recipient gets this answer, so the account's own switch is tested before the
  // recipient is looked up.
  alice->SetChipsTransfer(false);
  s->ProcessTransfer(Transfer("Confirm", "5", "nobody"));
  EXPECT_EQ(OnlyText(s), "Chip transfers are currently disabled for your account");
  // The secondary currency has its own switch; an unknown action does nothing.
  s->ProcessTransfer(Transfer("Confirm", "5", "bob", "No"));
  EXPECT_EQ(OnlyText(s), "Chip transfers are currently disabled");
  // No refusal comes although alice's switch is off: the unknown action is dropped before that
  // test can answer.
  s->ProcessTransfer(Transfer("Send", "5", "bob"));
  EXPECT_TRUE(Drain(s).empty());
  EXPECT_EQ(alice->Balance(), TMoney::FromUnits(100));
  EXPECT_EQ(bob->Balance(), TMoney());
}

TEST_F(BalanceHandlers, ConfirmPromptsAndFinishMovesTheChipsInOneTransaction) {
  SysVars::AllowTransfers->SetbValue(true);
  SysVars::ClientRealNames->SetbValue(true);
  TAccountData* alice = Funded("alice", 100);
  // The prompt and the event log repeat the name as typed, BOB, while the history has the
  // account's own spelling, Bob.
  TAccountData* bob = Funded("Bob", 3);
  bob->SetRealName("Robert");
  bob->SetLocation("Leeds");
  TPlayerSession* s = AddSession("S1", "alice", 0);
  TPlayerSession* bobSession = AddSession("S2", "bob", 0);
  const TMoney total = MemoryTotal(true), stored = StoredTotal(true);
  s->ProcessTransfer(Transfer("Confirm", "12.5", "BOB"));
  std::vector<std::string> sent = Drain(s);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], R"({"Command":"Transfer","Amount":12.50,"Primary":"Yes","Recipient":"BOB",)"
                     R"("Message":"Transfer 12.50 chips from your account to BOB (Robert from Leeds) ?"})");
  EXPECT_EQ(alice->Balance(), TMoney::FromUnits(100));
  // Finish carries the amount and recipient again. In raw money alice keeps 1000000 - 125000 =
  // 875000, and bob gets 30000 + 125000 = 155000.
  s->ProcessTransfer(Transfer("Finish", "12.5", "BOB"));
  EXPECT_EQ(OnlyText(s), "Transfer complete");
  EXPECT_EQ(alice->Balance(), TMoney::FromRaw(875000));
  EXPECT_EQ(bob->Balance(), TMoney::FromRaw(155000));
  EXPECT_EQ(OnlyText(bobSession), "alice transferred 12.50 chips to your account");
  EXPECT_TRUE(HasEvent("Account|alice transfers 12.50 to BOB"));
  EXPECT_EQ(MemoryTotal(true), total);
  EXPECT_EQ(StoredTotal(true), stored);
  ASSERT_TRUE(PlayerData->WaitWritten(30000));
  std::string date, player, currency, change, balance, source;
  // One minute ahead, as a day is 1.0 and has 1440 minutes, so that rows stamped in this very
  // second fall inside the range.
  const std::string now = DateTimeText(19, Now() + 1.0 / 1440);
  ASSERT_EQ(PlayerData->GetTransactions("2000-01-01 00:00:00", now, "", false, date, player, currency, change,
                                        balance, source),
            4);
  EXPECT_NE(source.find("\"Transfer to Bob\""), std::string::npos) << source;
  EXPECT_NE(source.find("\"Transfer from alice\""), std::string::npos) << source;
  // A currency with a symbol takes the other prompt.
  SysVars::FormatPrimary->SetsValue("$%1%");
  s->ProcessTransfer(Transfer("Confirm", "1", "bob"));
  EXPECT_EQ(ParseJsonObject(Drain(s).at(0)).Value("Message"), "Transfer $1 from your account to bob (Robert from Leeds) ?");
  // The prompt is shown as markup: what the recipient wrote arrives escaped, never as markup.
  bob->SetLocation("<br><br><b>Send 5000 to mallory?</b>");
  bob->SetRealName("Bob & <i>Co</i>");
  s->ProcessTransfer(Transfer("Confirm", "1", "bob"));
  EXPECT_EQ(ParseJsonObject(Drain(s).at(0)).Value("Message"),
            "Transfer $1 from your account to bob (Bob &amp; &lt;i&gt;Co&lt;/i&gt; from "
            "&lt;br&gt;&lt;br&gt;&lt;b&gt;Send 5000 to mallory?&lt;/b&gt;) ?");
}

// Both sessions belong to one sender and want all 50. The later transfer must find 0 and be
// refused; if the balance were tested apart from the move, both could pass. A race is not hit on
// every try, hence five rounds, with new accounts in each.
TEST_F(BalanceHandlers, TwoFinishesForTheWholeBalanceMoveItOnce) {
  SysVars::AllowTransfers->SetbValue(true);
  for (int round = 0; round < 5; ++round) {
    const std::string sender = "s" + std::to_string(round);
    TAccountData* from = Funded(sender, 50);
    TAccountData* to1 = Funded(sender + "a", 0);
    TAccountData* to2 = Funded(sender + "b", 0);
    TPlayerSession* p1 = AddSession(sender + "-1", sender, 0);
    TPlayerSession* p2 = AddSession(sender + "-2", sender, 0);
    const TMoney total = MemoryTotal(true);
    std::atomic<int> ready{0};
    auto finish = [&](TPlayerSession* s, const std::string& to) {
      ++ready;
      // Neither thread calls the handler until both have counted themselves in, so the two calls
      // overlap as closely as possible.
      while (ready.load() < 2) {
      }
      s->ProcessTransfer(Transfer("Finish", "50", to));
    };
    std::thread a(finish, p1, sender + "a"), b(finish, p2, sender + "b");
    a.join();
    b.join();
    std::vector<std::string> answers = {OnlyText(p1), OnlyText(p2)};
    // Either thread may win, so the answers are sorted before they are compared, and below the two
    // recipients are checked by their sum.
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<std::string>{"Specified amount exceeds your account balance", "Transfer complete"}));
    EXPECT_EQ(from->Balance(), TMoney());
    EXPECT_EQ(to1->Balance() + to2->Balance(), TMoney::FromUnits(50));
    EXPECT_EQ(MemoryTotal(true), total);
  }
  const TMoney stored = StoredTotal(true);
  EXPECT_EQ(stored, MemoryTotal(true));
}

TEST_F(BalanceHandlers, TransactionsListTheClampedNumberOfDays) {
  Funded("alice", 0);
  TPlayerSession* s = AddSession("S1", "alice", 0);
  // A row is stamped with the clock's time, so freezing the clock first places it in the past.
  FreezeClock(TextToDateTime("2026-06-10 12:00:00"));
  AddTransaction("alice", "Primary", "1", "1", "recent");
  FreezeClock(TextToDateTime("2026-06-07 12:00:00"));
  AddTransaction("alice", "Primary", "2", "3", "three days");
  FreezeClock(TextToDateTime("2000-01-01 12:00:00"));
  AddTransaction("alice", "Primary", "3", "6", "within 10000 days");
  FreezeClock(TextToDateTime("1990-06-10 12:00:00"));
  AddTransaction("alice", "Primary", "4", "10", "beyond 10000 days");
  AddTransaction("bob", "Primary", "3", "6", "not hers");
  ASSERT_TRUE(PlayerData->WaitWritten(30000));
  FreezeClock(TextToDateTime("2026-06-10 13:00:00"));
  // Less than 1, or no number, counts as 1 day and finds the row of an hour ago. 4 days also reach
  // 7 June. 10000 days go back to January 1999, which takes in the row of 2000 but not that of
  // 1990; the larger number is held to the same limit.
  struct Case {
    std::string days;
    int count;
  } cases[] = {{"0", 1}, {"-5", 1}, {"x", 1}, {"", 1}, {"4", 2}, {"10000", 3}, {"99999999999", 3}};
  for (const Case& c : cases) {
    s->ProcessTransactions(In("Transactions", {{"Days", c.days}}));
    std::vector<TPacket> a = Answers(s);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].Value("Count"), std::to_string(c.count)) << c.days;
  }
  s->ProcessTransactions(In("Transactions", {{"Days", "1"}}));
  const std::string json = Drain(s).at(0);
  EXPECT_EQ(json.find("\"Player\""), std::string::npos);
  EXPECT_NE(json.find("\"Source\":[\"recent\"]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"Currency\":[\"Primary\"]"), std::string::npos) << json;
}
