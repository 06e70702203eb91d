// The settings table: counts, console order, sample rows of every section, and the list lookups.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "settings/SysVarTable.h"
#include "settings/SystemSettings.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class SettingsTable : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSysVars();
    BuildSysVarList();
  }
  void TearDown() override { FreeSysVars(); }
};

TEST_F(SettingsTable, CountsAndConsoleOrder) {
  std::set<std::string> keys;
  int inSections = 0;
  for (const TSysVarDef& d : SysVarDefs) {
    ASSERT_NE(*d.Global, nullptr) << d.Key;
    EXPECT_EQ((*d.Global)->Key(), d.Key);
    EXPECT_TRUE(keys.insert(Lower(d.Key)).second) << "duplicate key " << d.Key;
    if (d.Section >= 0) ++inSections;
  }
  EXPECT_EQ(keys.size(), 267u);
  EXPECT_EQ(inSections, 266);

  ASSERT_EQ(SysVarList->Count(), 280);
  int headers = 0;
  std::set<TSysVar*> listed;
  for (TSysVar* v : *SysVarList) {
    if (v->VarType() == vtHeader) {
      ++headers;
      EXPECT_EQ(v->EditType(), etNone);
      EXPECT_EQ(v->Key(), "");
      EXPECT_EQ(v->sValue(), "");
    } else {
      EXPECT_TRUE(listed.insert(v).second);
    }
  }
  EXPECT_EQ(headers, 14);
  EXPECT_EQ(listed.size(), 266u);
  EXPECT_EQ(listed.count(SysVars::SiteNewsDate), 0u);

  EXPECT_EQ((*SysVarList)[0]->VarType(), vtHeader);
  EXPECT_EQ((*SysVarList)[0]->Desc(), "Site Information");
  EXPECT_EQ((*SysVarList)[1], SysVars::SiteName);
  EXPECT_EQ((*SysVarList)[279], SysVars::CallbackLobbyChatRegEx);
}

TEST_F(SettingsTable, SectionHeadersInOrderWithTheirHelp) {
  struct Expect {
    const char* name;
    const char* helpStart;
    int count;
  };
  const Expect sections[] = {
      {"Site Information", "These settings are used to identify your Poker Site.", 13},
      {"Manager Settings", "These are connection settings that can only be changed from the Service Manager program.", 15},
      {"Server Settings", "These are technical settings used by the game server.", 21},
      {"API Settings", "These are Remote Administration and API settings.", 4},
      {"Chip Settings", "These are chip, balance, and currency settings.", 13},
      {"Account Settings", "These are player account settings.", 19},
      {"Client Settings", "These are settings related to the player client interface.", 39},
      {"Client Media", "These are media settings related to the player client interface. See the help file", 46},
      {"Player Settings", "These are default settings assigned to new players", 20},
      {"SMTP Server", "These are Simple Mail Transfer Protocol (outgoing email server) settings", 6},
      {"Database Settings", "These are settings related to database files.", 3},
      {"Log Settings", "These are settings for the Event and Error Logs.", 27},
      {"Web Settings", "These settings are for inserting custom web content", 11},
      {"Callback Events", "These settings will allow the poker server to call an external web script", 29},
  };
  int section = -1, inSection = 0;
  for (TSysVar* v : *SysVarList) {
    if (v->VarType() == vtHeader) {
      if (section >= 0) {
        EXPECT_EQ(inSection, sections[section].count) << sections[section].name;
      }
      ++section;
      inSection = 0;
      ASSERT_LT(section, 14);
      EXPECT_EQ(v->Desc(), sections[section].name);
      EXPECT_EQ(v->Help().rfind(sections[section].helpStart, 0), 0u) << v->Help();
    } else {
      ++inSection;
    }
  }
  EXPECT_EQ(inSection, 29);
  EXPECT_EQ(SysVarSections[12].Help,
            std::string("These settings are for inserting custom web content into the poker client's HTML wrapper "
                        "(desktop mode only). If you need to serve custom files, place them in the \"WebRoot\" "
                        "subfolder of your data folder."));
}

TEST_F(SettingsTable, SampleRowsOfEverySection) {
  struct Row {
    TSysVar* var;
    TVarType type;
    TEditType edit;
    const char* key;
    const char* def;
    const char* label;
  };
  const Row rows[] = {
      {SysVars::SiteName, vtSiteName, etText, "SiteName", "", "Site name"},
      {SysVars::SiteNewsShow, vtSiteNewsShow, etText, "SiteNewsShow", "New", "Site news show"},
      {SysVars::InternetURL, vtInternetURL, etLookup, "InternetURL", "", "Internet URL"},
      {SysVars::AppendPort, vtAppendPort, etBool, "AppendPort", "Yes", "Auto append port"},
      {SysVars::AdminHash, vtAdminHash, etHash, "AdminHash", "", "Administrator password"},
      {SysVars::AdminPath, vtAdminPath, etText, "AdminPath", "admin", "Admin path"},
      {SysVars::WSSPort, vtWSSPort, etText, "WSSPort", "8443", "WSS port"},
      {SysVars::SSLRoot, vtSSLRoot, etFile, "SSLRoot", "", "SSL root certificate file"},
      {SysVars::LocalIP, vtLocalIP, etText, "LocalIP", "All", "Local IP address"},
      {SysVars::MaxSessions, vtMaxSessions, etText, "MaxSessions", "500", "Max sessions"},
      {SysVars::SameOriginPolicy, vtSameOriginPolicy, etBool, "SameOriginPolicy", "Yes", "Same-origin policy"},
      {SysVars::APIPath, vtAPIPath, etText, "APIPath", "api", "API path"},
      {SysVars::BalanceStarting, vtBalanceStarting, etCurrency, "BalanceStarting", "0", "Starting primary balance"},
      {SysVars::AllowTransfers2, vtAllowTransfers2, etBool, "AllowTransfers2", "No", "Allow secondary chip transfers"},
      {SysVars::PlayerNameMin, vtPlayerNameMin, etText, "PlayerNameMin", "3", "Minimum name length"},
      {SysVars::AllowSuspend, vtAllowSuspend, etBool, "AllowSuspend", "No", "Allow self-suspension"},
      {SysVars::ChatFilter, vtChatFilter, etMemo, "ChatFilter", "", "Profanity filter"},
      {SysVars::RabbitHunt, vtRabbitHunt, etBool, "RabbitHunt", "Yes", "Rabbit hunt"},
      {SysVars::FontFamily, vtFontFamily, etText, "FontFamily", "Arial, sans-serif", "Font family"},
      {SysVars::MobileIcon, vtMobileIcon, etGraphic, "MobileIcon", "", "Mobile icon"},
      {SysVars::SeatOpacity, vtSeatOpacity, etText, "SeatOpacity", "0.50", "Seat opacity"},
      {SysVars::ChatColorObserver, vtChatColorObserver, etColor, "ChatColorObserver", "#008000", "Observer chat color"},
      {SysVars::PSRules6Holdem, vtPSRules6Holdem, etBool, "PSRules6Holdem", "Yes", "Show 6+Hold'em rules"},
      {SysVars::PSPostFlopButton3, vtPSPostFlopButton3, etPick, "PSPostFlopButton3", "67%", "Post flop button 3"},
      {SysVars::SMTPPort, vtSMTPPort, etText, "SMTPPort", "25", "Host port"},
      {SysVars::SMTPUserName, vtSMTPUserName, etText, "SMTPUserName", "", "Username"},
      {SysVars::DBTransDays, vtDBTransDays, etText, "DBTransDays", "0", "Account transaction days"},
      {SysVars::LogMaxItems, vtLogMaxItems, etText, "LogMaxItems", "10000", "Maximum log items"},
      {SysVars::TrafficInterval, vtTrafficInterval, etText, "TrafficInterval", "600", "Traffic interval"},
      {SysVars::WebMinWidth, vtWebMinWidth, etText, "WebMinWidth", "800", "Minimum client width"},
      {SysVars::WebRightHTML, vtWebRightHTML, etMemo, "WebRightHTML", "", "Right HTML"},
      {SysVars::CallbackURL, vtCallbackURL, etText, "CallbackURL", "", "URL"},
      {SysVars::CallbackLobbyChatRegEx, vtCallbackLobbyChatRegEx, etText, "CallbackLobbyChatRegEx", "",
       "Lobby chat event regex"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    ASSERT_NE(r.var, nullptr);
    EXPECT_EQ(r.var->VarType(), r.type);
    EXPECT_EQ(r.var->EditType(), r.edit);
    EXPECT_EQ(r.var->Key(), r.key);
    EXPECT_EQ(r.var->Default(), r.def);
    EXPECT_EQ(r.var->sValue(), r.def);  // no store open: the default
    EXPECT_EQ(r.var->Desc(), r.label);
    EXPECT_FALSE(r.var->Help().empty());
  }
  EXPECT_EQ(SysVars::ChatEmoticons->Default(),
            "2639=:(\r\n1F604=:D\r\n1F609=;)\r\n1F60A=:)\r\n1F60E=8)\r\n1F610=:|\r\n1F616=:?\r\n1F61D=:P\r\n"
            "1F620=:x\r\n1F632=:o\r\n");
  EXPECT_EQ(SysVars::ChatEmoticons->EditType(), etMemo);

  EXPECT_EQ(SysVars::SiteNewsDate->VarType(), vtSiteNewsDate);
  EXPECT_EQ(SysVars::SiteNewsDate->EditType(), etText);
  EXPECT_EQ(SysVars::SiteNewsDate->Default(), "");
  EXPECT_EQ(SysVars::SiteNewsDate->Desc(), "");
  EXPECT_EQ(SysVars::SiteNewsDate->Help(), "");
}

TEST_F(SettingsTable, EveryListedSettingHasLabelAndHelpAndEveryDefaultReadsBack) {
  for (TSysVar* v : *SysVarList) {
    SCOPED_TRACE(v->Desc());
    EXPECT_FALSE(v->Desc().empty());
    EXPECT_FALSE(v->Help().empty());
    if (v->EditType() == etBool) {
      EXPECT_TRUE(v->Default() == "Yes" || v->Default() == "No");
    }
    if (v->EditType() == etColor) {
      EXPECT_EQ(v->Default().size(), 7u);
    }
  }
}

TEST_F(SettingsTable, FindIgnoresCaseAndNeverFindsHiddenOrHeaders) {
  EXPECT_EQ(SysVarList->Find("adminpath"), SysVars::AdminPath);
  EXPECT_EQ(SysVarList->Find("CALLBACKLOBBYCHATREGEX"), SysVars::CallbackLobbyChatRegEx);
  for (const TSysVarDef& d : SysVarDefs) {
    if (d.Section >= 0) {
      EXPECT_EQ(SysVarList->Find(Lower(d.Key)), *d.Global) << d.Key;
    }
  }
  EXPECT_EQ(SysVarList->Find("sitenewsdate"), nullptr);
  EXPECT_EQ(SysVarList->Find("SiteNewsDate"), nullptr);
  EXPECT_EQ(SysVarList->Find(""), nullptr);
  EXPECT_EQ(SysVarList->Find("Site Information"), nullptr);
  EXPECT_EQ(SysVarList->Find("AdminPat"), nullptr);
}

TEST_F(SettingsTable, SettingsExistFromLoadAndFreeingPutsTheDefaultsBack) {
  TSysVar* const siteName = SysVars::SiteName;
  SysVars::SiteName->SetsValue("changed");
  FreeSysVars();
  EXPECT_EQ(SysVars::SiteName, siteName);  // the same object, never null
  EXPECT_EQ(SysVars::SiteName->sValue(), "");
  EXPECT_EQ(SysVars::MaxHTTPConnectionsIP->sValue(), SysVars::MaxHTTPConnectionsIP->Default());
  EXPECT_EQ(SysVarList->Count(), 0);
  SysVars::SiteName->SetsValue("changed");
  CreateSysVars();  // no store open: the defaults
  BuildSysVarList();
  EXPECT_EQ(SysVars::SiteName->sValue(), "");
  EXPECT_EQ(SysVarList->Count(), 280);
}

}  // namespace
