#pragma once
// Sessions found by a key without asking every session: which sessions have which table open
// (key Type + Table) and which sessions a player is logged in on (key: the player's name). Keys
// are told apart without regard to case, as the sessions' lists and account names are; each entry
// names the session by its ID and its object, so that a session that ended and a newer one of the
// same ID are never confused.
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/DXObject.h"
#include "base/UnicodeText.h"

class TPlayerSession;

class SessionIndex {
 public:
  using Entry = std::pair<std::string, const TPlayerSession*>;  // session ID, object

  void Add(const std::string& key, const Entry& entry);
  void Remove(const std::string& key, const Entry& entry);
  // Whether any session is filed under the key: the builders ask first, so packets for nobody
  // are not built.
  // Inline for the empty index (one load, no call): a table asks at every packet.
  bool Has(const std::string& key) { return !Empty() && Filed(key); }
  // The same for the key prefix + name, put together only when some key is filed at all (a table
  // asks at every packet, and nobody watches most tables).
  bool Has(std::string_view prefix, const std::string& name) { return !Empty() && Filed(prefix, name); }
  // Whether no key is filed at all (one load, no lock).
  bool Empty() const { return count_.load(std::memory_order_acquire) == 0; }
  // The sessions filed under the key, in session-ID order.
  std::vector<Entry> Sessions(const std::string& key);
  // The sessions filed under the key, in session-ID order, each opened for the caller; a session
  // that ended (killed) is left out. Opening under the index's lock is what keeps this safe: a
  // session leaves the index in its destructor, so one still filed has not been freed.
  std::vector<DXHold<TPlayerSession>> Open(const std::string& key);

 private:
  // Has once some key is filed (looked up under the lock).
  bool Filed(const std::string& key);
  bool Filed(std::string_view prefix, const std::string& name);

  std::mutex lock_;  // a leaf but for the sessions' counter locks (Open), which take nothing
  std::map<std::string, std::set<Entry>, TextLess> keys_;
  // keys_.size(), written under lock_: an index with no key at all answers without the lock (the
  // tables ask for every packet whether anybody watches).
  std::atomic<size_t> count_{0};
};

// The indexes of the process (never freed: sessions end until the process does).
SessionIndex& TableViewers();
SessionIndex& PlayerLogins();
namespace session_index_detail {
// Each index once made: every packet to a player asks whether anybody is logged in, every packet of
// a table whether anybody views one, and while nobody does (bots, benchmarks) one load answers.
inline constinit std::atomic<const SessionIndex*> logins{nullptr};
inline constinit std::atomic<const SessionIndex*> viewers{nullptr};
inline bool Empty(const std::atomic<const SessionIndex*>& made, SessionIndex& (*make)()) {
  const SessionIndex* index = made.load(std::memory_order_acquire);
  return index ? index->Empty() : make().Empty();
}
}  // namespace session_index_detail
inline bool NobodyLoggedIn() {
  return session_index_detail::Empty(session_index_detail::logins, PlayerLogins);
}
inline bool NobodyViewsATable() {
  return session_index_detail::Empty(session_index_detail::viewers, TableViewers);
}
