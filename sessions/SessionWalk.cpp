#include "sessions/SessionWalk.h"

#include "base/UnicodeText.h"
#include "sessions/SessionIndex.h"

DXHold<TPlayerSession> OpenPlayerSession(const std::string& Player) {
  // Nobody logged in at all (the bots' players, a table with nobody watching): no lookup.
  if (Player.empty() || !PlayerSessions || NobodyLoggedIn()) return {};
  for (const SessionIndex::Entry& e : PlayerLogins().Sessions(Player)) {
    DXHold<TPlayerSession> session(PlayerSessions->GetKeyObject(e.first));
    // A session that ended, or another one that took its ID since, is not the player's.
    if (!session || session.get() != e.second || !SameText(session->Player(), Player)) continue;
    return session;
  }
  return {};
}

SessionHolds OpenTableViewers(const std::string& Table, const std::string& Type) {
  // A session leaves the list of sessions only by being killed, and then opens no more: the index
  // alone tells the viewers, without a search of the list or a look at each session's tables.
  if (!PlayerSessions) return {};
  return TableViewers().Open(Type + Table);
}
