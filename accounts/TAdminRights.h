#pragma once
// Console rights: the named profiles (each a rights text the console's rights editor writes: a flat
// JSON object of rights keys and "ReadOnly"/"ReadWrite"), stored in the Admin table of Accounts.db
// through the accounts writer, and the catalogue of every rights key in seven areas (sys, ring,
// trny, acct, conn, log, lang) with the label the rights editor shows for it.
//
// Profile names compare without regard to case, in memory and in the file: a profile stored again
// or deleted under another spelling replaces or removes the row of the old spelling too.
#include <map>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/UnicodeText.h"

class TAdminRights {
 public:
  using TKeyList = std::vector<std::string>;
  // (rights key, label) pairs in order, as a property table lists them.
  using TRightsEntries = std::vector<std::pair<std::string, std::string>>;
  // What the property tables of the layers above contribute to the catalogue, each in its order:
  // the cash-game and tournament tables (their property list, then their status property), the
  // account table (its edit list, then LoggedIn) and the connections view (its grid columns, the
  // column name as the label). A table that does not exist yet contributes nothing.
  struct TSources {
    TRightsEntries Ring, Trny, Acct, Conn;
  };

  TAdminRights() = default;
  TAdminRights(const TAdminRights&) = delete;
  TAdminRights& operator=(const TAdminRights&) = delete;

  // Fills the catalogue: each area's fixed entries, then its entries from the settings list or the
  // sources. Once at start-up, after every database is open.
  void InitKeys(const TSources& sources);

  // The profiles read from the Admin table by the accounts load (name, rights text), replacing
  // what was held. Of rows whose names differ only in case the first is kept; the others are
  // deleted from the file and logged.
  void LoadProfiles(const std::vector<std::pair<std::string, std::string>>& rows);

  bool ProfileExists(const std::string& Profile) const;
  // The names, sorted without regard to case, joined by "|"; empty for none.
  std::string GetProfiles() const;
  // The rights text as stored; empty for no such profile.
  std::string GetRights(const std::string& Profile) const;
  // Stores the profile (replacing one of the same name in any case, which takes this spelling), or
  // deletes it when Rights is empty; the change is queued for Accounts.db and logged as the event
  // "System": "Edit admin rights profile \"X\"" or "Delete admin rights profile \"X\"". Returns ""
  // or, for a name that cannot be stored (empty, holding "=" or a control character), the reason;
  // nothing is then changed.
  std::string SetRights(const std::string& Profile, const std::string& Rights);
  // "" for a name a profile may carry, else why not.
  static std::string CheckProfileName(const std::string& Profile);

  // The catalogue lists; they do not change after InitKeys.
  const TKeyList& GetSysKey() const { return SysKey; }
  const TKeyList& GetSysProp() const { return SysProp; }
  const TKeyList& GetRingKey() const { return RingKey; }
  const TKeyList& GetRingProp() const { return RingProp; }
  const TKeyList& GetTrnyKey() const { return TrnyKey; }
  const TKeyList& GetTrnyProp() const { return TrnyProp; }
  const TKeyList& GetAcctKey() const { return AcctKey; }
  const TKeyList& GetAcctProp() const { return AcctProp; }
  const TKeyList& GetConnKey() const { return ConnKey; }
  const TKeyList& GetConnProp() const { return ConnProp; }
  const TKeyList& GetLogKey() const { return LogKey; }
  const TKeyList& GetLogProp() const { return LogProp; }
  const TKeyList& GetLangKey() const { return LangKey; }
  const TKeyList& GetLangProp() const { return LangProp; }

  // Empties profiles and catalogue (tests; a new start).
  void Clear();

 private:
  mutable std::shared_mutex Lock;
  // Name as last stored -> rights text, ordered without regard to case.
  std::map<std::string, std::string, TextLess> Profiles;
  TKeyList SysKey, SysProp, RingKey, RingProp, TrnyKey, TrnyProp, AcctKey, AcctProp, ConnKey, ConnProp, LogKey,
      LogProp, LangKey, LangProp;
};

extern TAdminRights* AdminRights;
