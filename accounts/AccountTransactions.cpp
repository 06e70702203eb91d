#include "accounts/AccountTransactions.h"

#include <deque>
#include <mutex>

#include "accounts/TransactionStamp.h"
#include "base/LogSink.h"

namespace {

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

}  // namespace

namespace {

// Hands the record make() builds to the sink, or keeps it; a record dropped at the bound is not
// built.
template <class Make>
void Add(Make make) {
  Waiting& s = State();
  bool firstDrop = false;
  {
    std::lock_guard<std::mutex> lk(s.lock);
    if (s.sink) {
      s.sink(make());
      return;
    }
    if (s.records.size() >= kMaxWaitingTransactions) {
      ++s.dropped;
      firstDrop = !s.dropping;
      s.dropping = true;
    } else {
      s.records.push_back(make());
      s.dropping = false;
    }
  }
  if (firstDrop)
    LogError("Transaction queue full (" + std::to_string(kMaxWaitingTransactions) +
             " limit); transactions are being dropped");
}

}  // namespace

void AddTransaction(const std::string& player, const std::string& currency, const std::string& change,
                    const std::string& balance, const std::string& source) {
  std::string date = TransactionStamp::DateNow();  // also when dropped: it may start the pass's stamp
  Add([&] { return AccountTransaction{std::move(date), player, currency, change, balance, source}; });
}

void AddTransaction(const std::string& player, const char* currency, std::string&& change, std::string&& balance,
                    const std::string& source) {
  std::string date = TransactionStamp::DateNow();
  Add([&] {
    return AccountTransaction{std::move(date), player, currency, std::move(change), std::move(balance), source};
  });
}

void SetAccountTransactionSink(AccountTransactionSink sink) {
  Waiting& s = State();
  std::lock_guard<std::mutex> lk(s.lock);
  s.sink = std::move(sink);
  if (!s.sink) return;
  while (!s.records.empty()) {
    s.sink(std::move(s.records.front()));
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
