#include "accounts/AccountTransactions.h"

#include <deque>
#include <mutex>

#include "accounts/AccountsBatch.h"
#include "accounts/TransactionStamp.h"
#include "base/LogSink.h"

namespace {

// The sink changes under both the money lock and `lock`: a thread holding either may call it.
struct Waiting {
  std::mutex lock;
  std::deque<AccountTransaction> records;
  AccountTransactionSink sink;
  uint64_t dropped = 0;
  bool dropping = false;
};

Waiting& State() {
  static Waiting* state = new Waiting;  // never freed: threads may record until the process ends
  return *state;
}

AccountTransactionView ViewOf(const AccountTransaction& t) {
  return AccountTransactionView{t.Date, t.Player, t.Currency, t.Change, t.Balance, t.Source};
}

}  // namespace

void AddTransaction(std::string_view player, std::string_view currency, std::string_view change,
                    std::string_view balance, std::string_view source) {
  // Also when dropped: it may start the pass's stamp.
  const AccountTransactionView t{TransactionStamp::DateView(), player, currency, change, balance, source};
  Waiting& s = State();
  // A balance change records inside its batch, which holds the money lock: with the sink in place
  // the waiting list's lock adds nothing (the sink keeps its own order).
  if (AccountsBatch::Active() && s.sink) {
    s.sink(t);
    return;
  }
  bool firstDrop = false;
  {
    std::lock_guard<std::mutex> lk(s.lock);
    if (s.sink) {
      s.sink(t);
      return;
    }
    if (s.records.size() >= kMaxWaitingTransactions) {
      ++s.dropped;
      firstDrop = !s.dropping;
      s.dropping = true;
    } else {
      s.records.push_back(AccountTransaction{std::string(t.Date), std::string(t.Player), std::string(t.Currency),
                                             std::string(t.Change), std::string(t.Balance), std::string(t.Source)});
      s.dropping = false;
    }
  }
  if (firstDrop)
    LogError("Transaction queue full (" + std::to_string(kMaxWaitingTransactions) +
             " limit); transactions are being dropped");
}

void SetAccountTransactionSink(AccountTransactionSink sink) {
  Waiting& s = State();
  AccountsBatch::MoneyHold money;
  std::lock_guard<std::mutex> lk(s.lock);
  s.sink = std::move(sink);
  if (!s.sink) return;
  while (!s.records.empty()) {
    s.sink(ViewOf(s.records.front()));
    s.records.pop_front();
  }
}

std::vector<AccountTransaction> WaitingTransactions() {
  Waiting& s = State();
  std::lock_guard<std::mutex> lk(s.lock);
  return std::vector<AccountTransaction>(s.records.begin(), s.records.end());
}

uint64_t DroppedTransactions() {
  Waiting& s = State();
  std::lock_guard<std::mutex> lk(s.lock);
  return s.dropped;
}

void ClearWaitingTransactions() {
  Waiting& s = State();
  std::lock_guard<std::mutex> lk(s.lock);
  s.records.clear();
  s.dropping = false;
}
