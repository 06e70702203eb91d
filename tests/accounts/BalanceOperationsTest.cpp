// The balance operations of an account: what each takes or adds, the balance it leaves, the event,
// the transaction, the live-view notice, the callback and the stored row.
#include <gtest/gtest.h>

#include <limits>

#include "AccountsTestSupport.h"
#include "base/Clock.h"
#include "accounts/CurrencyPairs.h"
#include "log/TCallbackManager.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

// Runs deposits, withdrawals and sets on player accounts and checks every trace they leave: the
// returned amount, balance, house sum, event, transaction, notice and stored row. One table drives
// single operations. A second runs the same withdrawal in one hold and in separate steps and
// demands equal outcomes. The remaining tests cover accounts without a store, numeric limits,
// callbacks, uncounted fees and deletion. Log, transactions and notices pile up, so tests note the
// counts or drain the queue just before the operation they measure.
TMoney M(const char* text) {
  TMoney m;
  EXPECT_TRUE(StoredTextToMoney(text, m)) << text;
  return m;
}

// Gives an empty string when nothing has been logged, so a comparison fails with a message instead
// of reading past the end.
std::string LastEvent(const CapturedLog& log) {
  auto events = log.Events();
  return events.empty() ? "" : events.back();
}

// The date is left out because it changes from run to run. Callers that care about it look at it
// separately.
std::string TransactionText(const AccountTransaction& t) {
  return t.Player + "|" + t.Currency + "|" + t.Change + "|" + t.Balance + "|" + t.Source;
}

struct Case {
  const char* Op;  // "Dec", "Inc", "Set"
  bool Primary;
  const char* Balance;
  const char* Amount;
  // Read for "Dec" only; the deposit and set rows carry negAllow as a filler.
  TAllowNegative Mode;
  const char* Result;       // taken / diff; "true"/"false" for Inc
  const char* NewBalance;
  const char* Event;        // "" for none
  const char* Transaction;  // "" for none
  // True in exactly those rows where the balance ends up different.
  bool Notice;
};

// Taking 30 from 20 leaves -10 under negAllow, takes just 20 under negZero and takes nothing under
// negSkip. A withdrawal that takes nothing is still booked with a change of 0, whereas a negative
// amount or a set to the present balance books nothing.
const Case kCases[] = {
    // The three modes on a short balance.
    {"Dec", true, "20", "30", negAllow, "30", "-10", "Account|Ann -30 balance -10 (T1)", "Ann|Primary|-30|-10|T1", true},
    {"Dec", true, "20", "30", negZero, "20", "0", "Account|Ann -20 balance 0 (T1)", "Ann|Primary|-20|0|T1", true},
    {"Dec", true, "20", "30", negSkip, "0", "20", "Account|Ann -0 balance 20 (T1)", "Ann|Primary|0|20|T1", false},
    // negZero takes what there is and never raises a balance at or below zero.
    {"Dec", true, "-5", "10", negZero, "0", "-5", "Account|Ann -0 balance -5 (T1)", "Ann|Primary|0|-5|T1", false},
    {"Dec", true, "0", "10", negZero, "0", "0", "Account|Ann -0 balance 0 (T1)", "Ann|Primary|0|0|T1", false},
    {"Dec", true, "20", "5.25", negZero, "5.25", "14.75", "Account|Ann -5.25 balance 14.75 (T1)",
     "Ann|Primary|-5.25|14.75|T1", true},
    {"Dec", true, "20", "20", negSkip, "20", "0", "Account|Ann -20 balance 0 (T1)", "Ann|Primary|-20|0|T1", true},
    {"Dec", true, "20", "0", negAllow, "0", "20", "Account|Ann -0 balance 20 (T1)", "Ann|Primary|0|20|T1", false},
    // A negative amount does nothing at all.
    {"Dec", true, "20", "-5", negAllow, "0", "20", "", "", false},
    {"Dec", false, "20", "30", negAllow, "30", "-10", "Account|Ann -30 balance2 -10 (T1)", "Ann|Secondary|-30|-10|T1",
     true},
    {"Dec", false, "20", "30", negSkip, "0", "20", "Account|Ann -0 balance2 20 (T1)", "Ann|Secondary|0|20|T1", false},
    // Deposits.
    {"Inc", true, "10", "5", negAllow, "true", "15", "Account|Ann +5 balance 15 (T1)", "Ann|Primary|5|15|T1", true},
    {"Inc", true, "10", "0", negAllow, "true", "10", "Account|Ann +0 balance 10 (T1)", "Ann|Primary|0|10|T1", false},
    {"Inc", true, "10", "-1", negAllow, "false", "10", "", "", false},
    {"Inc", false, "-10", "2.5", negAllow, "true", "-7.50", "Account|Ann +2.50 balance2 -7.50 (T1)",
     "Ann|Secondary|2.50|-7.50|T1", true},
    // Sets.
    {"Set", true, "100", "40", negAllow, "-60", "40", "Account|Ann set balance 40 net -60 (T1)", "Ann|Primary|-60|40|T1",
     true},
    {"Set", true, "40", "100", negAllow, "60", "100", "Account|Ann set balance 100 net +60 (T1)",
     "Ann|Primary|60|100|T1", true},
    {"Set", true, "100", "100", negAllow, "0", "100", "", "", false},
    {"Set", false, "10", "-5", negAllow, "-15", "-5", "Account|Ann set balance2 -5 net -15 (T1)",
     "Ann|Secondary|-15|-5|T1", true},
};

// GoogleTest finds this through the argument's type, so it must stay in the namespace of Case.
// Failures then show the operation instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.Op << (c.Primary ? "" : "2") << "(" << c.Amount << ") on " << c.Balance << " mode " << int(c.Mode);
}

class BalanceOperations : public AccountsStore, public ::testing::WithParamInterface<Case> {};

TEST_P(BalanceOperations, ResultBalanceEventTransactionNoticeAndStoredRow) {
  const Case& c = GetParam();
  TAccountData* ann = AddAccount("Ann");
  ASSERT_NE(ann, nullptr);
  if (c.Primary)
    ann->LoadBalance(M(c.Balance));
  else
    ann->LoadBalance2(M(c.Balance));
  // The counts are taken after the account is created and loaded, so that whatever the setup
  // logged or queued is not charged to the operation.
  const size_t transactionsBefore = PendingTransactions().size();
  // Called for its side effect: it empties the pending notices, and the later call returns only
  // what the operation raised.
  TakeAccountNotices();
  const size_t eventsBefore = log_.Events().size();
  const TMoney sumBefore = c.Primary ? HouseAccounts->PlayerBalance() : HouseAccounts->PlayerBalance2();

  std::string result;
  if (std::string(c.Op) == "Dec")
    result = MoneyText(ann->DecBalanceFor(c.Primary, M(c.Amount), "T1", c.Mode));
  else if (std::string(c.Op) == "Inc")
    result = ann->IncBalanceFor(c.Primary, M(c.Amount), "T1") ? "true" : "false";
  else
    result = MoneyText(ann->SetBalanceFor(c.Primary, M(c.Amount), "T1"));

  // Amounts pass through M and MoneyText so that "30" in the table and the printed form of the
  // same value compare equal. The true and false of a deposit are compared as they stand.
  EXPECT_EQ(result, std::string(c.Result) == "true" || std::string(c.Result) == "false" ? c.Result
                                                                                          : MoneyText(M(c.Result)));
  EXPECT_EQ(BalanceFor(*ann, c.Primary), M(c.NewBalance));
  // The house's player sum follows the balance exactly.
  const TMoney sumAfter = c.Primary ? HouseAccounts->PlayerBalance() : HouseAccounts->PlayerBalance2();
  // For 30 taken from 20 under negAllow both sides are -30. A lost or doubled update of the house
  // sum would show here.
  EXPECT_EQ(sumAfter - sumBefore, M(c.NewBalance) - M(c.Balance));
  EXPECT_EQ(log_.Events().size() - eventsBefore, std::string(c.Event).empty() ? 0u : 1u);
  if (*c.Event) {
    EXPECT_EQ(LastEvent(log_), c.Event);
  }
  // Stored with the change, in Accounts.db until PlayerData.db takes it over.
  std::vector<AccountTransaction> transactions = PendingTransactions();
  // New transactions are appended, so dropping the earlier ones leaves those of this operation.
  transactions.erase(transactions.begin(), transactions.begin() + static_cast<long>(transactionsBefore));
  if (*c.Transaction) {
    // This must stop the test on failure, because the next lines read the first element.
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(TransactionText(transactions[0]), c.Transaction);
    EXPECT_EQ(transactions[0].Date.size(), 19u);
  } else {
    EXPECT_TRUE(transactions.empty());
  }
  EXPECT_EQ(TakeAccountNotices(), c.Notice ? std::vector<std::string>{"Ref=Ann"} : std::vector<std::string>{});

  // Whatever the operation left is what the file holds once the writer had its pass.
  WaitWritten();
  auto stored = StoredPairs(DbPath(), c.Primary ? "SELECT Player, Balance FROM Players"
                                                : "SELECT Player, Balance2 FROM Players");
  TMoney storedBalance;
  ASSERT_TRUE(StoredTextToMoney(stored["Ann"], storedBalance)) << stored["Ann"];
  // The starting balance was only loaded, not saved, so when the operation changed nothing the
  // file may still hold an older value.
  if (M(c.NewBalance) != M(c.Balance)) {
    EXPECT_EQ(storedBalance, M(c.NewBalance));
  }
  EXPECT_FALSE(ann->Modified()) << "a changed balance is queued at once";
}

// Each row becomes a test of its own with a fresh fixture, so no row sees the balance left by
// another.
INSTANTIATE_TEST_SUITE_P(Table, BalanceOperations, ::testing::ValuesIn(kCases));

// A withdrawal whose amount follows from the balance, in one hold, against the same steps apart
// (the balance read, the would-take check, then DecBalanceFor): the same amount taken, balance,
// event, transaction, notice, house sum and stored row, and nothing at all when the whole amount
// cannot be taken.
struct WantedCase {
  // Fixed takes precedence: Cap is read only when Fixed is empty, so a row fills one of the two.
  bool Primary;
  const char* Balance;
  const char* Cap;      // want: the balance, at most this ("" for no cap)
  const char* Fixed;    // or want exactly this ("" when Cap applies)
  TAllowNegative Mode;
  const char* Taken;
};

// With a cap of 2000, a balance of 500.50 is taken whole and one of 5000 gives 2000. A balance of
// -7 makes the want -7, which is not above zero, so nothing moves.
const WantedCase kWantedCases[] = {
    {true, "100", "", "30", negSkip, "30"},
    {true, "20", "", "30", negSkip, "0"},
    {true, "20", "", "30", negZero, "0"},        // would take 20 of the 30: all or nothing
    {true, "20", "", "30", negAllow, "30"},
    {true, "500.5", "2000", "", negSkip, "500.50"},
    {true, "5000", "2000", "", negSkip, "2000"},
    {true, "0", "2000", "", negSkip, "0"},
    {true, "-7", "2000", "", negSkip, "0"},      // a want below zero takes nothing
    {true, "20", "", "0", negAllow, "0"},
    {false, "100", "", "40.25", negSkip, "40.25"},
    {false, "10", "", "40", negAllow, "40"},
};

void PrintTo(const WantedCase& c, std::ostream* os) {
  *os << (c.Primary ? "" : "2") << "balance " << c.Balance << " cap " << c.Cap << " fixed " << c.Fixed << " mode "
      << int(c.Mode);
}

class WantedWithdrawal : public AccountsStore, public ::testing::WithParamInterface<WantedCase> {
 protected:
  // Everything the two ways of withdrawing are compared by. SumChange is the movement of the
  // house's player sum, negative for a withdrawal.
  struct Outcome {
    TMoney Taken, Balance, SumChange;
    std::vector<std::string> Events, Transactions, Notices;
    std::string Stored;
  };
  // The two runs share one store within a test, so each needs an account name of its own.
  Outcome Run(bool oneHold) {
    const WantedCase& c = GetParam();
    TAccountData* ann = AddAccount(oneHold ? "Ann" : "Ann2");
    EXPECT_NE(ann, nullptr);
    if (c.Primary) ann->LoadBalance(M(c.Balance));
    else ann->LoadBalance2(M(c.Balance));
    WaitWritten();
    // Columns changed since the last save go with the withdrawal's row, as a save would take them.
    ann->SetEmail("ann@example.org");
    ann->SetNote("a note long enough to live outside the string");
    ann->SetLogins(7);
    ann->SetChipsAccept2(false);
    ann->SetPRake(M("1.2345"));
    ann->SetPermissions("b, a");
    const size_t transactions = PendingTransactions().size();
    TakeAccountNotices();
    const size_t events = log_.Events().size();
    const TMoney sum = c.Primary ? HouseAccounts->PlayerBalance() : HouseAccounts->PlayerBalance2();
    // Works only from the balance it is handed. In the one-hold run that is the value the
    // withdrawal itself sees, so nothing can change between reading and taking.
    auto want = [&](TMoney balance) {
      if (*c.Fixed) return M(c.Fixed);
      return balance < M(c.Cap) ? balance : M(c.Cap);
    };
    Outcome o;
    if (oneHold) {
      std::string player;
      o.Taken = ann->DecBalanceForWanted(c.Primary, want, c.Mode, "T1", player);
      if (o.Taken > TMoney()) {
        EXPECT_EQ(player, "Ann");
      }
    } else {
      const TMoney w = want(c.Primary ? ann->Balance() : ann->Balance2());
      // WouldTake must equal the full want. Without that test, negZero on a balance of 20 would
      // take 20 of the wanted 30, where the one-hold call takes nothing.
      if (w > TMoney() && ann->WouldTake(c.Primary, w, c.Mode) == w) o.Taken = ann->DecBalanceFor(c.Primary, w, "T1", c.Mode);
    }
    o.Balance = BalanceFor(*ann, c.Primary);
    o.SumChange = (c.Primary ? HouseAccounts->PlayerBalance() : HouseAccounts->PlayerBalance2()) - sum;
    const auto all = log_.Events();
    for (size_t i = events; i < all.size(); ++i) o.Events.push_back(all[i]);
    const std::vector<AccountTransaction> stored = PendingTransactions();
    // The date can be part of the comparison here because the caller has frozen the clock for both
    // runs.
    for (size_t i = transactions; i < stored.size(); ++i)
      o.Transactions.push_back(stored[i].Date + "|" + TransactionText(stored[i]));
    o.Notices = TakeAccountNotices();
    // A withdrawal that took something saved the account; one that took nothing left the other
    // changes waiting for a save.
    EXPECT_EQ(ann->Modified(), o.Taken.IsZero());
    WaitWritten();
    const std::string name = oneHold ? "Ann" : "Ann2";
    // Every column but the name, in order.
    std::string columns;
    // Builds one SQL expression that joins the columns with a bar. It starts at 1 because column 0
    // is the player name, which differs between the runs. In SQL a NULL column would turn the
    // whole text into NULL.
    for (int i = 1; i < kPlayersColumnCount; ++i) columns += std::string(i > 1 ? " || '|' || " : "") + kPlayersColumns[i];
    o.Stored = StoredPairs(DbPath(), "SELECT Player, " + columns + " FROM Players")[name];
    // When nothing was taken, the edits made above were not saved, so the row is not expected to
    // match the account.
    if (o.Taken > TMoney()) {
      std::string expected;
      // RowValues has to list its values in the order of kPlayersColumns, since both texts are
      // joined by position.
      const std::vector<std::string> row = ann->RowValues();
      for (size_t i = 1; i < row.size(); ++i) expected += (i > 1 ? "|" : "") + row[i];
      EXPECT_EQ(o.Stored, expected) << "the file holds the account as it is";
    }
    return o;
  }
};

TEST_P(WantedWithdrawal, InOneHoldAsInSteps) {
  const WantedCase& c = GetParam();
  // A guard object, so the clock runs again however the test is left. With a running clock the two
  // runs could fall into different seconds and their transaction dates would differ.
  struct Frozen {
    Frozen() { FreezeClock(Now()); }
    ~Frozen() { UnfreezeClock(); }
  } frozen;
  Outcome steps = Run(false);
  Outcome one = Run(true);
  EXPECT_EQ(one.Taken, M(c.Taken));
  EXPECT_EQ(one.Taken, steps.Taken);
  EXPECT_EQ(one.Balance, steps.Balance);
  EXPECT_EQ(one.Balance, M(c.Balance) - M(c.Taken));
  EXPECT_EQ(one.SumChange, -one.Taken);
  EXPECT_EQ(steps.SumChange, -steps.Taken);
  // The texts name the account: Ann2 took the steps.
  auto renamed = [](std::vector<std::string> lines) {
    for (std::string& l : lines)
      for (size_t at = l.find("Ann2"); at != std::string::npos; at = l.find("Ann2")) l.erase(at + 3, 1);
    return lines;
  };
  EXPECT_EQ(one.Events, renamed(steps.Events));
  EXPECT_EQ(one.Transactions, renamed(steps.Transactions));
  EXPECT_EQ(one.Notices, renamed(steps.Notices));
  // Here a refused withdrawal leaves no event, unlike DecBalanceFor, which books a take of 0.
  EXPECT_EQ(one.Events.empty(), one.Taken.IsZero()) << "nothing taken, nothing booked";
  EXPECT_EQ(one.Stored, steps.Stored);
}

INSTANTIATE_TEST_SUITE_P(Table, WantedWithdrawal, ::testing::ValuesIn(kWantedCases));

TEST(BalanceOperationsWithoutStore, AWantedWithdrawalFromADeletedAccountTakesNothingAndAsksNothing) {
  CapturedLog log;
  TAccountData ann("Ann");
  ann.LoadBalance(TMoney::FromUnits(20));
  TMoney bal, bal2;
  // From here on the account is marked deleted and its balance reads as zero.
  ann.DeleteRecord(bal, bal2);
  bool asked = false;
  std::string player;
  EXPECT_EQ(ann.DecBalanceForWanted(
                true, [&](TMoney) { asked = true; return TMoney::FromUnits(1); }, negAllow, "T", player),
            TMoney());
  // The deletion is noticed before the callback is asked for an amount, so a callback with side
  // effects does not run for a dead account.
  EXPECT_FALSE(asked);
  EXPECT_EQ(ann.Balance(), TMoney());
}

TEST(BalanceOperationsWithoutStore, ModifiedMarksEveryBalanceChangeAndOnlyThose) {
  CapturedLog log;
  TAccountData ann("Ann");
  ann.LoadBalance(TMoney::FromUnits(-5));
  // The balance is already below zero, so negZero has nothing to take and the account stays
  // unmodified.
  EXPECT_EQ(ann.DecBalance(TMoney::FromUnits(10), "T", negZero), TMoney());
  EXPECT_FALSE(ann.Modified()) << "nothing changed";
  EXPECT_EQ(ann.DecBalance(TMoney::FromUnits(10), "T", negSkip), TMoney());
  EXPECT_FALSE(ann.Modified());
  EXPECT_TRUE(ann.IncBalance(TMoney(), "T"));
  EXPECT_TRUE(ann.Modified()) << "a deposit of 0 still counts as a change";
  ann.SetModified(false);
  // The same balance is set again: the difference is 0, yet the account is marked as modified,
  // just as with the deposit of 0.
  EXPECT_EQ(ann.SetBalance(TMoney::FromUnits(-5), "T"), TMoney());
  EXPECT_TRUE(ann.Modified());
  ann.SetModified(false);
  EXPECT_EQ(ann.DecBalance(TMoney::FromUnits(1), "T", negAllow), TMoney::FromUnits(1));
  EXPECT_TRUE(ann.Modified());
  // With no store loaded a save queues nothing and Modified stays.
  ann.SaveAccount();
  EXPECT_TRUE(ann.Modified());
  ann.SetModified(false);
  std::string player;
  EXPECT_EQ(ann.DecBalanceForWanted(true, [](TMoney) { return TMoney::FromUnits(1); }, negAllow, "T", player),
            TMoney::FromUnits(1));
  EXPECT_TRUE(ann.Modified()) << "nothing could be queued: the change still waits for a save";
}

TEST(BalanceOperationsWithoutStore, AmountsAtTheLimitsAreRefusedNeverWrapped) {
  CapturedLog log;
  TAccountData ann("Ann");
  const TMoney max = TMoney::FromRaw(std::numeric_limits<int64_t>::max());
  const TMoney min = TMoney::FromRaw(std::numeric_limits<int64_t>::min());
  // Ten raw steps below the maximum: adding 11 would overflow by one and is refused whole, adding
  // 10 lands exactly on the limit.
  ann.LoadBalance(max - TMoney::FromRaw(10));
  EXPECT_FALSE(ann.IncBalance(TMoney::FromRaw(11), "T"));
  EXPECT_EQ(ann.Balance(), max - TMoney::FromRaw(10));
  EXPECT_TRUE(ann.IncBalance(TMoney::FromRaw(10), "T"));
  EXPECT_EQ(ann.Balance(), max);

  ann.LoadBalance(min + TMoney::FromRaw(10));
  EXPECT_EQ(ann.DecBalance(TMoney::FromRaw(11), "T", negAllow), TMoney());
  EXPECT_EQ(ann.Balance(), min + TMoney::FromRaw(10));
  // Both balances are valid values, but the net change from near the minimum to the maximum is
  // larger than 64 signed bits can hold, so the set is refused and returns 0.
  EXPECT_EQ(ann.SetBalance(max, "T"), TMoney()) << "the difference does not fit";
  EXPECT_EQ(ann.Balance(), min + TMoney::FromRaw(10));
  EXPECT_TRUE(log.HasError("refused"));

  // A mode that is none of the three takes nothing rather than anything.
  ann.LoadBalance(TMoney::FromUnits(5));
  EXPECT_EQ(ann.DecBalance(TMoney::FromUnits(10), "T", static_cast<TAllowNegative>(7)), TMoney());
  EXPECT_EQ(ann.Balance(), TMoney::FromUnits(5));
}

TEST(BalanceOperationsWithoutStore, BalanceCallbacksOnlyWhileTheGameServerRunsAndSwitchedOn) {
  CapturedLog log;
  SysVars::CallbackEnable->SetbValue(true);
  SysVars::CallbackBalance->SetbValue(true);
  SysVars::CallbackBalance2->SetbValue(false);
  SysVars::CallbackURL->SetsValue("http://127.0.0.1:9/cb");
  // The callback manager is shared between tests, so records queued earlier are dropped before
  // counting.
  CallbackManager->Clear();
  TAccountData ann("Ann");
  ann.LoadBalance(TMoney::FromUnits(20));

  // The withdrawal still happens and brings the balance from 20 to 19; only the callback is held
  // back.
  GlobalVar->SetRunning(false);
  ann.DecBalance(TMoney::FromUnits(1), "T", negAllow);
  EXPECT_EQ(CallbackManager->QueueCount(), 0);

  GlobalVar->SetRunning(true);
  // A carriage return separates the fields of a record, so the line break in the source has to
  // become " - ", or "Forged=1" would read as a field. The balance goes from 19 to -11.
  ann.DecBalance(TMoney::FromUnits(30), "Table\r\nForged=1", negAllow);
  ann.IncBalance2(TMoney::FromUnits(1), "T");  // CallbackBalance2 is off
  ann.DecBalance(TMoney::FromUnits(5), "T", negSkip);  // nothing taken: no callback
  ann.SetBalance(TMoney::FromUnits(4), "S");
  std::string record;
  ASSERT_TRUE(CallbackManager->QueueNext(record));
  // The time varies, so each record is compared only up to that field.
  const std::string time = "\rTime=";
  ASSERT_NE(record.find(time), std::string::npos);
  EXPECT_EQ(record.substr(0, record.find(time)),
            "Event=Balance\rPlayer=Ann\rChange=-30\rBalance=-11\rSource=Table - Forged=1");
  ASSERT_TRUE(CallbackManager->QueueNext(record));
  EXPECT_EQ(record.substr(0, record.find(time)), "Event=Balance\rPlayer=Ann\rChange=15\rBalance=4\rSource=S");
  // Two records in all: neither the switched-off second balance nor the withdrawal that took
  // nothing has queued one.
  EXPECT_FALSE(CallbackManager->QueueNext(record));

  SysVars::CallbackBalance2->SetbValue(true);
  ann.IncBalance2(TMoney::FromUnits(2), "T");
  ASSERT_TRUE(CallbackManager->QueueNext(record));
  // The earlier deposit of 1 did count although its callback was off, so 2 more give 3.
  EXPECT_EQ(record.substr(0, record.find(time)), "Event=Balance2\rPlayer=Ann\rChange=2\rBalance2=3\rSource=T");
  // The running flag is global, so it is switched off again for the tests that follow.
  GlobalVar->SetRunning(false);
}

TEST_F(AccountsStore, FeesRakeAndLoginsCountWithoutAnEvent) {
  TAccountData* ann = AddAccount("Ann");
  WaitWritten();
  const size_t transactions = PendingTransactions().size();
  TakeAccountNotices();
  const size_t events = log_.Events().size();
  ann->IncFees(TMoney::FromUnits(2));
  ann->IncFees2(TMoney::FromUnits(3));
  ann->IncRake(TMoney::FromRaw(12345), TMoney::FromRaw(1));
  ann->IncRake2(TMoney::FromUnits(1), TMoney::FromUnits(2));
  EXPECT_EQ(ann->IncLogins(), 1);
  EXPECT_EQ(ann->IncLogins(), 2);
  EXPECT_EQ(log_.Events().size(), events);
  EXPECT_EQ(PendingTransactions().size(), transactions);
  // Six changes to one account leave a single notice between them.
  EXPECT_EQ(TakeAccountNotices(), std::vector<std::string>{"Ref=Ann"});
  // Unlike a balance change, these counters are not queued at once. They reach the file through
  // the SaveAccount call below.
  EXPECT_TRUE(ann->Modified());
  ann->SaveAccount();
  Restart();
  // The account is looked up afresh after the restart instead of going on with the old pointer.
  // The lower-case key finds "Ann" too.
  DXHold<TAccountData> again(AccountList->GetKeyObject("ann"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->TFees(), TMoney::FromUnits(2));
  EXPECT_EQ(again->TFees2(), TMoney::FromUnits(3));
  EXPECT_EQ(again->ERake(), TMoney::FromRaw(12345)) << "a fraction of a cent survives the file";
  EXPECT_EQ(again->PRake(), TMoney::FromRaw(1));
  EXPECT_EQ(again->PRake2(), TMoney::FromUnits(2));
  EXPECT_EQ(again->Logins(), 2);
}

TEST_F(AccountsStore, DeletedAccountTakesNoFurtherChangeAndIsNeverSavedAgain) {
  TAccountData* ann = AddAccount("Ann");
  ann->IncBalance(TMoney::FromUnits(7), "T");
  ann->IncBalance2(TMoney::FromUnits(3), "T");
  WaitWritten();
  TMoney bal, bal2;
  ann->DeleteRecord(bal, bal2);
  EXPECT_EQ(bal, TMoney::FromUnits(7));
  EXPECT_EQ(bal2, TMoney::FromUnits(3));
  // Ann was the only account, so taking her balances out must bring both house sums back to zero.
  EXPECT_EQ(HouseAccounts->PlayerBalance(), TMoney());
  EXPECT_EQ(HouseAccounts->PlayerBalance2(), TMoney());
  EXPECT_EQ(LastEvent(log_), "Account|Account deleted for Ann with balance 7 balance2 3");
  EXPECT_EQ(PendingTransactions().size(), 2u) << "the deletion itself records no transaction";
  // A holder that still has the object can change nothing any more.
  EXPECT_FALSE(ann->IncBalance(TMoney::FromUnits(1), "late"));
  EXPECT_EQ(ann->DecBalance(TMoney::FromUnits(1), "late", negAllow), TMoney());
  ann->SetNote("late");
  ann->SaveAccount();
  // Waiting gives a wrongly queued save the time to reach the file, where the next check would
  // find the row again.
  WaitWritten();
  EXPECT_TRUE(StoredPairs(DbPath(), "SELECT Player, Balance FROM Players").empty());
}

}  // namespace
