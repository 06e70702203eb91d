#pragma once
// Walks over the player sessions for the packet builders.
//
// A walk picks its receivers in one pass under the session list's lock (reading each session's
// properties under its own lock, the documented order) and opens each receiver, then lets go of
// the list: packets are built and queued outside the list's lock, and a session removed meanwhile
// is still safe to use until its hold is released. Sessions made after the pick receive nothing.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/DXObject.h"
#include "sessions/TPlayerSession.h"
#include "settings/LanguageSlots.h"

using SessionHolds = std::vector<DXHold<TPlayerSession>>;

// Every session that pick(TPlayerSession&) accepts, opened, in key order. pick runs under the
// session list's lock: it may read the session's properties and nothing else.
template <class Pick>
SessionHolds OpenSessionsWhere(Pick&& pick) {
  SessionHolds picked;
  if (!PlayerSessions) return picked;
  struct Unlock {
    ~Unlock() { PlayerSessions->UnlockList(); }
  };
  std::vector<DXKeyEntry>& entries = PlayerSessions->LockList();
  Unlock unlock;
  for (DXKeyEntry& entry : entries) {
    auto* session = static_cast<TPlayerSession*>(entry.Obj);
    if (session && pick(*session) && session->OpenObj()) picked.emplace_back(session);
  }
  return picked;
}

// The sessions that have the table open (IsTableOpen), in key order, found through the index of
// open tables rather than by asking every session.
SessionHolds OpenTableViewers(const std::string& Table, const std::string& Type);

// The session of a logged-in player: the first in key order whose Player equals the name without
// regard to letter case (as account names are told apart); empty for an empty name or none.
DXHold<TPlayerSession> OpenPlayerSession(const std::string& Player);

// One packet text per language slot, each built the first time a receiver of that slot needs it
// (a slot outside 0 to 5 reads as slot 0, as the language texts do).
class PerLanguage {
 public:
  static int Slot(int lang) { return lang >= 0 && lang < kLanguageSlotCount ? lang : 0; }

  // build(slot) gives the JSON text of that slot.
  template <class Build>
  const std::string& For(int lang, Build&& build) {
    std::optional<std::string>& json = json_[static_cast<size_t>(Slot(lang))];
    if (!json) json = build(Slot(lang));
    return *json;
  }

 private:
  std::array<std::optional<std::string>, kLanguageSlotCount> json_;
};
