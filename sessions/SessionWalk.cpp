#include "sessions/SessionWalk.h"

#include "base/UnicodeText.h"
#include "sessions/SessionIndex.h"

DXHold<TPlayerSession> OpenPlayerSession(const std::string& Player) {
  if (Player.empty() || !PlayerSessions) return {};
  for (const SessionIndex::Entry& e : PlayerLogins().Sessions(Player)) {
    DXHold<TPlayerSession> session(PlayerSessions->GetKeyObject(e.first));
    // A session that ended, or another one that took its ID since, is not the player's.
    if (!session || session.get() != e.second || !SameText(session->Player(), Player)) continue;
    return session;
  }
  return {};
}

SessionHolds OpenTableViewers(const std::string& Table, const std::string& Type) {
  SessionHolds viewers;
  if (!PlayerSessions) return viewers;
  for (const SessionIndex::Entry& v : TableViewers().Sessions(Type + Table)) {
    DXHold<TPlayerSession> session(PlayerSessions->GetKeyObject(v.first));
    // A session that ended, or another one that took its ID since, is no viewer.
    if (!session || session.get() != v.second || !session->IsTableOpen(Table, Type)) continue;
    viewers.push_back(std::move(session));
  }
  return viewers;
}
