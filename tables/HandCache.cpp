#include "tables/HandCache.h"

#include "base/UnicodeText.h"

HandCache::HandCache(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

std::string_view HandCache::KeyOf(std::string_view HandNumber) { return HandNumber.substr(0, HandNumber.find('-')); }

void HandCache::Add(std::string_view HandNumber, std::string Text) {
  std::string key(KeyOf(HandNumber));
  std::lock_guard<std::mutex> g(lock_);
  if (entries_.size() < capacity_) {
    entries_.emplace_back(std::move(key), std::move(Text));
  } else {
    entries_[next_].first = std::move(key);
    entries_[next_].second = std::move(Text);
  }
  next_ = next_ + 1 >= capacity_ ? 0 : next_ + 1;
}

void HandCache::Exchange(std::string_view HandNumber, std::string& Text) {
  std::lock_guard<std::mutex> g(lock_);
  if (entries_.size() < capacity_) {
    entries_.emplace_back(std::string(KeyOf(HandNumber)), std::move(Text));
    Text.clear();
  } else {
    entries_[next_].first.assign(KeyOf(HandNumber));
    entries_[next_].second.swap(Text);
  }
  next_ = next_ + 1 >= capacity_ ? 0 : next_ + 1;
}

std::string HandCache::Get(std::string_view HandNumber) const {
  const std::string_view key = KeyOf(HandNumber);
  std::lock_guard<std::mutex> g(lock_);
  for (const auto& [k, text] : entries_)
    if (SameText(k, key)) return text;
  return std::string();
}

size_t HandCache::Size() const {
  std::lock_guard<std::mutex> g(lock_);
  return entries_.size();
}

void HandCache::Clear() {
  std::lock_guard<std::mutex> g(lock_);
  entries_.clear();
  next_ = 0;
}

HandCache& ServerHandCache() {
  static HandCache cache;
  return cache;
}

void AddHandHistory(std::string_view HandNumber, std::string Text) {
  ServerHandCache().Add(HandNumber, std::move(Text));
}

void ExchangeHandHistory(std::string_view HandNumber, std::string& Text) {
  ServerHandCache().Exchange(HandNumber, Text);
}

std::string GetHandHistory(std::string_view HandNumber) { return ServerHandCache().Get(HandNumber); }
