// The library's settings (the program's values over the built-in defaults, typed writes, the
// derived lists), the report's field and attachment lists, and the header's system facts.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "crashreport/Base64.h"
#include "crashreport/Blowfish.h"
#include "crashreport/SystemInfo.h"
#include "crashreport/TIZEAttachments.h"
#include "crashreport/TIZEFields.h"
#include "crashreport/TIZESettings.h"

namespace {

TEST(ReportSettings, TheProgramsValuesStandOverTheBuiltInDefaults) {
  TIZESettings s;
  ASSERT_TRUE(s.IsValid());
  EXPECT_TRUE(s.Enabled());                      // built-in False
  EXPECT_EQ(s.GetPropDw("FreezeTimeout"), 60000);  // built-in 60
  EXPECT_EQ(s.GetBugReportFile(), "bugreport.txt");
  EXPECT_EQ(s.GetBugReportFileSize(), 100000);
  EXPECT_EQ(s.GetDupExceptDef(), ddCrashStackIdentical);
  EXPECT_EQ(s.GetDupFreezeDef(), ddAllStacksIdentical);
  EXPECT_EQ(s.GetPropDw("GnShowCfg"), ssNothing);
  EXPECT_TRUE(s.GetPropBool("AutoContinue"));
  EXPECT_FALSE(s.GetShowPleaseWaitBox());
  EXPECT_EQ(s.GetPropStr("PrepAttMsg"), "Preparing attachments...");
  // "SmtpPort" stands twice in the program's settings: the first value holds.
  EXPECT_EQ(s.GetPropDw("SmtpPort"), 25);
  // Absent from the program's settings: the built-in default.
  EXPECT_EQ(s.GetPropDw("AutoDelay"), 60);
  // Keys are case-sensitive; a key nobody knows reads false, 0 or empty.
  EXPECT_EQ(s.GetPropDw("smtpport"), 0);
  EXPECT_EQ(s.GetPropStr("NoSuchKey"), "");
  EXPECT_EQ(DefaultSettingsTable().size(), 134u);
  EXPECT_EQ(ProgramSettingsResource().size(), 135u);
}

TEST(ReportSettings, EveryModuleReadsTheProgramsSettings) {
  // The program and a shared library (the C library's printf) answer the same settings.
  const auto main = TIZESettings::MainModuleSettings();
  EXPECT_EQ(TIZESettings::SettingsForModule(), main);
  EXPECT_EQ(TIZESettings::SettingsForAddress(reinterpret_cast<uintptr_t>(&std::printf)), main);
  EXPECT_EQ(TIZESettings::SettingsForCaller(), main);
  EXPECT_EQ(TIZESettings::SettingsForCaller()->GetBugReportFile(), "bugreport.txt");
}

TEST(ReportSettings, TextsAreExpandedButTheFrozenMessage) {
  TIZESettings s;
  ASSERT_TRUE(s.SetPropStr("FrozenMsg", "%appname% stands still"));
  EXPECT_EQ(s.GetFrozenMsg(), "%appname% stands still");
  ASSERT_TRUE(s.SetPropStr("TitleBar", "%appname%!"));
  EXPECT_EQ(s.GetPropStr("TitleBar").find('%'), std::string::npos) << s.GetPropStr("TitleBar");
  RefreshModuleSettings();
  EXPECT_EQ(s.GetFrozenMsg(), "The application seems to be frozen.");
}

TEST(ReportSettings, WritesAreTypedSharedByTheModuleAndUndoneByARefresh) {
  TIZESettings a, b;
  EXPECT_FALSE(a.SetPropStr("SmtpPort", "26"));  // stored as an integer
  EXPECT_EQ(b.GetPropDw("SmtpPort"), 25);
  EXPECT_TRUE(a.SetPropInt("NewKey", 7));  // created, and seen by every object of the module
  EXPECT_EQ(b.GetPropInt("NewKey"), 7);
  RefreshModuleSettings();
  EXPECT_EQ(b.GetPropInt("NewKey"), 0);
}

TEST(ReportSettings, PluginsAssistantsAndAdditionalLists) {
  TIZESettings own(false);  // a table of its own: reads fall back to the built-in values
  EXPECT_TRUE(own.GetPluginEnabled("Processes"));
  own.SetPluginEnabled("processes", false);
  EXPECT_EQ(own.GetPropStr("Plugins"), "modules|hardware");
  own.SetPluginEnabled("cpu", true);
  EXPECT_EQ(own.GetPropStr("Plugins"), "modules|hardware|cpu");

  TIZESettings s;
  EXPECT_EQ(s.GetAssistant("sendassistant"), "SendAssistant|Send Assistant|ContactForm|DetailsForm|ScrShotForm");
  TIZESettings noShot(false);
  noShot.SetPropStr("Assistant1", "SendAssistant|Send Assistant|ContactForm|DetailsForm|ScrShotForm");
  EXPECT_EQ(noShot.GetAssistant("SendAssistant"), "SendAssistant|Send Assistant|ContactForm|DetailsForm");

  auto fields = own.GetAdditionalFields();
  EXPECT_EQ(fields, own.GetAdditionalFields());
  fields->SetContent("Build", "  42 ");
  fields->SetContent("Site", "lab");
  EXPECT_EQ(own.GetPropStr("AddFields"), "Build=42|Site=lab");
  auto attachments = own.GetAdditionalAttachments();
  attachments->Add("/var/log/app.log", "", "", "");
  EXPECT_EQ(own.GetPropStr("AddAttachs"), "/var/log/app.log>app.log>>app");
}

TEST(ReportSettings, AStoredPasswordIsDecipheredWithServerAndAccount) {
  // What the settings writer stores: enciphered with the account's name, then the server's. No
  // secret is needed to read it back: both keys are settings stored beside it.
  std::string text = "s3cret";
  EncipherStr(text, "mailer", 0x58D20F6Bu, 0);
  EncipherStr(text, "smtp.example.org", 0x3E91C4A7u, 0);
  EXPECT_EQ(DecipherStoredPassword(Base64EncodeStr(text), "mailer", "smtp.example.org"), "s3cret");
  std::string onlyAccount = "pw";
  EncipherStr(onlyAccount, "acct", 0x58D20F6Bu, 0);
  EXPECT_EQ(DecipherStoredPassword(Base64EncodeStr(onlyAccount), "acct", ""), "pw");
  TZESettingsModule table;
  FillModuleSettings(table, {{"SmtpServer", 'T', "smtp.example.org"}, {"SmtpAccount", 'T', "mailer"},
                             {"SmtpPassword", 'T', ""}, {"HttpPassword", 'T', "not deciphered: no"}});
  EXPECT_EQ(table.props[2].vStr, "");  // empty stays empty
}

TEST(ReportFields, ContentsAreTrimmedEmptyRemovesAndNamesMatchWithoutCase) {
  TIZEFields f;
  f.SetContent("ignored", "before AcceptData");
  EXPECT_EQ(f.GetItemCount(), 0);
  f.AcceptData();
  f.SetContent("Field", "  text \r\n");
  EXPECT_EQ(f.GetContent("field"), "text");
  f.SetContent("FIELD", "text");  // same content, other spelling: renamed
  EXPECT_EQ(f.GetItem(0), "FIELD");
  f.SetContent("field", " ");
  EXPECT_EQ(f.GetItemCount(), 0);

  for (const char* name : {"a", "b", "c", "d", "e"}) f.SetContent(name, name);
  f.SetAddIndex(3);
  for (const char* name : {"x", "y", "z"}) f.SetContent(name, name);
  std::string order;
  for (const auto& [name, content] : f.Items()) order += name;
  EXPECT_EQ(order, "abcxyzde");
  f.Insert(0, "a", "new");  // replaces the item that stands there
  EXPECT_EQ(f.GetItemCount(), 8);
  EXPECT_EQ(f.GetContent("a"), "new");
  EXPECT_EQ(f.FindItem("missing"), -1);
}

TEST(ReportFields, AnAttachmentOutOfRangeLeavesTheTextsAlone) {
  TIZEAttachments a;
  a.Add("C:\\logs\\app.log", "", "", "");
  std::string o = "o", s = "s", z = "z", n = "n";
  EXPECT_FALSE(a.GetItem(-1, o, s, z, n));
  EXPECT_EQ(o + s + z + n, "oszn");
  ASSERT_TRUE(a.GetItem(0, o, s, z, n));
  EXPECT_EQ(s, "app.log");
  EXPECT_EQ(n, "app");
  EXPECT_TRUE(a.Delete("c:\\LOGS\\app.log"));
  EXPECT_EQ(a.GetItemCount(), 0);
}

TEST(ReportSystemInfo, TimeSpansAndMachineFacts) {
  const struct {
    int64_t seconds;
    const char* text;
  } spans[] = {{0, ""}, {-5, ""}, {1, "1 second "}, {61, "1 minute 1 second "}, {3725, "1 hour 2 minutes "},
               {90000, "1 day 1 hour "}, {172800, "2 days "}};
  for (const auto& s : spans) EXPECT_EQ(TimeSpanText(s.seconds), s.text) << s.seconds;
  EXPECT_TRUE(std::regex_match(MemoryStatusText(), std::regex("[0-9]+/[0-9]+ MB \\(free/total\\)"))) << MemoryStatusText();
  EXPECT_NE(OsVersionText().find(" build "), std::string::npos) << OsVersionText();
  EXPECT_GE(CountProcessors(), 1);
  EXPECT_EQ(FreeDiskSpaceText("/").rfind("(/) ", 0), 0u) << FreeDiskSpaceText("/");
  RecordProgramStart();
  EXPECT_FALSE(ProgramUpTimeText().empty());
  uint64_t allocated = 0, largest = 0;
  MeasureProcessMemory(allocated, largest);
  EXPECT_GT(allocated, 0u);
  EXPECT_GT(largest, 0u);
}

}  // namespace
