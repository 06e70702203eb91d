/*
 * Maps each key to a set of session entries under one mutex and mirrors the number of keys in an
 * atomic count, so Sessions and Open answer without locking while nothing is filed. Add and Remove
 * change map and count together. The two process-wide indexes are made on first use and published
 * for the header's inline checks.
 */
#include "sessions/SessionIndex.h"

#include "sessions/TPlayerSession.h"

void SessionIndex::Add(const std::string& key, const Entry& entry) {
  std::lock_guard<std::mutex> guard(lock_);
  // A set holds an equal entry once, so one Remove undoes repeated Adds.
  keys_[key].insert(entry);
  count_.store(keys_.size(), std::memory_order_release);
}

void SessionIndex::Remove(const std::string& key, const Entry& entry) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = keys_.find(key);
  if (it == keys_.end()) return;
  it->second.erase(entry);
  // Drops the key with its last entry, since Filed takes a key's presence to mean that somebody is
  // there.
  if (it->second.empty()) keys_.erase(it);
  count_.store(keys_.size(), std::memory_order_release);
}

std::vector<SessionIndex::Entry> SessionIndex::Sessions(const std::string& key) {
  if (count_.load(std::memory_order_acquire) == 0) return {};
  std::lock_guard<std::mutex> guard(lock_);
  auto it = keys_.find(key);
  if (it == keys_.end()) return {};
  return std::vector<Entry>(it->second.begin(), it->second.end());
}

std::vector<DXHold<TPlayerSession>> SessionIndex::Open(const std::string& key) {
  std::vector<DXHold<TPlayerSession>> opened;
  if (count_.load(std::memory_order_acquire) == 0) return opened;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = keys_.find(key);
  if (it == keys_.end()) return opened;
  // With room reserved, storing a hold needs no reallocation after its session was opened.
  opened.reserve(it->second.size());
  for (const Entry& e : it->second) {
    // The object's counter lock is a leaf too; releasing happens after this lock is let go.
    auto* session = const_cast<TPlayerSession*>(e.second);
    if (session->OpenObj()) opened.emplace_back(session);
  }
  return opened;
}

bool SessionIndex::Filed(const std::string& key) {
  std::lock_guard<std::mutex> guard(lock_);
  return keys_.find(key) != keys_.end();
}

bool SessionIndex::Filed(std::string_view prefix, const std::string& name) {
  std::string key;
  key.reserve(prefix.size() + name.size());
  key.append(prefix).append(name);
  return Filed(key);
}

namespace {
SessionIndex* MadeAndPublished(std::atomic<const SessionIndex*>& made) {
  auto* index = new SessionIndex;
  // Pairs with the acquire load in the header, so readers see the index fully built.
  made.store(index, std::memory_order_release);
  return index;
}
}  // namespace

SessionIndex& TableViewers() {
  static SessionIndex* index = MadeAndPublished(session_index_detail::viewers);
  return *index;
}

SessionIndex& PlayerLogins() {
  static SessionIndex* index = MadeAndPublished(session_index_detail::logins);
  return *index;
}
