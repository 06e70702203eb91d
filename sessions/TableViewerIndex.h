#pragma once
// Which sessions have which table open, kept beside each session's own list of open tables so that
// a table packet finds its few viewers without asking every session. Keys are Type + Table, told
// apart without regard to case as the sessions' lists do; each entry names the session by its ID
// and its object, so that a session that ended and a newer one of the same ID are never confused.
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/UnicodeText.h"

class TPlayerSession;

class TableViewerIndex {
 public:
  using Viewer = std::pair<std::string, const TPlayerSession*>;  // session ID, object

  void Add(const std::string& key, const Viewer& viewer);
  void Remove(const std::string& key, const Viewer& viewer);
  // Whether anybody has the table open: the builders ask first, so packets for nobody are not built.
  bool HasViewers(const std::string& key);
  // The viewers of the table in session-ID order.
  std::vector<Viewer> Viewers(const std::string& key);

 private:
  std::mutex lock_;  // a leaf: nothing else is taken while it is held
  std::map<std::string, std::set<Viewer>, TextLess> tables_;
};

// The one index of the process (never freed: sessions end until the process does).
TableViewerIndex& TableViewers();
