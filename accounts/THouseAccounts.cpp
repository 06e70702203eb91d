/*
 * Keeps the house balances, two player totals and the hand and tournament counters in memory. A
 * balance is an atomic changed by a range-checked compare-and-swap, after which a delta for its
 * row is queued and an event logged; the player totals are kept in memory alone. Hand numbers are
 * drawn from an atomic too, while checkpoints under counterLock_ record how far they are known to
 * be stored. WaitForStoredHandNumber uses these to hold a caller back when the accounts writer
 * lags. LoadAccounts sets the starting state and has to run before numbers are drawn.
 */
#include "accounts/THouseAccounts.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <string_view>
#include <string>

#include "accounts/AccountsBatch.h"
#include "accounts/StoredMoney.h"
#include "accounts/TAccountsManager.h"
#include "base/LogSink.h"
#include "base/TSQLite3Database.h"
#include "base/TSQLite3Statement.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"

THouseAccounts* HouseAccounts = new THouseAccounts;

namespace {

struct Names {
  const char* Row;
  const char* Add;  // event text before the sign
  const char* Set;  // event text before the amount
};
// [account][0 primary, 1 secondary]
const Names kNames[5][2] = {
    {{"MasterAccount", "Master ", "Master set balance "}, {"MasterAccount2", "Master2 ", "Master set balance2 "}},
    {{"RingAccount", "Ring ", "Ring set balance "}, {"RingAccount2", "Ring2 ", "Ring set balance2 "}},
    {{"RakeAccount", "Rake ", "Rake account set balance "}, {"RakeAccount2", "Rake2 ", "Rake account set balance2 "}},
    {{"TourneyAccount", "Tourney ", "Tourney set balance "}, {"TourneyAccount2", "Tourney2 ", "Tourney set balance2 "}},
    {{"EntryFeeAccount", "Entry Fee ", "Entry Fee set balance "},
     {"EntryFeeAccount2", "Entry Fee2 ", "Entry Fee set balance2 "}},
};

// The enum value is the row index of kNames, so the table has to list the accounts in the enum's
// order; otherwise money would be booked to another account's row.
const Names& NamesOf(THouseAccount account, bool primary) { return kNames[static_cast<int>(account)][primary ? 0 : 1]; }

std::string Signed(TMoney amount) {
  std::string text = amount >= TMoney() ? "+" : "";
  text += MoneyText(amount);
  return text;
}

// Carries a value that replaces the row's content, as the counters need. Balances go through
// HouseAddRecord, which carries a change.
AccountsRecord HouseRecord(const char* row, std::string value) {
  return AccountsRecord{AccountsRecordKind::HouseUpdate, {row, std::move(value)}};
}

// A change of a balance's row by an amount, in the values of a row the queue gave back when one is
// kept (a table books its Ring row at every rebuy).
AccountsRecord HouseAddRecord(const char* row, TMoney amount) {
  AccountsRecord r{AccountsRecordKind::HouseAdd, {}};
  AccountsBatch::TakeSpareValues(AccountsRecordKind::HouseAdd, r.Values);
  // A spare list may come with another number of values or with none. Resizing keeps the strings
  // already there, so the assignments below can reuse their room.
  r.Values.resize(2);
  r.Values[0].assign(row);
  AssignStoredMoneyText(r.Values[1], amount);
  return r;
}

}  // namespace

const char* THouseAccounts::RowName(THouseAccount account, bool primary) { return NamesOf(account, primary).Row; }

// Rows are read and parsed into locals before a member is touched, so a failed read throws and
// leaves the former state as it was.
void THouseAccounts::LoadAccounts(TSQLite3Database& db, std::vector<std::string>& warnings) {
  std::vector<std::pair<std::string, std::string>> rows;
  auto stmt = db.Prepare("SELECT Name, Value FROM House");
  int rc;
  while ((rc = stmt->Step()) == SQLITE_ROW) rows.emplace_back(stmt->ColumnText(0), stmt->ColumnText(1));
  if (rc != SQLITE_DONE) throw ESQLite3Error("SQLite3 error: " + db.ErrorMessage(), rc);
  // Row names are compared without regard to case and the first match counts. For a missing row
  // the balance or counter stays 0, without a warning.
  auto find = [&rows](const char* name) -> const std::string* {
    for (const auto& r : rows)
      if (SameText(r.first, name)) return &r.second;
    return nullptr;
  };
  TMoney balances[kAccounts][2];
  for (int a = 0; a < kAccounts; ++a)
    for (int c = 0; c < 2; ++c) {
      const char* row = kNames[a][c].Row;
      const std::string* value = find(row);
      if (value && !StoredTextToMoney(*value, balances[a][c]))
        warnings.push_back("Accounts.db: House " + std::string(row) + " \"" + *value + "\" is no amount; loaded as 0");
    }
  int64_t counters[2] = {0, 0};
  const char* counterRows[2] = {"LastHandNumber", "LastTournamentNumber"};
  for (int i = 0; i < 2; ++i) {
    const std::string* value = find(counterRows[i]);
    if (!value) continue;
    // The fallback of -1 sends unreadable text down the same path as a stored negative number: the
    // counter becomes 0 and a warning is added.
    counters[i] = TextToInt64(*value, -1);
    if (counters[i] < 0) {
      counters[i] = 0;
      warnings.push_back("Accounts.db: House " + std::string(counterRows[i]) + " \"" + *value +
                         "\" is no count; loaded as 0");
    }
  }
  for (int a = 0; a < kAccounts; ++a)
    for (int c = 0; c < 2; ++c) balances_[a][c].store(balances[a][c].Raw());
  std::lock_guard<std::mutex> counters_(counterLock_);
  handNumber_ = counters[0];
  // The skip is only marked here; the first NextHandNumber applies it. Until then HandNumber shows
  // the loaded number.
  handSkipPending_ = counters[0] > 0;
  tourneyNumber_ = counters[1];
  // Before the first shuffle a row a skip past the loaded counter must be written: a crash after
  // hands dealt from here then starts past them, even when nothing had been stored before (a new
  // file's numbers start at 1 and go below the row: its floor stays 0).
  const int64_t base = handSkipPending_ ? SkippedHandNumber(counters[0]) : counters[0];
  paced_.store(base);
  // The floor starts one skip below the base. With a loaded count of 5000 the base is 5000 plus
  // the skip and the floor is 5000; it rises to the base once the load row is found written.
  storedFloor_.store(base - kHandNumberSkip);
  checkpoints_.clear();
  loadRowPending_ = true;
  loadRowFloor_ = base;
}

// Changes memory alone: no record is queued, so the stored rows keep their values.
void THouseAccounts::Reset() {
  for (auto& pair : balances_) pair[0].store(0), pair[1].store(0);
  player_[0].store(0);
  player_[1].store(0);
  std::lock_guard<std::mutex> counters(counterLock_);
  handNumber_ = tourneyNumber_ = 0;
  handSkipPending_ = false;
  paced_.store(0);
  storedFloor_.store(0);
  checkpoints_.clear();
  loadRowPending_ = false;
}

namespace {

// Adds to a tally saturating, as TMoney's += does, in one atomic step.
void AddSaturating(std::atomic<int64_t>& tally, TMoney amount) {
  int64_t old = tally.load(std::memory_order_relaxed);
  TMoney sum;
  // A failed exchange puts the current value into old, so the next round adds to what another
  // thread has just stored and no addition is lost.
  do sum = TMoney::FromRaw(old) + amount;
  while (!tally.compare_exchange_weak(old, sum.Raw(), std::memory_order_relaxed));
}

}  // namespace

TMoney THouseAccounts::Balance(THouseAccount account, bool primary) { return Load(account, primary); }

TMoney THouseAccounts::PlayerBalance() { return TMoney::FromRaw(player_[0].load(std::memory_order_relaxed)); }

TMoney THouseAccounts::PlayerBalance2() { return TMoney::FromRaw(player_[1].load(std::memory_order_relaxed)); }

void THouseAccounts::SetPlayerBalance(TMoney v) { player_[0].store(v.Raw()); }

void THouseAccounts::SetPlayerBalance2(TMoney v) { player_[1].store(v.Raw()); }

// The balances are loaded one after the other without a common lock, so a transfer running
// meanwhile can show in one account and not yet in the other.
void THouseAccounts::GetAll(TMoney& master, TMoney& ring, TMoney& rake, TMoney& tourney, TMoney& fee, TMoney& player) {
  master = Load(THouseAccount::Master, true);
  ring = Load(THouseAccount::Ring, true);
  rake = Load(THouseAccount::Rake, true);
  tourney = Load(THouseAccount::Tourney, true);
  fee = Load(THouseAccount::Fee, true);
  player = PlayerBalance();
}

void THouseAccounts::GetAll2(TMoney& master2, TMoney& ring2, TMoney& rake2, TMoney& tourney2, TMoney& fee2,
                             TMoney& player2) {
  master2 = Load(THouseAccount::Master, false);
  ring2 = Load(THouseAccount::Ring, false);
  rake2 = Load(THouseAccount::Rake, false);
  tourney2 = Load(THouseAccount::Tourney, false);
  fee2 = Load(THouseAccount::Fee, false);
  player2 = PlayerBalance2();
}

// The answer holds for this moment only, as another thread may move the balance right after it.
// Add therefore makes the same check again inside its exchange loop.
bool THouseAccounts::CanAdd(THouseAccount account, bool primary, TMoney amount) {
  TMoney ignored;
  return CheckedAdd(Load(account, primary), amount, ignored);
}

// The common part of IncBalance and TryIncBalance, which open the batch before calling it. On
// success balance is the new balance; on a refusal it is the one that stands, and nothing is
// queued.
bool THouseAccounts::Add(THouseAccount account, bool primary, TMoney amount, const std::string& source,
                         bool logRefusal, TMoney& balance) {
  const Names& names = NamesOf(account, primary);
  std::atomic<int64_t>& field = Field(account, primary);
  int64_t old = field.load(std::memory_order_relaxed);
  // The range is checked again in every round, because a failed exchange means that the balance
  // has moved and may now be closer to the limit.
  do {
    if (!CheckedAdd(TMoney::FromRaw(old), amount, balance)) {
      balance = TMoney::FromRaw(old);
      if (logRefusal)
        LogError(std::string("House ") + names.Row + " change of " + MoneyText(amount) +
                 " refused: the balance would leave the money range (" + source + ")");
      return false;
    }
  } while (!field.compare_exchange_weak(old, balance.Raw(), std::memory_order_relaxed));
  // Queued after the change, in the batch: the delta adds up whatever order the tables queue in.
  AccountsManager->QueueAdd(HouseAddRecord(names.Row, amount));
  // Written in the thread's own buffer, which keeps its room, at its size in one go: a table books
  // a rebuy and a rake here every hand.
  static const std::string kHouse = "House";
  char balanceBuf[kMoneyTextMax], amountBuf[kMoneyTextMax];
  const std::string_view balanceText(balanceBuf,
                                     static_cast<size_t>(WriteMoneyText(balanceBuf, balance) - balanceBuf));
  const std::string_view amountText(amountBuf, static_cast<size_t>(WriteMoneyText(amountBuf, amount) - amountBuf));
  const std::string_view add = names.Add;
  const bool plus = amount >= TMoney();
  constexpr std::string_view kBalance = " balance ";
  thread_local std::string event;
  // The size has to match the put calls below exactly, as they copy without a bound. If the
  // amounts print as 5 and 105, "Ring +5 balance 105 (Table 1)" takes 5 + 1 + 1 + 9 + 3 + 2 + 7 +
  // 1 = 29 characters.
  event.resize(add.size() + plus + amountText.size() + kBalance.size() + balanceText.size() + 2 + source.size() + 1);
  char* at = event.data();
  auto put = [&at](std::string_view v) {
    std::memcpy(at, v.data(), v.size());
    at += v.size();
  };
  put(add);
  if (plus) put("+");
  put(amountText);
  put(kBalance);
  put(balanceText);
  put(" (");
  put(source);
  put(")");
  LogEvent(kHouse, event);
  return true;
}

// Returns the balance after the change, or the unchanged one after a refusal. The result does not
// tell the two apart; a caller that must know uses TryIncBalance, which does not log the refusal.
TMoney THouseAccounts::IncBalance(THouseAccount account, bool primary, TMoney amount, const std::string& source) {
  AccountsBatch batch;
  TMoney balance;
  Add(account, primary, amount, source, true, balance);
  return balance;
}

bool THouseAccounts::TryIncBalance(THouseAccount account, bool primary, TMoney amount, const std::string& source) {
  AccountsBatch batch;
  TMoney balance;
  return Add(account, primary, amount, source, false, balance);
}

// Returns the change, not the new balance. Zero can mean a refusal or that the account already
// held this amount.
TMoney THouseAccounts::SetBalance(THouseAccount account, bool primary, TMoney amount, const std::string& source) {
  TMoney diff;
  return TrySetBalance(account, primary, amount, source, diff) ? diff : TMoney();
}

bool THouseAccounts::TrySetBalance(THouseAccount account, bool primary, TMoney amount, const std::string& source,
                                   TMoney& diff) {
  const Names& names = NamesOf(account, primary);
  AccountsBatch batch;
  std::atomic<int64_t>& field = Field(account, primary);
  int64_t old = field.load(std::memory_order_relaxed);
  do {
    // Two amounts within the money range can lie further apart than the range allows, for example
    // a large negative balance set to a large positive one, so the difference is checked too.
    if (!CheckedSub(amount, TMoney::FromRaw(old), diff)) {
      diff = TMoney();
      LogError(std::string("House ") + names.Row + " set to " + MoneyText(amount) +
               " refused: the change would leave the money range (" + source + ")");
      return false;
    }
  } while (!field.compare_exchange_weak(old, amount.Raw(), std::memory_order_relaxed));
  // The row gets the difference: with 100 held and 80 set, -20 is queued. Changes that other
  // threads queue at the same time then still add up to the balance in memory, whatever their
  // order.
  AccountsManager->QueueAdd(HouseAddRecord(names.Row, diff));
  LogEvent("House", names.Set + MoneyText(amount) + " net " + Signed(diff) + " (" + source + ")");
  return true;
}

void THouseAccounts::IncPlayerBalance(TMoney amount) { AddSaturating(player_[0], amount); }

void THouseAccounts::IncPlayerBalance2(TMoney amount) { AddSaturating(player_[1], amount); }

// Expects counterLock_ to be held. Works from the front and stops at the first unwritten mark:
// with checkpoints 100, 200 and 300 of which the first two are written, the floor becomes 200 and
// 300 stays.
void THouseAccounts::DropWrittenCheckpoints() {
  while (!checkpoints_.empty() && AccountsManager->MarkWritten(checkpoints_.front().mark)) {
    storedFloor_.store(checkpoints_.front().number);
    checkpoints_.pop_front();
  }
}

// Close to the largest int64_t the sum would overflow, so the counter is then returned without a
// skip.
int64_t THouseAccounts::SkippedHandNumber(int64_t counter) {
  return counter < std::numeric_limits<int64_t>::max() - kHandNumberSkip ? counter + kHandNumberSkip : counter;
}

// The row is queued with the lock still held, so the values enter the queue in rising order;
// otherwise a smaller number could be queued last. At the largest int64_t the counter stands still
// and repeats that value.
int64_t THouseAccounts::NextCounter(int64_t& counter, const char* row) {
  std::lock_guard<std::mutex> guard(counterLock_);
  if (counter < std::numeric_limits<int64_t>::max()) ++counter;
  const int64_t value = counter;
  AccountsManager->QueueNow(HouseRecord(row, IntText(value)));
  return value;
}

int64_t THouseAccounts::NextHandNumber() {
  // The outer test spares later calls the lock. The inner one lets a single thread apply the skip
  // when several draw their first number together; a second skip would waste a whole range of
  // numbers.
  if (handSkipPending_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(counterLock_);
    if (handSkipPending_.load(std::memory_order_relaxed)) {
      handNumber_.store(SkippedHandNumber(handNumber_.load()));
      // Cleared after the skipped number is stored, with release order, so that a thread which
      // reads false above also sees the new number.
      handSkipPending_.store(false, std::memory_order_release);
    }
  }
  int64_t number = handNumber_.load(std::memory_order_relaxed), next;
  do next = number < std::numeric_limits<int64_t>::max() ? number + 1 : number;
  while (!handNumber_.compare_exchange_weak(number, next));
  number = next;
  AccountsManager->QueueCounter(HouseRecord("LastHandNumber", std::string()), handNumber_, &handQueued_);
  paced_.store(number, std::memory_order_relaxed);
  // Numbers divisible by kHandNumberWake leave a checkpoint and wake the writer. Between them the
  // floor can rise only by older checkpoints, so the distance tested in WaitForStoredHandNumber
  // grows in steps of this size even with a prompt writer.
  if (number % kHandNumberWake == 0) {
    if (AccountsManager->DBReady()) {
      // The mark is read after the row was queued: the row is written once the mark is.
      const uint64_t mark = AccountsManager->QueueMark();
      std::lock_guard<std::mutex> guard(counterLock_);
      // Dropping the written ones here keeps the list short even if WaitForStoredHandNumber is
      // seldom called.
      DropWrittenCheckpoints();
      checkpoints_.push_back({number, mark});
    }
    AccountsManager->WakeWriter();
  }
  return number;
}

// Returns once paced_ is at most kHandNumberPace above storedFloor_. Were the pace 100, with
// numbers at 350 and the floor at 200, the gap of 150 would make it wait for the oldest
// checkpoint; when that one, at 300, is written, the gap is 50 and it returns.
void THouseAccounts::WaitForStoredHandNumber() {
  // Whichever way it ends, the wait counts (HeldBackNs).
  struct Count {
    std::atomic<uint64_t>& ns;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~Count() {
      ns.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count(),
                   std::memory_order_relaxed);
    }
  } count{heldBackNs_};
  for (;;) {
    uint64_t mark = 0;
    {
      std::lock_guard<std::mutex> guard(counterLock_);
      if (loadRowPending_) {
        // Cleared under the lock, so one thread alone queues the load row, and cleared even when
        // the database is not ready, so it is not tried again before the next load.
        loadRowPending_ = false;
        if (AccountsManager->DBReady()) {
          // At least 1, so that a start after a crash skips even when nothing had been stored.
          AccountsManager->QueueNow(HouseRecord("LastHandNumber", IntText(std::max<int64_t>(loadRowFloor_, 1))));
          checkpoints_.push_back({loadRowFloor_, AccountsManager->QueueMark()});
        }
      }
      DropWrittenCheckpoints();
      if (paced_.load() - storedFloor_.load() <= kHandNumberPace) return;
      if (checkpoints_.empty()) {
        // Nothing is queued that could be waited for (nothing is loaded): no pacing.
        storedFloor_.store(paced_.load());
        return;
      }
      // The mark is copied out and the lock released before the wait. Held through it, the lock
      // would block NextTourneyNumber, and NextHandNumber at its next checkpoint.
      mark = checkpoints_.front().mark;
    }
    if (!AccountsManager->WaitMarkWritten(mark)) {
      // No writer runs, or none will write again: waiting would only stop the tables.
      std::lock_guard<std::mutex> guard(counterLock_);
      // The old marks can no longer be waited for. With the list empty and the floor raised to the
      // current number, the caller goes on and the gap is counted from here.
      checkpoints_.clear();
      storedFloor_.store(paced_.load());
      return;
    }
  }
}

// Tournament numbers go on directly after the loaded count, with no skip and no pacing; each is
// queued with its own value.
int64_t THouseAccounts::NextTourneyNumber() { return NextCounter(tourneyNumber_, "LastTournamentNumber"); }

int64_t THouseAccounts::HandNumber() { return handNumber_.load(); }

int64_t THouseAccounts::TourneyNumber() {
  // tourneyNumber_ is changed under this lock in NextCounter, so it is read under it too;
  // handNumber_ above is atomic and needs none.
  std::lock_guard<std::mutex> guard(counterLock_);
  return tourneyNumber_;
}
