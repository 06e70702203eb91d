#include "sessions/SessionWalk.h"

#include "base/UnicodeText.h"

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
