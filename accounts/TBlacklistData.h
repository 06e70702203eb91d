#pragma once
// One blacklist entry: it bars a player name, an address (or address pattern) or a client computer,
// or a combination of them, from the site. The entries live in BlacklistList, keyed by their ID,
// which is drawn when the entry is made in memory and never stored (it changes at every start).
// Blacklist.db holds them (accounts/BlacklistStore.h).
//
// Each property reads its field under the object's read lock and writes it under the write lock.
#include <mutex>
#include <string>

#include "base/DXObject.h"
#include "base/DXObjectList.h"

class TBlacklistData : public DXObject {
 public:
  TBlacklistData(const std::string& ID, const std::string& Date, const std::string& Player, const std::string& IP,
                 const std::string& PC, const std::string& Match, const std::string& Note);

  // When the entry was made, "YYYY-MM-DD HH:MM".
  std::string Date();
  void SetDate(const std::string& v);
  // The key in BlacklistList.
  std::string ID();
  void SetID(const std::string& v);
  // An address or pattern ("*" for an octet or hextet), compared with MatchIPWhitelist; empty: not tested.
  std::string IP();
  void SetIP(const std::string& v);
  // "Any": any filled field that matches bars; "All": every filled field must match.
  std::string Match();
  void SetMatch(const std::string& v);
  std::string Note();
  void SetNote(const std::string& v);
  // A client computer identifier, compared exactly; empty: not tested.
  std::string PC();
  void SetPC(const std::string& v);
  // A player name, compared without regard to case; empty: not tested.
  std::string Player();
  void SetPlayer(const std::string& v);

 private:
  std::string Read(const std::string& field);
  void Write(std::string& field, const std::string& v);

  std::string FDate, FID, FIP, FMatch, FNote, FPC, FPlayer;
};

// Entry ID -> TBlacklistData, from the load at start-up for the life of the process.
extern DXObjectList* BlacklistList;
// Held for the whole of a save, a vacuum, or a console transfer of Blacklist.db (LockBlacklist).
extern std::recursive_mutex BlacklistLock;
