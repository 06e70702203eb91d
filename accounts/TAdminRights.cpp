/*
 * Keeps a map from profile name to rights text, and seven pairs of parallel lists in which a key
 * and its label share an index. InitKeys appends to the lists, LoadProfiles fills the map from
 * stored rows, and SetRights changes the map and queues the matching database records. The writers
 * hold the lock exclusively; the profile readers share it and return copies. The record queue
 * belongs to AccountsManager, which therefore has to exist before profiles are loaded or edited.
 */
#include "accounts/TAdminRights.h"

#include <mutex>

#include "accounts/AccountsRecord.h"
#include "accounts/TAccountsManager.h"
#include "base/LogSink.h"
#include "settings/TSysVar.h"
#include "settings/TSysVarList.h"

TAdminRights* AdminRights = new TAdminRights;

namespace {

using TRightsEntries = TAdminRights::TRightsEntries;

// Both lists grow by one for each entry. A label is matched to its key by position, so an addition
// to one list alone would shift the labels of all later keys.
void Add(TAdminRights::TKeyList& keys, TAdminRights::TKeyList& props, const TRightsEntries& entries) {
  for (const auto& [key, label] : entries) {
    keys.push_back(key);
    props.push_back(label);
  }
}

// The ten fixed entries the cash-game and tournament areas share, under their prefix.
TRightsEntries GameButtons(const std::string& prefix) {
  return {{prefix + "NonCreator", "NonCreator Access"}, {prefix + "ViewButton", "Toolbar: View"},
          {prefix + "AddButton", "Toolbar: Add"},       {prefix + "CloneButton", "Toolbar: Clone"},
          {prefix + "EditButton", "Toolbar: Edit"},     {prefix + "DeleteButton", "Toolbar: Delete"},
          {prefix + "ImportButton", "Toolbar: Import"}, {prefix + "ExportButton", "Toolbar: Export"},
          {prefix + "MessageButton", "Toolbar: Message"}, {prefix + "ActionButton", "Toolbar: Action"}};
}

// With endsGroup false the record is tied to the one that follows it in the group. A record queued
// by itself keeps the default and forms a whole group.
AccountsRecord AdminRecord(AccountsRecordKind kind, std::vector<std::string> values, bool endsGroup = true) {
  AccountsRecord r;
  r.Kind = kind;
  r.Values = std::move(values);
  r.EndsGroup = endsGroup;
  return r;
}

}  // namespace

// Appends without clearing first, so a second call with no Clear in between would list the entries
// twice.
void TAdminRights::InitKeys(const TSources& sources) {
  std::unique_lock lk(Lock);
  Add(SysKey, SysProp,
      {{"sysDataFolder", "Browse: Data folder"},
       {"sysAllFolders", "Browse: All folders"},
       {"sysDownload", "Browse: Download"},
       {"sysStartButton", "Toolbar: Start"},
       {"sysStopButton", "Toolbar: Stop"},
       {"sysAdminButton", "Toolbar: Admin"},
       {"sysMessageButton", "Toolbar: Message"},
       {"sysThreads", "Show Threads"},
       {"VacuumDB", "Vacuum Databases"}});
  std::string section;
  for (TSysVar* v : *SysVarList) {
    // An entry with an empty key is a heading: its description goes in front of the labels that
    // follow, up to the next heading. After a heading "Network", a setting with key "Port" and
    // description "Listen port" gives the key "sysPort" and the label "Network: Listen port".
    if (v->Key().empty()) {
      section = v->Desc();
      continue;
    }
    SysKey.push_back("sys" + v->Key());
    SysProp.push_back(section + ": " + v->Desc());
  }

  Add(RingKey, RingProp, GameButtons("ring"));
  // Source entries arrive with complete keys; unlike the settings above, they get no prefix here.
  Add(RingKey, RingProp, sources.Ring);
  Add(TrnyKey, TrnyProp, GameButtons("trny"));
  Add(TrnyKey, TrnyProp, sources.Trny);

  Add(AcctKey, AcctProp,
      {{"acctNonCreator", "NonCreator Access"},
       {"acctAddButton", "Toolbar: Add"},
       {"acctCloneButton", "Toolbar: Clone"},
       {"acctEditButton", "Toolbar: Edit"},
       {"acctDeleteButton", "Toolbar: Delete"},
       {"acctImportButton", "Toolbar: Import"},
       {"acctExportButton", "Toolbar: Export"},
       {"acctHouseButton", "Toolbar: House"},
       {"acctChipsRegister", "Toolbar: Chips|Register"},
       {"acctEmailList", "Toolbar: Lists|Email"},
       {"acctBlacklist", "Toolbar: Lists|Blacklist"},
       {"acctTransactionsButton", "Toolbar: Transactions"}});
  Add(AcctKey, AcctProp, sources.Acct);

  Add(ConnKey, ConnProp,
      {{"connSearchButton", "Toolbar: Search"},
       {"connMessageButton", "Toolbar: Message"},
       {"connTerminateButton", "Toolbar: Terminate"},
       {"connDebugButton", "Toolbar: Debug"}});
  Add(ConnKey, ConnProp, sources.Conn);
  // The prefix "aconn" keeps these rights apart from those of the player connections:
  // "connMessageButton" and "aconnMessageButton" can be granted separately.
  Add(ConnKey, ConnProp,
      {{"aconnMessageButton", "Toolbar: Admin Message"},
       {"aconnTerminateButton", "Toolbar: Admin Terminate"},
       {"aconnID", "Admin SessionID"},
       {"aconnAdmin", "Admin Name"},
       {"aconnIP", "Admin IP"},
       {"aconnProxy", "Admin Proxy"},
       {"aconnCreated", "Admin Connect"},
       {"aconnLoggedIn", "Admin Login"},
       {"aconnLastAction", "Admin LastAct"}});

  Add(LogKey, LogProp, {{"logError", "Error Log"}, {"logEvent", "Event Log"}});

  Add(LangKey, LangProp,
      {{"langImportButton", "Toolbar: Import"},
       {"langExportButton", "Toolbar: Export"},
       {"lang1", "Language 1"},
       {"lang2", "Language 2"},
       {"lang3", "Language 3"},
       {"lang4", "Language 4"},
       {"lang5", "Language 5"}});
}

void TAdminRights::LoadProfiles(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::unique_lock lk(Lock);
  Profiles.clear();
  for (const auto& [name, rights] : rows) {
    // The map's order ignores case, so "ops" finds an earlier "Ops". The earlier row keeps both
    // its spelling and its rights text.
    auto it = Profiles.find(name);
    if (it == Profiles.end()) {
      Profiles.emplace(name, rights);
      continue;
    }
    // A row of an older file whose name differs only in case from one already read: it would come
    // back after every deletion of that profile.
    LogError("Rights profile \"" + name + "\" duplicates \"" + it->first + "\" in Accounts.db and was removed");
    AccountsManager->QueueAdd(AdminRecord(AccountsRecordKind::AdminDelete, {name}));
  }
}

bool TAdminRights::ProfileExists(const std::string& Profile) const {
  std::shared_lock lk(Lock);
  return Profiles.count(Profile) > 0;
}

std::string TAdminRights::GetProfiles() const {
  std::shared_lock lk(Lock);
  std::string names;
  for (const auto& [name, rights] : Profiles) {
    if (!names.empty()) names += '|';
    names += name;
  }
  return names;
}

std::string TAdminRights::GetRights(const std::string& Profile) const {
  std::shared_lock lk(Lock);
  auto it = Profiles.find(Profile);
  return it == Profiles.end() ? std::string() : it->second;
}

std::string TAdminRights::CheckProfileName(const std::string& Profile) {
  if (Profile.empty()) return "A rights profile needs a name";
  // Read as unsigned so that the bytes of a multi-byte UTF-8 character, 0x80 and up, pass. Where
  // char is signed they would be negative and fail the test for control characters.
  for (unsigned char c : Profile)
    if (c < 0x20 || c == 0x7F) return "A rights profile name cannot hold control characters";
  if (Profile.find('=') != std::string::npos) return "A rights profile name cannot hold \"=\"";
  return "";
}

std::string TAdminRights::SetRights(const std::string& Profile, const std::string& Rights) {
  const std::string refusal = CheckProfileName(Profile);
  if (!refusal.empty()) return refusal;
  // Held until the group is queued, so that two edits of one profile reach the queue in the order
  // in which the map took them.
  std::unique_lock lk(Lock);
  // With "Ops" stored and "ops" saved, the group becomes the delete of "Ops", which does not end
  // it, and then the update of "ops", which does.
  std::vector<AccountsRecord> group;
  auto it = Profiles.find(Profile);
  if (it != Profiles.end()) {
    // The row of the old spelling goes in the same transaction as the new one is written.
    if (it->first != Profile) group.push_back(AdminRecord(AccountsRecordKind::AdminDelete, {it->first}, false));
    // The old entry has to go before the emplace below, which leaves an existing key alone: the
    // map would otherwise keep the old spelling and the old rights.
    Profiles.erase(it);
  }
  if (!Rights.empty()) {
    Profiles.emplace(Profile, Rights);
    group.push_back(AdminRecord(AccountsRecordKind::AdminUpdate, {Profile, Rights}));
  } else {
    // Queued even when the map held no such profile, so a row that exists in the file alone is
    // removed as well.
    group.push_back(AdminRecord(AccountsRecordKind::AdminDelete, {Profile}));
  }
  AccountsManager->QueueGroup(std::move(group));
  LogEvent("System", std::string(Rights.empty() ? "Delete" : "Edit") + " admin rights profile \"" + Profile + "\"");
  return "";
}

void TAdminRights::Clear() {
  std::unique_lock lk(Lock);
  Profiles.clear();
  // Key and label lists have to be emptied together; a list left out would put the pairs out of
  // step at the next InitKeys.
  for (TKeyList* l : {&SysKey, &SysProp, &RingKey, &RingProp, &TrnyKey, &TrnyProp, &AcctKey, &AcctProp, &ConnKey,
                      &ConnProp, &LogKey, &LogProp, &LangKey, &LangProp})
    l->clear();
}
