#pragma once
// The recent-hands cache: the text of the last 1,000 hands played at any table, by hand number,
// for the remote API's hand-history request. A ring: once full, each new hand takes the place of
// the oldest. The cache lives in memory only.
//
// The key of a hand is its number up to the first "-" (the house's hand counter, unique in the
// server); the table's own count after it does not take part. Keys compare without regard to case.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class HandCache {
 public:
  static constexpr size_t kCapacity = 1000;
  // A text's buffer may have this much room beyond twice its size before the cache copies it.
  static constexpr size_t kSpareRoom = 256;

  // A hand's text held by the cache and by the table that wrote it: nobody changes it while it is
  // held by more than one.
  using SharedText = std::shared_ptr<std::string>;

  // A writer's read-only hold on a text it shared. It lets go under the cache's lock, so the cache
  // sees the last hold gone before it hands the buffer to another writer.
  class Hold {
   public:
    Hold() = default;
    ~Hold() { Reset(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    explicit operator bool() const { return text_ != nullptr; }
    const std::string& operator*() const { return *text_; }
    const std::string* operator->() const { return text_.get(); }
    void Reset();

   private:
    friend class HandCache;
    HandCache* cache_ = nullptr;
    SharedText text_;
  };

  explicit HandCache(size_t capacity = kCapacity);

  // Stores the hand, over the oldest entry when the cache is full.
  void Add(std::string_view HandNumber, std::string Text);
  // The same without a copy (unless the buffer has more than twice the text's room: the cache
  // then takes a copy of the text's size): the hand's text is the first Shown bytes of *Text, which
  // the caller may go on reading but never changes. Hands back in Text the buffer of the entry it took the
  // place of when nobody else holds it (a table writes its next hand into it), else null. With a
  // hold, the caller's hold moves to this text. Other holders let go only through a Hold.
  void Share(std::string_view HandNumber, SharedText& Text, size_t Shown, Hold* hold = nullptr);
  // The text of the first entry (in the ring's order) with the hand's key; empty when none.
  std::string Get(std::string_view HandNumber) const;
  size_t Size() const;
  // The bytes the cached texts' buffers take.
  size_t Room() const;
  void Clear();

  static std::string_view KeyOf(std::string_view HandNumber);

 private:
  mutable std::mutex lock_;
  size_t capacity_;
  struct Entry {
    std::string key;
    SharedText text;
    size_t shown = 0;  // the hand's text is text's first shown bytes
  };
  std::vector<Entry> entries_;
  // The entry a full cache overwrites next.
  size_t next_ = 0;
};

// The server's cache, shared by every table and the API (any thread).
HandCache& ServerHandCache();
void AddHandHistory(std::string_view HandNumber, std::string Text);
void ShareHandHistory(std::string_view HandNumber, HandCache::SharedText& Text, size_t Shown,
                      HandCache::Hold* hold = nullptr);
std::string GetHandHistory(std::string_view HandNumber);
