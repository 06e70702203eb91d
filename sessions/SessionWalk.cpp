#include "sessions/SessionWalk.h"

#include "base/UnicodeText.h"
#include "sessions/TableViewerIndex.h"

DXHold<TPlayerSession> OpenPlayerSession(const std::string& Player) {
  if (Player.empty() || !PlayerSessions) return {};
  bool found = false;
  SessionHolds first = OpenSessionsWhere([&](TPlayerSession& session) {
    if (found || !SameText(session.Player(), Player)) return false;
    found = true;
    return true;
  });
  if (first.empty()) return {};
  return std::move(first.front());
}

SessionHolds OpenTableViewers(const std::string& Table, const std::string& Type) {
  SessionHolds viewers;
  if (!PlayerSessions) return viewers;
  for (const TableViewerIndex::Viewer& v : TableViewers().Viewers(Type + Table)) {
    DXHold<TPlayerSession> session(PlayerSessions->GetKeyObject(v.first));
    // A session that ended, or another one that took its ID since, is no viewer.
    if (!session || session.get() != v.second || !session->IsTableOpen(Table, Type)) continue;
    viewers.push_back(std::move(session));
  }
  return viewers;
}
