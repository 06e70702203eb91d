// Rights profiles stored through the accounts writer, and the rights catalogue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/TAdminRights.h"
#include "settings/SystemSettings.h"
#include "settings/TSysVar.h"
#include "settings/TSysVarList.h"
#include "AccountsTestSupport.h"

namespace {

// Saves, replaces and deletes rights profiles, then checks what is left in memory, in the event
// log and in the Admin table, and checks the lists of rights keys and labels. The profile tests
// share the global AdminRights, so the fixture empties it before and after each one. Saves reach
// the file through a queue, which is why a test waits for the writer before it reads rows or
// restarts. The catalogue test builds its own TAdminRights objects instead, and needs the settings
// list built before it calls InitKeys.
class AdminRightsTest : public AccountsStore {
 protected:
  void SetUp() override {
    AccountsStore::SetUp();
    AdminRights->Clear();
  }
  void TearDown() override {
    // The reverse of SetUp: the profiles go while the store beneath them is still up.
    AdminRights->Clear();
    AccountsStore::TearDown();
  }
  // A new start: everything written, Accounts.db loaded again and the profiles read from it.
  void RestartWithProfiles() {
    // Without this wait the reload could read a file that still lacks the last queued save or
    // delete.
    WaitWritten();
    Restart();
    AdminRights->LoadProfiles(AccountsManager->AdminProfiles());
  }
  // Reads the file directly, past AdminRights. The map compares names byte by byte, so "Mods" and
  // "mods" left side by side would show as two entries.
  std::map<std::string, std::string> Rows() { return StoredPairs(DbPath(), "SELECT Name, Value FROM Admin"); }
};

TEST_F(AdminRightsTest, ProfilesSortedWithoutCaseAndTextsKeptAsGiven) {
  EXPECT_EQ(AdminRights->GetProfiles(), "");
  const std::string rights = "{\"sysStartButton\":\"ReadWrite\",\"acctBalance\":\"ReadOnly\",\"logError\":\"\"}";
  // SetRights returns an empty string when it accepts the call and the reason when it refuses.
  EXPECT_EQ(AdminRights->SetRights("beta", "{}"), "");
  EXPECT_EQ(AdminRights->SetRights("Alpha", rights), "");
  EXPECT_EQ(AdminRights->SetRights("gamma", "{\"x\":1}"), "");
  EXPECT_EQ(AdminRights->GetProfiles(), "Alpha|beta|gamma");
  EXPECT_EQ(AdminRights->GetRights("alpha"), rights);
  EXPECT_TRUE(AdminRights->ProfileExists("GAMMA"));
  EXPECT_FALSE(AdminRights->ProfileExists("delta"));
  // A missing profile gives an empty text. That cannot be mistaken for a stored one, because
  // saving an empty text deletes the profile.
  EXPECT_EQ(AdminRights->GetRights("delta"), "");

  // Another spelling replaces the profile and takes its spelling.
  EXPECT_EQ(AdminRights->SetRights("BETA", "{\"new\":1}"), "");
  EXPECT_EQ(AdminRights->GetProfiles(), "Alpha|BETA|gamma");
  EXPECT_EQ(AdminRights->GetRights("beta"), "{\"new\":1}");

  // An empty text deletes; deleting what does not exist is still queued and logged.
  EXPECT_EQ(AdminRights->SetRights("gamma", ""), "");
  EXPECT_FALSE(AdminRights->ProfileExists("gamma"));
  EXPECT_EQ(AdminRights->GetRights("gamma"), "");
  EXPECT_EQ(AdminRights->SetRights("nobody", ""), "");
  EXPECT_EQ(AdminRights->GetProfiles(), "Alpha|BETA");

  // Six accepted SetRights calls give six events in call order, each with the spelling the caller
  // passed. Replacing "beta" by "BETA" counts as an edit, not as a delete and an edit.
  const std::vector<std::string> expected = {
      "System|Edit admin rights profile \"beta\"",   "System|Edit admin rights profile \"Alpha\"",
      "System|Edit admin rights profile \"gamma\"",  "System|Edit admin rights profile \"BETA\"",
      "System|Delete admin rights profile \"gamma\"", "System|Delete admin rights profile \"nobody\"",
  };
  std::vector<std::string> events;
  // Other events of the store may stand in the same log, so only the profile events are picked out
  // before the exact comparison.
  for (const std::string& e : log_.Events())
    if (e.find("admin rights profile") != std::string::npos) events.push_back(e);
  EXPECT_EQ(events, expected);

  WaitWritten();
  // The old "beta" row must be gone as well: a replacement under another spelling may not leave
  // the earlier row behind.
  EXPECT_EQ(Rows(), (std::map<std::string, std::string>{{"Alpha", rights}, {"BETA", "{\"new\":1}"}}));
}

TEST_F(AdminRightsTest, AProfileSavedAndDeletedInAnotherCaseIsGoneAfterARestart) {
  EXPECT_EQ(AdminRights->SetRights("Mods", "{\"acctBalance\":\"ReadOnly\"}"), "");
  // Waiting here puts the "Mods" row into the file before the delete for "mods" is queued, so the
  // delete has to find a stored row whose spelling differs.
  WaitWritten();
  EXPECT_EQ(AdminRights->SetRights("mods", ""), "");
  RestartWithProfiles();
  EXPECT_FALSE(AdminRights->ProfileExists("Mods"));
  EXPECT_EQ(AdminRights->GetProfiles(), "");
  EXPECT_TRUE(Rows().empty());

  // Saved again under a third spelling: one profile, one row, the last spelling and text.
  EXPECT_EQ(AdminRights->SetRights("Mods", "{\"a\":1}"), "");
  // Again the first spelling is on disk before the second arrives, so the save of "MODS" must
  // displace an existing "Mods" row.
  WaitWritten();
  EXPECT_EQ(AdminRights->SetRights("MODS", "{\"b\":2}"), "");
  RestartWithProfiles();
  EXPECT_EQ(AdminRights->GetProfiles(), "MODS");
  EXPECT_EQ(AdminRights->GetRights("mods"), "{\"b\":2}");
  EXPECT_EQ(Rows(), (std::map<std::string, std::string>{{"MODS", "{\"b\":2}"}}));
}

TEST_F(AdminRightsTest, CaseTwinsOfAnOlderFileLoadOnceAndLeaveTheFile) {
  WaitWritten();
  // The accounts are unloaded so that the test can write to the file through a connection of its
  // own.
  UnloadAccounts();
  {
    // The inner block destroys this connection before LoadAccounts opens the same file.
    TSQLite3Database db;
    db.Open(DbPath());
    // Direct inserts go round SetRights, which would have merged the two spellings into one
    // profile.
    db.Execute("INSERT INTO Admin VALUES ('Team', '{\"first\":1}')");
    db.Execute("INSERT INTO Admin VALUES ('team', '{\"second\":2}')");
  }
  ASSERT_TRUE(AccountsManager->LoadAccounts());
  AdminRights->LoadProfiles(AccountsManager->AdminProfiles());
  // One surviving name has 4 characters, while both would give "Team|team" with 9. Which of the
  // two spellings wins is left open.
  EXPECT_EQ(AdminRights->GetProfiles().size(), 4u);
  EXPECT_TRUE(log_.HasError("duplicates"));
  // A third spelling has to remove both twins from the file. A row left behind would come back as
  // a profile at the restart.
  AdminRights->SetRights("TEAM", "");
  RestartWithProfiles();
  EXPECT_EQ(AdminRights->GetProfiles(), "");
  EXPECT_TRUE(Rows().empty());
}

TEST_F(AdminRightsTest, NamesThatCannotBeStoredAreRefusedWithAReason) {
  struct Case {
    std::string name;
    const char* reason;
  };
  // The name with the embedded zero is built with an explicit length of 5, since a plain literal
  // would end at "nul", a name without any control character.
  const Case cases[] = {
      {"", "A rights profile needs a name"},
      {"a=b", "A rights profile name cannot hold \"=\""},
      {"=", "A rights profile name cannot hold \"=\""},
      {"tab\there", "A rights profile name cannot hold control characters"},
      {"line\r\nbreak", "A rights profile name cannot hold control characters"},
      {std::string("nul\0x", 5), "A rights profile name cannot hold control characters"},
      {"del\x7F", "A rights profile name cannot hold control characters"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AdminRights->SetRights(c.name, "{}"), c.reason) << c.name;
    // Deleting is refused with the same reason as saving, so the name is checked whatever the text
    // is.
    EXPECT_EQ(AdminRights->SetRights(c.name, ""), c.reason) << c.name;
  }
  EXPECT_EQ(AdminRights->GetProfiles(), "");
  // A refused call must leave no profile event. If one had been logged by the last call, it would
  // be the newest entry.
  EXPECT_TRUE(log_.Events().empty() || log_.Events().back().find("rights profile") == std::string::npos);
  // Blanks, accents and punctuation are fine.
  EXPECT_EQ(AdminRights->SetRights("Table Bosses (ÉU) #2", "{}"), "");
  WaitWritten();
  EXPECT_EQ(Rows().count("Table Bosses (ÉU) #2"), 1u);
}

// The documented entries of the property tables above the accounts, as they will list them.
TAdminRights::TSources FullSources() {
  // Each entry pairs a rights key with its label. For the first three tables the key is the prefix
  // plus the label, so "ring" and "GameID" give "ringGameID" labelled "GameID".
  TAdminRights::TSources s;
  auto add = [](TAdminRights::TRightsEntries& list, const std::string& prefix, std::vector<std::string> names) {
    for (const std::string& n : names) list.emplace_back(prefix + n, n);
  };
  add(s.Ring, "ring",
      {"GameID", "Creator", "Description", "AutoStart", "GameType", "MixedList", "MixedHands", "Password", "Private",
       "PermVisible", "PermPlay", "PermObserve", "PermPlayerChat", "PermObserverChat", "SuspendChatAllIn", "Seats",
       "StartMinimum", "StartCode", "PrimaryCurrency", "SmallestChip", "BuyInMin", "BuyInMax", "BuyInDef",
       "CapLimit", "RakePercent", "RakeCap", "TurnClock", "TurnWarning", "BankClock", "BankSync", "BankReset",
       "DisBank", "SmallBlind", "BigBlind", "AllowStraddle", "SmallBet", "BigBet", "Ante", "AnteAll", "BringIn",
       "AllowDupeIPs", "RatholeMinutes", "RunItTwice", "SitoutMinutes", "SitoutRelaxed", "TableGraphic",
       "TableColorOn", "TableColorOff", "Note", "GameStatus"});
  add(s.Trny, "trny",
      {"GameID", "Creator", "Description", "AutoStart", "GameType", "MixedList", "Shootout", "Password", "Private",
       "PermVisible", "PermRegister", "PermUnregister", "PermObserve", "PermPlayerChat", "PermObserverChat",
       "SuspendChatAllIn", "Seats", "MaxEntrants", "StartFull", "StartOnDemand", "StartMin", "StartCode", "StartTime",
       "StartTimeHold", "RegMinutes", "LateRegMinutes", "LatePenalty", "MinPlayers", "RecurMinutes", "ResetSeconds",
       "MaxRuns", "NoShowMinutes", "PrimaryCurrency", "BuyIn", "Bounty", "PKOBounty", "EntryFee", "Ticket",
       "TicketRequired", "TicketFunded", "PrizeBonus", "MultiplyBonus", "StartingChips", "BonusTicket", "AddOnChips",
       "TurnClock", "TurnWarning", "BankClock", "BankSync", "BankReset", "DisBank", "LevelDuration", "RebuyLevels",
       "Threshold", "MaxRebuys", "RebuyCost", "RebuyFee", "MaxReentries", "CanResign", "BreakTime", "BreakInterval",
       "BreakSync", "AutoChop", "PlayerChopMax", "BringInPercent", "Blinds", "Payout", "PayoutFractions",
       "PayoutTickets", "UnregLogout", "TableGraphic", "TableGraphicFinal", "TableColorOn", "TableColorOff", "Note",
       "GameStatus"});
  add(s.Acct, "acct",
      {"Player", "Creator", "AdminProfile", "Title", "Level", "RealName", "Password", "PasswordHash", "Gender",
       "Location", "Balance", "Balance2", "LastReset", "LastReset2", "Permissions", "Tickets", "ChipsTransfer",
       "ChipsTransfer2", "ChipsAccept", "ChipsAccept2", "Suspend", "Chat", "ChatColor1", "ChatColor2", "FirstLogin",
       "LastLogin", "Logins", "Email", "ValCode", "Avatar", "AvatarFile", "Custom1", "Custom2", "Custom3", "Custom4",
       "Custom5", "Note", "ERake", "ERake2", "PRake", "PRake2", "TFees", "TFees2", "LoggedIn"});
  // Connections are written out pair by pair because key and label differ, as in "connID" with the
  // label "SessionID".
  s.Conn = {{"connID", "SessionID"},     {"connStatus", "Status"},          {"connPlayer", "Player"},
            {"connLanguage", "Lang"},    {"connPC", "PC"},                  {"connIP", "IP"},
            {"connProxyIP", "Proxy"},    {"connCreated", "Connect"},        {"connLoggedIn", "Login"},
            {"connLastAction", "LastAct"}, {"connPacketsIn", "PacketsIn"}, {"connPacketsOut", "PacketsOut"}};
  return s;
}

TEST(AdminRightsCatalogue, AreaCountsTodayAndWithEveryPropertyTable) {
  struct Counts {
    size_t sys, ring, trny, acct, conn, log, lang;
  };
  auto counts = [](const TAdminRights& r) {
    // Key and label lists are read by the same index, so they must have equal length before one
    // count can stand for both.
    auto same = [](const TAdminRights::TKeyList& k, const TAdminRights::TKeyList& p) {
      EXPECT_EQ(k.size(), p.size());
      return k.size();
    };
    return Counts{same(r.GetSysKey(), r.GetSysProp()),   same(r.GetRingKey(), r.GetRingProp()),
                  same(r.GetTrnyKey(), r.GetTrnyProp()), same(r.GetAcctKey(), r.GetAcctProp()),
                  same(r.GetConnKey(), r.GetConnProp()), same(r.GetLogKey(), r.GetLogProp()),
                  same(r.GetLangKey(), r.GetLangProp())};
  };
  // InitKeys takes the system keys from this list, so it has to be filled first.
  BuildSysVarList();
  ASSERT_EQ(SysVarList->Count(), 280);
  // Without the property tables of the cash games, tournaments, accounts and connections (the
  // layers above, supplied by the service start): their fixed entries only.
  TAdminRights today;
  today.InitKeys({});
  Counts t = counts(today);
  EXPECT_EQ(t.sys, 275u);
  EXPECT_EQ(t.ring, 10u);
  EXPECT_EQ(t.trny, 10u);
  EXPECT_EQ(t.acct, 12u);
  EXPECT_EQ(t.conn, 13u);
  EXPECT_EQ(t.log, 2u);
  EXPECT_EQ(t.lang, 7u);

  TAdminRights full;
  full.InitKeys(FullSources());
  // The supplied tables add to the fixed entries: 10 + 50 for ring, 10 + 76 for trny, 12 + 44 for
  // acct and 13 + 12 for conn. The other three areas keep their counts.
  Counts f = counts(full);
  EXPECT_EQ(f.sys, 275u);
  EXPECT_EQ(f.ring, 60u);
  EXPECT_EQ(f.trny, 86u);
  EXPECT_EQ(f.acct, 56u);
  EXPECT_EQ(f.conn, 25u);
  EXPECT_EQ(f.log, 2u);
  EXPECT_EQ(f.lang, 7u);

  // Entries in their places, with their labels.
  const auto& sysKey = full.GetSysKey();
  const auto& sysProp = full.GetSysProp();
  EXPECT_EQ(sysKey.front(), "sysDataFolder");
  EXPECT_EQ(sysProp.front(), "Browse: Data folder");
  // Keys 0 to 8 are fixed, so the settings start at index 9. That leaves 266 of the 275 keys for
  // the 280 list entries, as section headers make none.
  EXPECT_EQ(sysKey[8], "VacuumDB");
  EXPECT_EQ(sysProp[8], "Vacuum Databases");
  // The first setting of the first section, and the last of the last.
  TSysVar* header = (*SysVarList)[0];
  TSysVar* first = (*SysVarList)[1];
  EXPECT_EQ(header->Desc(), "Site Information");
  EXPECT_EQ(sysKey[9], "sys" + first->Key());
  // The label puts the description of the section header before that of the setting.
  EXPECT_EQ(sysProp[9], "Site Information: " + first->Desc());
  TSysVar* last = (*SysVarList)[SysVarList->Count() - 1];
  EXPECT_EQ(sysKey.back(), "sys" + last->Key());
  // A header that was not skipped would show up as the bare prefix.
  for (const std::string& k : sysKey) EXPECT_FALSE(k == "sys") << "a header made a key";

  EXPECT_EQ(full.GetRingKey()[0], "ringNonCreator");
  EXPECT_EQ(full.GetRingKey()[9], "ringActionButton");
  EXPECT_EQ(full.GetRingProp()[9], "Toolbar: Action");
  // The ten fixed ring entries hold indexes 0 to 9, so the first supplied property follows at 10.
  EXPECT_EQ(full.GetRingKey()[10], "ringGameID");
  EXPECT_EQ(full.GetRingKey().back(), "ringGameStatus");
  EXPECT_EQ(full.GetTrnyKey()[0], "trnyNonCreator");
  EXPECT_EQ(full.GetTrnyProp()[1], "Toolbar: View");
  EXPECT_EQ(full.GetAcctKey()[8], "acctChipsRegister");
  EXPECT_EQ(full.GetAcctProp()[8], "Toolbar: Chips|Register");
  EXPECT_EQ(full.GetAcctKey().back(), "acctLoggedIn");
  const auto& conn = full.GetConnKey();
  EXPECT_EQ(conn[3], "connDebugButton");
  EXPECT_EQ(conn[4], "connID");
  EXPECT_EQ(full.GetConnProp()[4], "SessionID");
  // Four fixed entries come first, the 12 supplied ones fill 4 to 15, and the nine "aconn" entries
  // follow from 16 to 24. Four and nine make the 13 counted without any tables.
  EXPECT_EQ(conn[16], "aconnMessageButton");
  EXPECT_EQ(conn.back(), "aconnLastAction");
  EXPECT_EQ(full.GetConnProp().back(), "Admin LastAct");
  EXPECT_EQ(full.GetLogKey(), (TAdminRights::TKeyList{"logError", "logEvent"}));
  EXPECT_EQ(full.GetLangKey(),
            (TAdminRights::TKeyList{"langImportButton", "langExportButton", "lang1", "lang2", "lang3", "lang4", "lang5"}));
  EXPECT_EQ(full.GetLangProp()[6], "Language 5");
}

}  // namespace
