#pragma once
// The recent-hands cache: the text of the last 1,000 hands played at any table, by hand number,
// for the remote API's hand-history request. A ring: once full, each new hand takes the place of
// the oldest. The cache lives in memory only.
//
// The key of a hand is its number up to the first "-" (the house's hand counter, unique in the
// server); the table's own count after it does not take part. Keys compare without regard to case.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class HandCache {
 public:
  static constexpr size_t kCapacity = 1000;

  explicit HandCache(size_t capacity = kCapacity);

  // Stores the hand, over the oldest entry when the cache is full.
  void Add(std::string_view HandNumber, std::string Text);
  // The same, handing back in Text the text of the entry it took the place of (empty while the
  // cache is not full): a table that joins every hand's text into it allocates none once warm.
  void Exchange(std::string_view HandNumber, std::string& Text);
  // The text of the first entry (in the ring's order) with the hand's key; empty when none.
  std::string Get(std::string_view HandNumber) const;
  size_t Size() const;
  void Clear();

  static std::string_view KeyOf(std::string_view HandNumber);

 private:
  mutable std::mutex lock_;
  size_t capacity_;
  std::vector<std::pair<std::string, std::string>> entries_;  // key, text
  // The entry a full cache overwrites next.
  size_t next_ = 0;
};

// The server's cache, shared by every table and the API (any thread).
HandCache& ServerHandCache();
void AddHandHistory(std::string_view HandNumber, std::string Text);
void ExchangeHandHistory(std::string_view HandNumber, std::string& Text);
std::string GetHandHistory(std::string_view HandNumber);
