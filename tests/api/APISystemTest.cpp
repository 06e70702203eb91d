// The system commands of the API against the real server binary: house balances, settings, the
// lobby chat, the restart and the figures, each request in text and in JSON with the exact replies.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "api/ApiServer.h"
#include "base/UrlCoding.h"
#include "support/DbFiles.h"
#include "support/FormPostServer.h"
#include "support/StoredTotals.h"
#include "support/TempDir.h"

namespace {


// The server runs as this process's user: whether it holds CAP_SYS_BOOT.
bool MayRestartMachine() {
  // Read on each call from the kernel's status text for this process, where the effective
  // capabilities stand as one hexadecimal number after "CapEff:".
  const std::string status = ReadFileBytes("/proc/self/status");
  const size_t at = status.find("CapEff:");
  // The label is 7 characters long, and strtoull skips the blank space after it before reading the
  // hex digits. CAP_SYS_BOOT is bit 22, so a mask of 400000 shifted right by 22 gives 1. If the
  // label isn't found, the && stops before the parse and the answer is false.
  return at != std::string::npos && (std::strtoull(status.c_str() + at + 7, nullptr, 16) >> 22) & 1ULL;
}

// One text for both directions: the steps below expect it for a rise as well as for a fall past
// the limit.
const char* const kPastLimit = "Invalid Amount parameter: the balance would pass the money limit";

// Each step takes effect twice, first as text and then as JSON, so the two expected replies differ
// wherever a request changes a balance. Set to 40 from 0 reports a change of 40 in text, then 0 in
// JSON because the balance is already there.
TEST(APISystem, HouseAccountsAreReadSetRaisedAndLowered) {
  ApiServer api;
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  // The steps build on one another, so moving one changes the figures after it. Master goes 100,
  // 102.50, 105, 100, 95, 85, 75. Rake falls from 900000000000000 by 500000000000000 twice, to
  // -100000000000000; setting it to 900000000000000 again is then refused, though the same Set
  // passed from 0, since the change would now be 1000000000000000. Rake is put back to 0 so that
  // House adds up to Master's 75 alone.
  RunSteps(api, {
      {"SystemAccount", "Account=rake&Action=get", "Result=Ok\r\nBalance=0\r\nChange=0\r\n",
       "{\"Result\":\"Ok\",\"Balance\":0,\"Change\":0}"},
      {"SystemAccount", "Account=Master&Action=Set&Amount=40", "Result=Ok\r\nBalance=40\r\nChange=40\r\n",
       "{\"Result\":\"Ok\",\"Balance\":40,\"Change\":0}"},
      {"SystemAccount", "Account=MASTER&Action=set&Amount=100", "Result=Ok\r\nBalance=100\r\nChange=60\r\n",
       "{\"Result\":\"Ok\",\"Balance\":100,\"Change\":0}"},
      {"SystemAccount", "Account=Master&Action=Inc&Amount=2.5", "Result=Ok\r\nBalance=102.50\r\nChange=2.50\r\n",
       "{\"Result\":\"Ok\",\"Balance\":105,\"Change\":2.50}"},
      {"SystemAccount", "Account=Master&Action=Inc&Amount=-5", "Result=Ok\r\nBalance=100\r\nChange=-5\r\n",
       "{\"Result\":\"Ok\",\"Balance\":95,\"Change\":-5}"},
      {"SystemAccount", "Account=Master&Action=Dec&Amount=10", "Result=Ok\r\nBalance=85\r\nChange=-10\r\n",
       "{\"Result\":\"Ok\",\"Balance\":75,\"Change\":-10}"},
      {"SystemAccount", "Account=Master&Action=Inc&Amount=abc", Err("Invalid Amount parameter"),
       JErr("Invalid Amount parameter")},
      {"SystemAccount", "Account=Master&Action=Inc&Amount=5x", Err("Invalid Amount parameter"),
       JErr("Invalid Amount parameter")},
      // A change past the money limit is refused, never answered as made; the balance stays.
      {"SystemAccount", "Account=Rake&Action=Set&Amount=900000000000000",
       "Result=Ok\r\nBalance=900000000000000\r\nChange=900000000000000\r\n",
       "{\"Result\":\"Ok\",\"Balance\":900000000000000,\"Change\":0}"},
      {"SystemAccount", "Account=Rake&Action=Inc&Amount=900000000000000", Err(kPastLimit), JErr(kPastLimit)},
      {"SystemAccount", "Account=Rake&Action=Dec&Amount=500000000000000",
       "Result=Ok\r\nBalance=400000000000000\r\nChange=-500000000000000\r\n",
       "{\"Result\":\"Ok\",\"Balance\":-100000000000000,\"Change\":-500000000000000}"},
      {"SystemAccount", "Account=Rake&Action=Dec&Amount=900000000000000", Err(kPastLimit), JErr(kPastLimit)},
      {"SystemAccount", "Account=Rake&Action=Set&Amount=900000000000000", Err(kPastLimit), JErr(kPastLimit)},
      {"SystemAccount", "Account=Rake&Action=Get", "Result=Ok\r\nBalance=-100000000000000\r\nChange=0\r\n",
       "{\"Result\":\"Ok\",\"Balance\":-100000000000000,\"Change\":0}"},
      {"SystemAccount", "Account=Rake&Action=Set&Amount=0", "Result=Ok\r\nBalance=0\r\nChange=100000000000000\r\n",
       "{\"Result\":\"Ok\",\"Balance\":0,\"Change\":0}"},
      {"SystemAccount", "Account=Master&Action=Inc", Err("Invalid Amount parameter"), JErr("Invalid Amount parameter")},
      {"SystemAccount", "Account=Master&Action=Add&Amount=1", Err("Invalid Action parameter"),
       JErr("Invalid Action parameter")},
      {"SystemAccount", "Account=Master2&Action=Get", Err("Invalid Account parameter"),
       JErr("Invalid Account parameter")},
      {"SystemAccount", "Account=&Action=Nothing", Err("Invalid Account parameter"), JErr("Invalid Account parameter")},
      {"SystemAccount2", "Account=entryfee2&Action=Inc&Amount=3", "Result=Ok\r\nBalance=3\r\nChange=3\r\n",
       "{\"Result\":\"Ok\",\"Balance\":6,\"Change\":3}"},
      {"SystemAccount2", "Account=EntryFee&Action=Get", Err("Invalid Account parameter"),
       JErr("Invalid Account parameter")},
      {"SystemBalance", "",
       "Result=Ok\r\nMaster=75\r\nRing=0\r\nRake=0\r\nTourney=0\r\nEntryFee=0\r\nHouse=75\r\nPlayers=130\r\n",
       "{\"Result\":\"Ok\",\"Master\":75,\"Ring\":0,\"Rake\":0,\"Tourney\":0,\"EntryFee\":0,\"House\":75,\"Players\":130}"},
      {"SystemBalance2", "",
       "Result=Ok\r\nMaster2=0\r\nRing2=0\r\nRake2=0\r\nTourney2=0\r\nEntryFee2=6\r\nHouse2=6\r\nPlayers2=5\r\n",
       "{\"Result\":\"Ok\",\"Master2\":0,\"Ring2\":0,\"Rake2\":0,\"Tourney2\":0,\"EntryFee2\":6,\"House2\":6,"
       "\"Players2\":5}"},
  });
  // Every change is stored and logged as the house's with the source API.
  ASSERT_EQ(api.Stop(), 0);
  // Read from the database after the server has ended, so the figure is what was stored and not
  // what the running server held in memory.
  const auto house = ReadTextPairs(api.Accounts(), "SELECT Name, Value FROM House");
  TMoney master;
  ASSERT_TRUE(StoredTextToMoney(house.at("MasterAccount"), master));
  // The stored text is parsed and formatted again before comparing, so the check is on the amount
  // and not on how the database spells it.
  EXPECT_EQ(MoneyText(master), "75");
  const std::string events = ReadFileBytes(api.EventLog());
  EXPECT_NE(events.find("(API)"), std::string::npos) << events;
}

TEST(APISystem, SettingsAreReadAndChangedThroughTheirRules) {
  ApiServer api;
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  // Longer than the site description may be: the steps below expect the Set to succeed and only
  // the first 500 characters to be read back.
  const std::string long600(600, 'x');
  // The order of the refusals shows the order of the checks: a missing or unknown property is
  // reported before the value is looked at. A missing Value and an empty one differ, as the empty
  // one gets as far as the site name's own length rule. The new site name set here is relied on by
  // the checks after the steps.
  RunSteps(api, {
      {"SystemGet", "Property=%20", Err("Invalid System Property"), JErr("Invalid System Property")},
      {"SystemGet", "Property=NoSuchSetting", Err("Invalid System Property"), JErr("Invalid System Property")},
      {"SystemGet", "Property=sitename", "Result=Ok\r\nValue=Test room\r\n",
       "{\"Result\":\"Ok\",\"Value\":\"Test room\"}"},
      {"SystemSet", "Value=x", Err("Invalid System Property"), JErr("Invalid System Property")},
      {"SystemSet", "Property=SiteName", Err("Value parameter missing"), JErr("Value parameter missing")},
      {"SystemSet", "Property=Nothing&Value=1", Err("Invalid System Property"), JErr("Invalid System Property")},
      {"SystemSet", "Property=LogAPI&Value=No", Err("Property is read-only from API"),
       JErr("Property is read-only from API")},
      {"SystemSet", "Property=HTTPPort&Value=81", Err("Property is read-only"), JErr("Property is read-only")},
      {"SystemSet", "Property=SiteName&Value=", Err("Site name must be from 1 to 50 characters"), JErr("Site name must be from 1 to 50 characters")},
      {"SystemSet", "Property=sitename&Value=New%20room", "Result=Ok", "{\"Result\":\"Ok\"}"},
      {"SystemGet", "Property=SiteName", "Result=Ok\r\nValue=New room\r\n", "{\"Result\":\"Ok\",\"Value\":\"New room\"}"},
      {"SystemSet", "Property=SiteDescription&Value=" + long600, "Result=Ok", "{\"Result\":\"Ok\"}"},
      {"SystemGet", "Property=SiteDescription", "Result=Ok\r\nValue=" + std::string(500, 'x') + "\r\n",
       "{\"Result\":\"Ok\",\"Value\":\"" + std::string(500, 'x') + "\"}"},
  });
  // A new API password: the next request needs it.
  ASSERT_EQ(api.Api("SystemSet", "Property=APIHash&Value=fresh"), "Result=Ok");
  // Api() still sends the earlier password, so it is refused from here on; the requests that
  // follow use Post() and write the new password into the form themselves.
  EXPECT_EQ(api.Api("SystemGet", "Property=SiteName"), Err("Password is incorrect"));
  const std::string hash = api.Post("Command=SystemGet&Password=fresh&Property=APIHash").Body;
  EXPECT_EQ(hash.rfind("Result=Ok\r\nValue=", 0), 0u) << hash;
  // The value is 73 characters plus the closing line end of 2, so the five letters of "fresh"
  // aren't what is given back.
  EXPECT_EQ(hash.size(), std::string("Result=Ok\r\nValue=").size() + 73 + 2) << hash;
  // Every setting but the section headers, in list order.
  const std::string all = api.Post("Command=SystemGet&Password=fresh&Property=*").Body;
  // Matching from position 0 pins the order too: SiteName must come first and SiteDescription
  // right after it.
  EXPECT_EQ(all.rfind("Result=Ok\r\nSiteName=New room\r\nSiteDescription=", 0), 0u) << all.substr(0, 200);
  // An entry without a name, following a setting with an empty value, would show up as this
  // sequence.
  EXPECT_EQ(all.find("=\r\n=") , std::string::npos);
  EXPECT_NE(all.find("\r\nEnableAPI=Yes\r\n"), std::string::npos);
  ASSERT_EQ(api.Stop(), 0);
  // The same server object is started again on its stored data: both the new password and the new
  // site name must have outlived the process.
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  EXPECT_EQ(api.Post("Command=SystemGet&Password=fresh&Property=SiteName").Body, "Result=Ok\r\nValue=New room\r\n");
}

// What a stored setting sets off: the chat filter is put in its shape, new news is dated so that a
// player who logged in after the old news sees it, and callbacks switched on reach the receiver
// from the next event on.
TEST(APISystem, ChangedSettingsCarryTheirFollowUps) {
  // Made before the server because its address goes into the server's settings, and, being
  // declared first, destroyed after it.
  FormPostServer listener({HttpReply(200, "ok")});
  std::vector<PresetAccount> accounts = ApiServer::DefaultAccounts();
  // Assigning Edit replaces whatever edit the default account carried, so the balance is loaded
  // here as well. The last login in 2020 falls between the old news of 2001 and the news set
  // during the test, so only a fresh date makes the news unseen.
  accounts[0].Edit = [](TAccountData& a) {
    a.LoadBalance(TMoney::FromUnits(100));
    a.SetLastLogin("2020-01-01 00:00");
  };
  // The address and the lobby chat event are already set, which leaves CallbackEnable as the one
  // switch the test has to turn.
  ApiServer api({{"SiteNews", "Old news"},
                 {"SiteNewsDate", "2001-02-03 04:05"},
                 {"CallbackEnable", "No"},
                 {"CallbackURL", listener.Url() + "/cb"},
                 {"CallbackLobbyChat", "Yes"}},
                accounts);
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  RunSteps(api, {
      {"SystemSet", "Property=ChatFilter&Value=Zed", "Result=Ok", "{\"Result\":\"Ok\"}"},
      {"SystemSet", "Property=SiteNews&Value=Doors%20open", "Result=Ok", "{\"Result\":\"Ok\"}"},
  });
  // "Zed" comes back in lower case and closed with a line end, which JSON shows as escapes.
  EXPECT_EQ(api.Api("SystemGet", "Property=ChatFilter", true), "{\"Result\":\"Ok\",\"Value\":\"zed\\r\\n\"}");
  auto alice = api.LogIn("alice", "pw-a");
  ASSERT_TRUE(alice);
  EXPECT_EQ(alice->UntilCommand("News").Value("Text"), "Doors open");

  // Switched off, a lobby line posts nothing; switched on through the API, the next one is posted.
  ASSERT_EQ(api.Api("SystemLobbyMessage", "Message=before"), "Result=Ok");
  ASSERT_EQ(api.Api("SystemSet", "Property=CallbackEnable&Value=Yes"), "Result=Ok");
  ASSERT_EQ(api.Api("SystemLobbyMessage", "Message=after"), "Result=Ok");
  // The Ok to the lobby message isn't taken as proof that the post has arrived, so the test waits
  // for it before reading the requests.
  ASSERT_TRUE(listener.WaitFor(1, 60000));
  const std::vector<FormPostServer::Request> posts = listener.Requests();
  // Exactly one: a post for the line sent while callbacks were off would raise the count or put
  // "before" in the body.
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_NE(posts[0].Body.find("Event=LobbyChat"), std::string::npos) << posts[0].Body;
  EXPECT_NE(posts[0].Body.find("after"), std::string::npos) << posts[0].Body;
  EXPECT_EQ(posts[0].Body.find("before"), std::string::npos) << posts[0].Body;
}

TEST(APISystem, LobbyMessagesStatsAndTheRestart) {
  ApiServer api(ApiSettings{{"LobbyChatSave", "Yes"}, {"LogAdminChat", "Yes"}});
  TempDir marks;
  const std::string script = marks.path() + "/reboot";
  const std::string marker = marks.path() + "/asked";
  // Stands in for the real restart command: it only creates the marker file, whose presence later
  // tells whether the command was run.
  WriteFileBytes(script, "#!/bin/sh\ntouch '" + marker + "'\n");
  // The script is run as a program, so it needs the execute bit.
  ASSERT_EQ(chmod(script.c_str(), 0700), 0);
  // Must come before Start(), since a process gets its environment when it is launched.
  api.SetEnv("CARDHALL_REBOOT_COMMAND", script);
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  // Logged in before the messages are sent, so that her client is there to receive them.
  auto alice = api.LogIn("alice", "pw-a");
  ASSERT_TRUE(alice);
  RunSteps(api, {
      {"SystemLobbyMessage", "Message=%20", Err("Missing Message Property"), JErr("Missing Message Property")},
      {"SystemLobbyMessage", "Message=hi&Player=nobody", Err("Account not found for nobody"),
       JErr("Account not found for nobody")},
      {"SystemLobbyMessage", "Message=Welcome", "Result=Ok", "{\"Result\":\"Ok\"}"},
      {"SystemLobbyMessage", "Message=From%20bob&Player=BOB", "Result=Ok", "{\"Result\":\"Ok\"}"},
  });
  // Takes the first lobby line, with the command name quoted or not. The two refused messages came
  // earlier, so had either been sent out, it would be found here in place of "Welcome".
  const TPacket chat = alice->Until([](const TPacket& p) { return p.Value("Command") == "\"LobbyChat\"" || p.Value("Command") == "LobbyChat"; });
  EXPECT_NE(chat.Value("Text").find("Welcome"), std::string::npos) << chat.Json();
  const TPacket fromBob = alice->Until([](const TPacket& p) { return p.Value("Text").find("From bob") != std::string::npos; });
  // The request said BOB; the line carries the account's own spelling.
  EXPECT_EQ(fromBob.Value("Player"), "bob") << fromBob.Json();

  const std::string stats = api.Api("SystemStats");
  // Each name is searched with the line end before it, so it must start a line and can't match the
  // tail of a longer name. Version carries its closing line end too, which makes its value exact.
  for (const char* name : {"Logins=", "FilledSeats=", "RunningRing=", "RunningTrny=", "Memory=", "Threads=", "CPU=",
                           "UpSeconds=", "UpTime=", "LocalTime=", "UTCTime=", "DiskFree=", "Version=7.33\r\n"})
    EXPECT_NE(stats.find(std::string("\r\n") + name), std::string::npos) << name << " in " << stats;
  const std::string statsJson = api.Api("SystemStats", "", true);
  EXPECT_NE(statsJson.find(",\"Version\":\"7.33\"}"), std::string::npos) << statsJson;
  EXPECT_NE(statsJson.find(",\"LocalTime\":\""), std::string::npos) << statsJson;

  // The restart is asked of the system, and answered Ok only once asked; a process without the
  // right to restart the machine is refused.
  struct stat st {};
  // Both outcomes are valid, depending on the user running the tests, so the expected reply
  // follows the capability.
  if (MayRestartMachine()) {
    EXPECT_EQ(api.Api("SystemReboot"), "Result=Ok");
    // Looked up straight after the reply without waiting, so the command must have done its work
    // before Ok is sent.
    EXPECT_EQ(stat(marker.c_str(), &st), 0) << "the restart was not asked for";
  } else {
    EXPECT_EQ(api.Api("SystemReboot"), Err("The server may not restart the computer"));
    // A refusal must also leave the command unrun.
    EXPECT_NE(stat(marker.c_str(), &st), 0);
  }
  ASSERT_EQ(api.Stop(), 0);
  // Set between Stop() and Start() so that the new process sees it; now the command names a file
  // that doesn't exist.
  api.SetEnv("CARDHALL_REBOOT_COMMAND", marks.path() + "/missing");
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  const std::string refused = api.Api("SystemReboot", "", true);
  // Only the start of the reply is compared, because an error is due with or without the right to
  // restart, but its text may differ.
  EXPECT_EQ(refused.rfind("{\"Result\":\"Error\",\"Error\":\"", 0), 0u) << refused;
}

}  // namespace
