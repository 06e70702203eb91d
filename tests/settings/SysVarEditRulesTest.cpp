// The rules every change of a setting goes through: the check of each setting with its exact text,
// the cross-setting rules in both orders, who may edit what, the shown value and the preparation.
#include "settings/SysVarEditRules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/DateText.h"
#include "platform/LocalAddresses.h"
#include "settings/SysVarTable.h"
#include "settings/SystemSettings.h"
#include "support/EnvGuard.h"
#include "support/FormPostServer.h"
#include "support/TempDir.h"

namespace {

class SysVarEditRules : public ::testing::Test {
 protected:
  void SetUp() override { CreateSysVars(); }
  void TearDown() override {
    FreeSysVars();
    GlobalVar->SetRunning(false);
  }
};

TSysVar* Setting(const std::string& key) {
  for (const TSysVarDef& d : SysVarDefs)
    if (key == d.Key) return *d.Global;
  ADD_FAILURE() << "no setting " << key;
  return nullptr;
}

using Values = std::vector<std::pair<std::string, std::string>>;

struct Row {
  std::string key;
  std::string value;
  Values others;  // the other settings' values in force while the value is checked
  std::string expected;
};

std::string Range(const std::string& label, const std::string& min, const std::string& max) {
  return "Value for " + label + " must be from " + min + " to " + max;
}

std::vector<Row> RuleRows(const std::string& existingFile) {
  const std::string missing = "/no/such/folder/picture.png";
  const std::string huge = "99999999999999999999999999";
  return {
      // Ranges: each setting with a value outside, and its bounds where they are interesting.
      {"AllInPause", "12a", {}, Range("All-in pause seconds", "0", "10")},
      {"AllInPause", "11", {}, Range("All-in pause seconds", "0", "10")},
      {"AllInPause", "10", {}, ""},
      {"BadPasswordMax", "1001", {}, Range("Bad password max", "0", "1000")},
      {"BadPasswordWindow", "0", {}, Range("Bad password window", "1", "60")},
      {"BalanceReset", "1000000", {}, Range("Primary balance reset minutes", "0", "999999")},
      {"BalanceReset2", "-1", {}, Range("Secondary balance reset minutes", "0", "999999")},
      {"CallbackFileDays", "seven", {}, Range("Maximum callback days", "0", "1000000")},
      {"CallbackHandPause", "11", {}, Range("Hand event pause", "0", "10")},
      {"CallbackTimer", "100000000", {}, Range("Timer", "0", "99999999")},
      {"CallbackTimer", "99999999", {}, ""},
      {"ChatFloodMax", "1000000", {}, Range("Chat flood max", "0", "999999")},
      {"ChatFloodPenalty", "-1", {}, Range("Chat flood penalty", "0", "999999")},
      {"ChatFloodPeriod", "", {}, Range("Chat flood period", "0", "999999")},
      {"ChopSeconds", "9", {}, Range("Player chop seconds", "10", "60")},
      {"ConnectionSweep", "0", {}, ""},
      {"ConnectionSweep", "1", {}, Range("Connection sweep minutes", "2", "120")},
      {"ConnectionSweep", "00", {}, Range("Connection sweep minutes", "2", "120")},
      {"ConnectionSweep", "121", {}, Range("Connection sweep minutes", "2", "120")},
      {"ConnectionSweep", "2", {}, ""},
      {"DBTransDays", "1000001", {}, Range("Account transaction days", "0", "1000000")},
      {"HistoryDays", "-1", {}, Range("Maximum history days", "0", "1000000")},
      {"InviteSeconds", "121", {}, Range("Table invite seconds", "10", "120")},
      {"LogDays", "1.5", {}, Range("Maximum log days", "0", "1000000")},
      {"LogErrorDupes", "3601", {}, Range("Log Error Dupes", "0", "3600")},
      {"LogMaxItems", "1000001", {}, Range("Maximum log items", "0", "1000000")},
      {"MaxDisconMinutes", "0", {}, Range("Max disconnect minutes", "1", "60")},
      {"MaxHTTPConnections", "x", {}, Range("Max HTTP connections", "0", "1000000")},
      {"MaxIdleMinutes", "1000001", {}, Range("Max idle minutes", "0", "1000000")},
      {"MaxSessions", "-5", {}, Range("Max sessions", "0", "1000000")},
      {"MaxWSConnections", "1e3", {}, Range("Max WS connections", "0", "1000000")},
      {"MinPassword", "21", {}, Range("Min password length", "1", "20")},
      {"PlayerNameMin", "11", {}, Range("Minimum name length", "1", "10")},
      {"PSCardDeck", "5", {}, Range("Card deck", "1", "4")},
      {"RebuySeconds", "31", {}, Range("Rebuy seconds", "0", "30")},
      {"RunTwiceSeconds", "4", {}, Range("Run-it-twice seconds", "5", "60")},
      {"ShowdownSeconds", "16", {}, Range("Showdown seconds", "0", "15")},
      {"SMTPPort", "65536", {}, Range("Host port", "0", "65535")},
      {"TableBannerOffset", "-101", {}, Range("Table banner offset", "-100", "100")},
      {"TableBannerOffset", "-100", {}, ""},
      {"TourneyDays", "1000001", {}, Range("Maximum tournament days", "0", "1000000")},
      {"TourneyStartSeconds", "301", {}, Range("Tournament start seconds", "10", "300")},
      {"TrafficInterval", "1000001", {}, Range("Traffic interval", "0", "1000000")},
      {"WebBottomSize", "-1", {}, Range("Bottom size", "0", "1000000")},
      {"WebLeftSize", "-1", {}, Range("Left size", "0", "1000000")},
      {"WebRightSize", "-1", {}, Range("Right size", "0", "1000000")},
      {"WebTopSize", "-1", {}, Range("Top size", "0", "1000000")},
      {"WebMinHeight", "599", {}, Range("Minimum client height", "600", "1000000")},
      {"WebMinWidth", "799", {}, Range("Minimum client width", "800", "1000000")},
      // Numbers beyond 32 and 64 bits are out of range, never wrapped into it; only decimals count.
      {"TrafficInterval", "4294967297", {}, Range("Traffic interval", "0", "1000000")},
      {"TrafficInterval", "-4294967295", {}, Range("Traffic interval", "0", "1000000")},
      {"HistoryDays", huge, {}, Range("Maximum history days", "0", "1000000")},
      {"HistoryDays", "0x10", {}, Range("Maximum history days", "0", "1000000")},
      {"HistoryDays", "$10", {}, Range("Maximum history days", "0", "1000000")},
      {"HistoryDays", " 30 ", {}, ""},

      // Balances and transfers, in both orders.
      {"AllowBalanceResets", "Yes", {{"BalanceNegative", "Yes"}, {"BalanceStarting", "100"}},
       "Cannot enable \"Allow primary balance resets\" when \"Allow negative primary balance\" is enabled."},
      {"AllowBalanceResets", "Yes", {{"BalanceStarting", "0"}},
       "\"Starting primary balance\" value must be greater than 0 to enable the \"Allow primary balance resets\" "
       "feature."},
      {"AllowBalanceResets", "yes", {{"BalanceStarting", "0"}},
       "\"Starting primary balance\" value must be greater than 0 to enable the \"Allow primary balance resets\" "
       "feature."},
      {"AllowBalanceResets", "No", {{"BalanceStarting", "0"}, {"BalanceNegative", "Yes"}}, ""},
      {"AllowBalanceResets", "Yes", {{"BalanceStarting", "100"}}, ""},
      {"AllowBalanceResets2", "YES", {{"BalanceNegative2", "yes"}, {"BalanceStarting2", "5"}},
       "Cannot enable \"Allow secondary balance resets\" when \"Allow negative secondary balance\" is enabled."},
      {"AllowBalanceResets2", "Yes", {{"BalanceStarting2", "-5"}},
       "\"Starting secondary balance\" value must be greater than 0 to enable the \"Allow secondary balance resets\" "
       "feature."},
      {"AllowPasswordRecovery", "yEs", {},
       "You must fill in the SMTP settings to enable the \"Allow password recovery\" option"},
      {"AllowPasswordRecovery", "Yes", {{"SMTPHost", "mail.example.com"}}, ""},
      {"AllowTransfers", "Yes", {{"BalanceNegative", "yes"}},
       "Cannot enable \"Allow primary currency transfers\" when \"Allow negative primary balance\" is enabled."},
      {"AllowTransfers", "Yes", {}, ""},
      {"AllowTransfers2", "yes", {{"BalanceNegative2", "Yes"}},
       "Cannot enable \"Allow secondary currency transfers\" when \"Allow negative secondary balance\" is enabled."},
      {"BalanceNegative", "Yes", {{"AllowTransfers", "Yes"}, {"AllowBalanceResets", "Yes"}},
       "Cannot enable \"Allow negative primary balance\" when \"Allow primary currency transfers\" is enabled."},
      {"BalanceNegative", "yes", {{"AllowBalanceResets", "Yes"}},
       "Cannot enable \"Allow negative primary balance\" when \"Allow primary balance resets\" is enabled."},
      {"BalanceNegative", "No", {{"AllowTransfers", "Yes"}}, ""},
      {"BalanceNegative2", "Yes", {{"AllowTransfers2", "Yes"}},
       "Cannot enable \"Allow negative secondary balance\" when \"Allow secondary currency transfers\" is enabled."},
      {"BalanceNegative2", "Yes", {{"AllowBalanceResets2", "Yes"}},
       "Cannot enable \"Allow negative secondary balance\" when \"Allow secondary balance resets\" is enabled."},
      {"BalanceStarting", "abc", {}, Range("Starting primary balance", "-1000000000", "1000000000")},
      {"BalanceStarting", "1000000000.01", {}, Range("Starting primary balance", "-1000000000", "1000000000")},
      {"BalanceStarting", "0", {{"AllowBalanceResets", "Yes"}},
       "Starting primary balance must be greater than 0 when \"Allow primary balance resets\" is enabled."},
      {"BalanceStarting", "-1000000000", {}, ""},
      {"BalanceStarting2", "0.00", {{"AllowBalanceResets2", "Yes"}},
       "Starting secondary balance must be greater than 0 when \"Allow secondary balance resets\" is enabled."},
      {"BalanceStarting2", huge, {}, Range("Starting secondary balance", "-1000000000", "1000000000")},

      // The API.
      {"APIHash", "", {{"EnableAPI", "Yes"}}, "You must specify an API Password if you want to enable the API feature"},
      {"APIHash", "", {}, ""},
      {"EnableAPI", "yes", {}, "You must specify an API Password when the API feature is enabled"},
      {"EnableAPI", "Yes", {{"APIHash", "12345678-AB"}}, ""},
      {"APIPath", "", {}, "API path cannot be blank"},
      {"APIPath", "Admin", {}, "API path cannot use reserved string"},
      {"APIPath", "AVATAR", {}, "API path cannot use reserved string"},
      {"APIPath", "image", {}, "API path cannot use reserved string"},
      {"APIPath", "Sound", {}, "API path cannot use reserved string"},
      {"APIPath", "source", {}, "API path cannot use reserved string"},
      // Every path beginning "admin" goes to the console, so such an API path is unreachable.
      {"APIPath", "admins", {}, "API path cannot use reserved string"},
      {"APIPath", "Console", {{"AdminPath", "console"}}, "API path cannot be the same as the admin path"},
      {"APIPath", "remote", {}, ""},

      // Media files on the server's disk.
      {"AvatarCount", "65", {}, Range("Avatar count", "1", "64")},
      {"AvatarCount", "", {{"AvatarGraphic", existingFile}}, "You must specify an Avatar Count value when Avatar Graphic is set"},
      {"AvatarCount", "", {}, ""},
      {"AvatarGraphic", missing, {}, "Avatar graphic file not found: " + missing},
      {"AvatarGraphic", existingFile, {}, ""},
      {"ChipGraphic", missing, {}, "Chip graphic file not found: " + missing},
      {"LoaderGraphic", missing, {}, "Loader graphic file not found: " + missing},
      {"TableGraphic", missing, {}, "Table graphic file not found: " + missing},
      {"TableGraphic", "/tmp", {}, "Table graphic file not found: /tmp"},
      {"TableGraphicFinal", missing, {}, "Final table graphic file not found: " + missing},
      {"TableGraphicFinal", "", {}, ""},
      {"ChipGraphic", "/" + std::string(10000, 'a'), {}, "Chip graphic file not found: /" + std::string(10000, 'a')},
      {"LoaderGraphic", existingFile + std::string(1, '\0') + "x", {},
       "Loader graphic file not found: " + existingFile + std::string(1, '\0') + "x"},

      // Callbacks.
      {"CallbackURL", "  ", {{"CallbackEnable", "Yes"}}, "Must specify a URL or enable logging when Callback Events are enabled"},
      {"CallbackURL", "", {{"CallbackEnable", "Yes"}, {"CallbackFileSave", "Yes"}}, ""},
      {"CallbackLobbyChatRegEx", "(unclosed", {},
       "Invalid regular expression for Lobby chat event regex at offset 9: missing closing parenthesis"},
      {"CallbackLobbyChatRegEx", "^(hi|hello)\\b", {}, ""},

      // The site and its listing.
      {"DirListing", "Yes", {}, "You must specify a valid Internet IP address to use the Directory Listing option"},
      {"DirListing", "yes", {{"InternetURL", "192.168.1.2"}}, "Cannot use a local area network address for Internet IP"},
      {"DirListing", "Yes", {{"InternetURL", "203.0.113.5"}}, ""},
      {"InternetURL", "10.1.2.3", {}, "Cannot use a local area network address for Internet IP"},
      {"InternetURL", "172.20.0.1", {}, "Cannot use a local area network address for Internet IP"},
      {"InternetURL", "192.168.0.9", {}, "Cannot use a local area network address for Internet IP"},
      {"InternetURL", "172.32.0.1", {}, ""},
      {"InternetURL", "176.16.0.1", {}, ""},
      {"InternetURL", "poker.example.com", {}, ""},
      {"InternetURL", "127.0.0.1", {}, "Cannot use a 127.0.0.1 localhost address for Internet IP"},
      {"InternetURL", "", {}, ""},
      {"InternetURL", " ", {{"DirListing", "Yes"}}, "You must specify a valid Internet IP address to use the Directory Listing option"},
      {"InternetURL", "Error", {{"DirListing", "Yes"}}, "You must specify a valid Internet IP address to use the Directory Listing option"},
      {"SiteName", "", {}, "Site name must be from 1 to 50 characters"},
      {"SiteName", "   ", {}, "Site name must be from 1 to 50 characters"},
      {"SiteName", std::string(51, 'x'), {}, "Site name must be from 1 to 50 characters"},
      {"SiteName", std::string(50, 'x'), {}, ""},
      {"SiteName", [] { std::string s; for (int i = 0; i < 50; ++i) s += "\xC3\xA9"; return s; }(), {}, ""},
      {"SiteNewsShow", "yes", {}, "Site News Show must be set to New, Yes, or No"},
      {"SiteNewsShow", "New", {}, ""},
      {"WebSite", "www.example.com", {}, "http prefix missing from Support web site address"},
      {"WebSite", "HTTP://example.com", {}, "http prefix missing from Support web site address"},
      {"WebSite", "https://example.com", {}, ""},
      {"ValidateEmails", "Yes", {}, "You must fill in the SMTP settings to enable the \"Validate email addresses\" option"},

      // Client texts and looks.
      {"FontFamily", " \t", {}, "Default font settings cannot be blank"},
      {"FontSizeLarge", "", {}, "Default font settings cannot be blank"},
      {"FontSizeNormal", "", {}, "Default font settings cannot be blank"},
      {"FontSizeSmall", "", {}, "Default font settings cannot be blank"},
      {"FormatPrimary", "$%1", {}, "Missing %1% place holder in Primary currency format"},
      {"FormatSecondary", "%1% pts", {}, ""},
      {"FormatSecondary", "pts", {}, "Missing %1% place holder in Secondary currency format"},
      {"LobbyChatPermission", "-ab12", {}, ""},
      {"LobbyChatPermission", "", {}, ""},
      {"LobbyChatPermission", "-", {}, "Invalid Lobby Chat Permission token"},
      {"LobbyChatPermission", "abcdefghijklmnop", {}, "Invalid Lobby Chat Permission token"},
      {"LobbyChatPermission", "vip_only", {}, "Invalid Lobby Chat Permission token"},
      {"SeatOpacity", "0.04", {}, "Value for Seat opacity must be from 0.05 to 1"},
      {"SeatOpacity", "1", {}, ""},
      {"SeatEmptyOpacity", "1.01", {}, "Value for Empty seat opacity must be from 0.05 to 1"},
      {"SeatEmptyOpacity", "half", {}, "Value for Empty seat opacity must be from 0.05 to 1"},
      {"TableTextColorOn", "FFFFFF#", {}, "Table text color values must in HTML color format: #RRGGBB"},
      {"TableTextColorOn", "#FFF", {}, "Table text color values must in HTML color format: #RRGGBB"},
      {"TableTextColorOff", "#\"><b>x", {}, "Table text color values must in HTML color format: #RRGGBB"},
      {"TableTextColorOff", "#a0B1c2", {}, ""},
      {"TableTextColorOff", "", {}, ""},

      // The listener ports: numbers, each different from the others (the TLS pair only with SSL).
      {"HTTPSPort", "80", {{"SSL", "Yes"}, {"HTTPPort", "80"}}, "HTTPS port must be different than HTTP port"},
      {"HTTPSPort", "80", {{"SSL", "No"}, {"HTTPPort", "80"}}, ""},
      {"HTTPSPort", "0443", {{"SSL", "yes"}, {"WSSPort", "443"}}, "HTTPS port must be different than WSS port"},
      {"HTTPSPort", "65536", {{"SSL", "Yes"}}, Range("HTTPS port", "0", "65535")},
      {"HTTPSPort", "https", {{"SSL", "Yes"}}, Range("HTTPS port", "0", "65535")},
      {"WSSPort", "8080", {{"SSL", "Yes"}}, "WSS port must be different than WS port"},
      {"WSSPort", "8443", {{"SSL", "Yes"}}, ""},
      {"HTTPPort", "8080", {}, "HTTP port must be different than WS port"},
      {"WSPort", "80", {}, "WS port must be different than HTTP port"},
      {"WSPort", "443", {{"SSL", "Yes"}}, ""},  // the HTTPS port's own check names that clash
      {"LocalIP", "", {}, "No Local IP address specified"},
      {"LocalIP", "127.0.0.1, 10.0.0.1", {}, ""},

      // Settings without a rule take anything.
      {"MaxHTTPConnectionsIP", "lots", {}, ""},
      {"SiteEmail", std::string(100000, 'z'), {}, ""},
      {"ClientColorBackground", "red", {}, ""},
  };
}

TEST_F(SysVarEditRules, EveryRuleWithItsText) {
  TempDir dir;
  const std::string file = dir.Path("avatars.png");
  WriteFileBytes(file, "png");
  for (const Row& row : RuleRows(file)) {
    CreateSysVars();
    for (const auto& [key, value] : row.others) Setting(key)->SetsValue(value);
    EXPECT_EQ(ValidateSysVar(Setting(row.key), row.value), row.expected)
        << row.key << " = \"" << row.value.substr(0, 60) << "\"";
  }
}

// Cross-setting rules read the other setting's stored value: switching one on refuses the other.
TEST_F(SysVarEditRules, TwoChangesThatExcludeEachOtherPassInOneOrderOnly) {
  ASSERT_EQ(ValidateSysVar(SysVars::AllowTransfers, "Yes"), "");
  SysVars::AllowTransfers->SetsValue("Yes");
  EXPECT_NE(ValidateSysVar(SysVars::BalanceNegative, "Yes"), "");
  CreateSysVars();
  ASSERT_EQ(ValidateSysVar(SysVars::BalanceNegative, "Yes"), "");
  SysVars::BalanceNegative->SetsValue("Yes");
  EXPECT_NE(ValidateSysVar(SysVars::AllowTransfers, "Yes"), "");
}

TEST_F(SysVarEditRules, TheGameServerStartChecksEverySettingInListOrder) {
  // Out of the box only the site name is missing.
  EXPECT_EQ(ValidateAllSysVars(), "Site name must be from 1 to 50 characters");
  SysVars::SiteName->SetsValue("Hall");
  EXPECT_EQ(ValidateAllSysVars(), "");
  // Two bad values: the one earlier in the console's list answers.
  SysVars::SMTPPort->SetsValue("99999");
  SysVars::MaxSessions->SetsValue("-1");
  EXPECT_EQ(ValidateAllSysVars(), Range("Max sessions", "0", "1000000"));
  SysVars::MaxSessions->SetsValue("10");
  EXPECT_EQ(ValidateAllSysVars(), Range("Host port", "0", "65535"));
  SysVars::SMTPPort->SetsValue("25");
  SysVars::SSL->SetsValue("Yes");
  SysVars::HTTPPort->SetsValue("80");
  SysVars::HTTPSPort->SetsValue("80");
  EXPECT_EQ(ValidateAllSysVars(), "HTTPS port must be different than HTTP port");
  SysVars::SSL->SetsValue("No");
  EXPECT_EQ(ValidateAllSysVars(), "");
}

TEST_F(SysVarEditRules, WhoMayEditWhat) {
  int manager = 0, offlineOnly = 0, notFromApi = 0;
  for (const TSysVarDef& d : SysVarDefs) {
    manager += !SysVarSMEdit(*d.Global);
    offlineOnly += !SysVarLiveEdit(*d.Global);
    notFromApi += !SysVarAPIEdit(*d.Global);
  }
  EXPECT_EQ(manager, 15);
  EXPECT_EQ(offlineOnly, 22);
  EXPECT_EQ(notFromApi, 2);
  EXPECT_FALSE(SysVarSMEdit(SysVars::LocalIP));
  EXPECT_TRUE(SysVarSMEdit(SysVars::SiteName));
  EXPECT_FALSE(SysVarLiveEdit(SysVars::APIPath));
  EXPECT_FALSE(SysVarLiveEdit(SysVars::TableGraphicFinal));
  EXPECT_TRUE(SysVarLiveEdit(SysVars::SiteName));
  EXPECT_FALSE(SysVarAPIEdit(SysVars::LogAPIExempt));
}

TEST_F(SysVarEditRules, ListingChangesOnlyWhileOnlineAndListed) {
  EXPECT_FALSE(SysVarListingChange(SysVars::DirListing)) << "offline: never";
  GlobalVar->SetRunning(true);
  EXPECT_TRUE(SysVarListingChange(SysVars::DirListing));
  EXPECT_FALSE(SysVarListingChange(SysVars::SiteName)) << "DirListing is No";
  SysVars::DirListing->SetsValue("Yes");
  for (TSysVar* shown : {SysVars::AllowNewAccounts, SysVars::AppendPort, SysVars::InternetURL, SysVars::MaxSessions,
                         SysVars::SiteDescription, SysVars::SiteName, SysVars::SitePassword})
    EXPECT_TRUE(SysVarListingChange(shown)) << shown->Key();
  EXPECT_FALSE(SysVarListingChange(SysVars::SiteEmail));

  static std::vector<bool> asked;
  asked.clear();
  SetListingRefreshHook([](bool online) { asked.push_back(online); });
  SysVarListingNotify(SysVars::SiteName);
  SysVarListingNotify(SysVars::SiteEmail);
  SysVars::DirListing->SetsValue("No");
  SysVarListingNotify(SysVars::DirListing);
  SetListingRefreshHook(nullptr);
  EXPECT_EQ(asked, (std::vector<bool>{true, false}));
}

TEST_F(SysVarEditRules, WhatTheConsoleShows) {
  EXPECT_EQ(SysVarDisplayValue(SysVars::SitePassword), "");
  for (TSysVar* secret : {SysVars::SitePassword, SysVars::AdminHash, SysVars::APIHash, SysVars::SMTPPassword,
                          SysVars::SSLPassword, SysVars::CallbackPassword}) {
    secret->SetsValue("hunter2");
    EXPECT_EQ(SysVarDisplayValue(secret), "**********") << secret->Key();
  }
  SysVars::SiteNews->SetsValue(std::string(1200, 'n'));
  EXPECT_EQ(SysVarDisplayValue(SysVars::SiteNews), "Chars: 1200");
  SysVars::ChatFilter->SetsValue("\xC3\xA4rger\r\n");
  EXPECT_EQ(SysVarDisplayValue(SysVars::ChatFilter), "Chars: 7") << "characters, not bytes";
  SysVars::SiteEmail->SetsValue("help@example.com");
  EXPECT_EQ(SysVarDisplayValue(SysVars::SiteEmail), "help@example.com");

  SysVars::LocalIP->SetsValue("All");
  std::string expected = "All (127.0.0.1";
  for (const std::string& a : platform::LocalIPv4Addresses()) expected += ", " + a;
  EXPECT_EQ(SysVarDisplayValue(SysVars::LocalIP), expected + ")");
  SysVars::LocalIP->SetsValue("127.0.0.1");
  EXPECT_EQ(SysVarDisplayValue(SysVars::LocalIP), "127.0.0.1");

  TSysVar header(vtHeader, etNone, "", "", "Site Information", "");
  EXPECT_EQ(SysVarDisplayValue(&header), "");
}

TEST_F(SysVarEditRules, SiteNewsIsStampedWithTheLocalMinute) {
  TDateTime when = 0;
  ASSERT_TRUE(TryEncodeDateTime(2026, 3, 4, 5, 6, 59, 0, when));
  FreezeClock(when);
  StampSiteNewsDate();
  UnfreezeClock();
  EXPECT_EQ(SysVars::SiteNewsDate->sValue(), "2026-03-04 05:06");
}

TEST_F(SysVarEditRules, ValuesArePreparedBeforeTheirCheck) {
  std::string filter = "Foo\r\n\r\nbar";
  EXPECT_EQ(PrepareSysVarValue(SysVars::ChatFilter, filter, false), "");
  EXPECT_EQ(filter, "bar\r\nfoo\r\n");

  std::string description;
  for (int i = 0; i < 600; ++i) description += "\xC3\xA9";
  std::string fromApi = description;
  EXPECT_EQ(PrepareSysVarValue(SysVars::SiteDescription, fromApi, false), "");
  EXPECT_EQ(fromApi, description) << "only the console cuts it";
  EXPECT_EQ(PrepareSysVarValue(SysVars::SiteDescription, description, true), "");
  EXPECT_EQ(description.size(), 1000u) << "500 characters of two bytes";

  {
    FormPostServer directory({HttpReply(200, "IP=203.0.113.7")});
    EnvGuard env("CARDHALL_DIRECTORY_URL", directory.Url());
    std::string url = "*Lookup*";
    EXPECT_EQ(PrepareSysVarValue(SysVars::InternetURL, url, true), "");
    EXPECT_EQ(url, "203.0.113.7");
  }
  {
    // A failed lookup is an error, never an address to store.
    FormPostServer directory({HttpReply(500, "down")});
    EnvGuard env("CARDHALL_DIRECTORY_URL", directory.Url());
    std::string url = "*Lookup*";
    EXPECT_EQ(PrepareSysVarValue(SysVars::InternetURL, url, true), "Internet IP lookup failed: HTTP status 500");
    EXPECT_EQ(url, "*Lookup*");
  }
}

}  // namespace
