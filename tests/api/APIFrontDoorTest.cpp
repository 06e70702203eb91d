// The API's front door against the real server binary: its checks in their order, the password
// throttle, the proxy header, text and JSON replies.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "api/ApiServer.h"
#include "support/LogFiles.h"
#include "api/APICommands.h"
#include "base/UnicodeText.h"
#include "support/DbFiles.h"
#include "support/TempDir.h"

namespace {

const std::string kErr = "Result=Error\r\nError=";

std::string JsonErr(const std::string& message) { return "{\"Result\":\"Error\",\"Error\":\"" + message + "\"}"; }

struct Case {
  const char* Body;  // the form body, without JSON
  std::string Error;  // the error text both forms carry
};

TEST(APIFrontDoor, EachCheckRefusesInItsOrderInBothForms) {
  ApiServer api(ApiSettings{{"APIWhitelist", "10.9.9.9, 10.8.8.*"}, {"LogAPIExempt", "Yes"}});
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  const std::vector<Case> cases = {
      {"Password=secret", "Command parameter missing"},
      {"Command=AccountsGet", "Password parameter missing"},
      {"Command=&Password=secret", "Invalid Command: "},
      {"Command=Nope&Password=secret", "Invalid Command: Nope"},
      {"Command=AccountsGet&Password=secret&Player=a%0Ab", "Line breaks are not allowed in parameter values"},
      {"Command=AccountsGet&Password=secret&Player=a%7Cb", "Unknown account"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Body);
    EXPECT_EQ(api.Post(c.Body).Body, kErr + c.Error);
    EXPECT_EQ(api.Post(std::string(c.Body) + "&JSON=YES").Body, JsonErr(c.Error));
  }
  // Only "yes" in any case turns JSON on.
  EXPECT_EQ(api.Post("Password=secret&JSON=true").Body, kErr + "Command parameter missing");
  // Names and the command in any case; the first of a repeated name counts.
  EXPECT_EQ(api.Post("command=accountspassword&password=secret&player=ALICE&pw=pw-a&PW=x").Body,
            "Result=Ok\r\nVerified=Yes\r\n");
  // Loopback passes any whitelist; a value-less reply has no line end.
  EXPECT_EQ(api.Post("Command=LogsAddEvent&Password=secret&Log=hello").Body, "Result=Ok");
  EXPECT_EQ(api.Post("Command=LogsAddEvent&Password=secret&Log=NO ").Body, "Result=Ok");
  // A "|" of the caller's text makes no field of the event line.
  EXPECT_EQ(api.Post("Command=LogsAddEvent&Password=secret&Log=x%7CLogin%7Cforged").Body, "Result=Ok");
  ASSERT_TRUE(api.Stop() == 0);
  const std::string events = ReadFileBytes(api.EventLog());
  EXPECT_NE(events.find("LogsAddEvent from 127.0.0.1 (hello)"), std::string::npos);
  EXPECT_NE(events.find("|API|LogsAddEvent from 127.0.0.1 (x\xC2\xA6Login\xC2\xA6" "forged)\r\n"), std::string::npos);
  EXPECT_EQ(events.find("|Login|"), std::string::npos);
  EXPECT_EQ(events.find("LogsAddEvent from 127.0.0.1 (NO"), std::string::npos) << "Log=no is exempt";
  const std::string errors = ReadFileBytes(api.ErrorLog());
  EXPECT_NE(errors.find("Failed API attempt from 127.0.0.1 (no command)"), std::string::npos);
  EXPECT_NE(errors.find("Failed API attempt from 127.0.0.1 (no password)"), std::string::npos);
  EXPECT_NE(errors.find("Failed API attempt from 127.0.0.1 (invalid command: Nope)"), std::string::npos);
}

TEST(APIFrontDoor, AProxyHeaderFromLoopbackNamesTheClientForTheWhitelist) {
  ApiServer api(ApiSettings{{"APIWhitelist", "10.9.9.9"}, {"ProxyIPHeader", "X-Real-IP"}});
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  const std::string body = "Command=LogsAddEvent&Password=secret";
  EXPECT_EQ(api.Post(body, "X-Real-IP: 10.1.2.3\r\n").Body,
            kErr + "Your IP (10.1.2.3) is not whitelisted for API access");
  EXPECT_EQ(api.Post(body, "X-Real-IP: 10.9.9.9\r\n").Body, "Result=Ok");
  EXPECT_EQ(api.Post(body).Body, "Result=Ok");
  ASSERT_EQ(api.Stop(), 0);
  EXPECT_NE(ReadFileBytes(api.ErrorLog()).find("Failed API attempt from 10.1.2.3 (proxy 127.0.0.1) (not in whitelist)"),
            std::string::npos);
}

// An address of this machine other than loopback; empty when it has none.
std::string OwnOtherAddress() {
  ifaddrs* list = nullptr;
  std::string found;
  if (getifaddrs(&list) != 0) return found;
  for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    if (std::string(text).rfind("127.", 0) != 0) found = text;
  }
  freeifaddrs(list);
  return found;
}

TEST(APIFrontDoor, AProxyHeaderFromElsewhereIsIgnored) {
  const std::string own = OwnOtherAddress();
  if (own.empty()) GTEST_SKIP() << "this machine has no address but loopback";
  ApiServer api(ApiSettings{{"APIWhitelist", "10.9.9.9"}, {"ProxyIPHeader", "X-Real-IP"}, {"BadPasswordMax", "2"}});
  // Listening on that address too (tests listen on loopback alone otherwise).
  api.SetRegistryValue("LocalIP", "127.0.0.1, " + own);
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  const std::string body = "Command=LogsAddEvent&Password=secret";
  // A client that names a whitelisted address, or loopback, for itself is still itself.
  for (const char* claimed : {"10.9.9.9", "127.0.0.1"})
    EXPECT_EQ(api.Post(body, std::string("X-Real-IP: ") + claimed + "\r\n", "/api", own).Body,
              kErr + "Your IP (" + own + ") is not whitelisted for API access")
        << claimed;
  // Nor does a new name for each wrong password dodge the throttle.
  ApiServer open(ApiSettings{{"ProxyIPHeader", "X-Real-IP"}, {"BadPasswordMax", "2"}});
  open.SetRegistryValue("LocalIP", "127.0.0.1, " + own);
  ASSERT_TRUE(open.Start()) << open.Server().Stderr();
  for (const char* claimed : {"10.0.0.1", "10.0.0.2"})
    EXPECT_EQ(open.Post("Command=LogsAddEvent&Password=wrong", std::string("X-Real-IP: ") + claimed + "\r\n", "/api", own)
                  .Body,
              kErr + "Password is incorrect");
  EXPECT_EQ(open.Post(body, "X-Real-IP: 10.0.0.3\r\n", "/api", own).Body, kErr + "Bad password max exceeded");
  EXPECT_EQ(open.Post(body).Body, "Result=Ok") << "loopback itself was not counted";
  // A proxy the operator names is believed.
  ApiServer behind(ApiSettings{{"APIWhitelist", "10.9.9.9"}, {"ProxyIPHeader", "X-Real-IP"}, {"ProxyTrusted", "10.1.1.1\n" + own}});
  behind.SetRegistryValue("LocalIP", "127.0.0.1, " + own);
  ASSERT_TRUE(behind.Start()) << behind.Server().Stderr();
  EXPECT_EQ(behind.Post(body, "X-Real-IP: 10.9.9.9\r\n", "/api", own).Body, "Result=Ok");
  EXPECT_EQ(behind.Post(body, "X-Real-IP: 10.2.2.2\r\n", "/api", own).Body,
            kErr + "Your IP (10.2.2.2) is not whitelisted for API access");
}

TEST(APIFrontDoor, WrongPasswordsWaitASecondAndLockTheAddressOut) {
  ApiServer api(ApiSettings{{"BadPasswordMax", "2"}, {"BadPasswordWindow", "10"}});
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  // The password is tested before the command: an unknown command still counts as a failure.
  for (const char* body : {"Command=Nope&Password=wrong", "Command=AccountsGet&Password=&JSON=yes"}) {
    const auto start = std::chrono::steady_clock::now();
    const std::string reply = api.Post(body).Body;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000)) << body;
    EXPECT_TRUE(reply == kErr + "Password is incorrect" || reply == JsonErr("Password is incorrect")) << reply;
  }
  // Now even the right password is refused, without a wait.
  EXPECT_EQ(api.Api("AccountsGet", "Player=alice"), kErr + "Bad password max exceeded");
  EXPECT_EQ(api.Api("AccountsGet", "Player=alice", true), JsonErr("Bad password max exceeded"));
}

TEST(APIFrontDoor, TextsAreValidUtf8WithoutControlsOrOverridesAndNothingElseIsStoredOrEchoed) {
  ApiServer api;
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  struct Text {
    const char* Command;
    const char* Params;
    const char* Error;
  };
  const Text refused[] = {
      {"RingGamesAdd", "Name=a%00b", "Name parameter holds a control character (U+0000)"},
      {"RingGamesAdd", "Name=red%1B%5B31m", "Name parameter holds a control character (U+001B)"},
      {"RingGamesAdd", "Name=abc%E2%80%AEfed", "Name parameter holds a direction override (U+202E)"},
      {"RingGamesAdd", "Name=%FF%FE%80", "Name parameter holds invalid UTF-8"},
      {"RingGamesAdd", "Name=ok&%FF=1", "A parameter name holds invalid UTF-8"},
      {"TournamentsAdd", "Name=cup%7F", "Name parameter holds a control character (U+007F)"},
      {"TournamentsAdd", "Name=Cup&Description=%E2%81%A6x", "Description parameter holds a direction override (U+2066)"},
      {"AccountsAdd", "Player=zoe&PW=pw&RealName=Zo%07e", "RealName parameter holds a control character (U+0007)"},
      {"BlacklistAdd", "Player=zoe&Note=%C2%85", "Note parameter holds a control character (U+0085)"},
      {"SystemSet", "Property=SiteName&Value=a%1Bb", "Value parameter holds a control character (U+001B)"},
      {"AccountsIncBalance", "Player=alice&Amount=5%00", "Amount parameter holds a control character (U+0000)"},
      {"SystemAccount", "Account=Rake&Action=Inc&Amount=5%00", "Amount parameter holds a control character (U+0000)"},
  };
  for (const Text& t : refused) {
    SCOPED_TRACE(std::string(t.Command) + " " + t.Params);
    EXPECT_EQ(api.Api(t.Command, t.Params), Err(t.Error));
    const std::string json = api.Api(t.Command, t.Params, true);
    EXPECT_EQ(json, JErr(t.Error));
    EXPECT_TRUE(IsValidUtf8(json));
  }
  // Nothing of it was kept.
  EXPECT_EQ(api.Api("RingGamesList"), "Result=Ok\r\nRingGames=0\r\n");
  EXPECT_EQ(api.Api("TournamentsList"), "Result=Ok\r\nTournaments=0\r\n");
  EXPECT_EQ(api.Api("AccountsGet", "Player=zoe"), Err("Unknown account"));
  EXPECT_EQ(api.Api("BlacklistList"), "Result=Ok\r\nCount=0\r\n");
  EXPECT_EQ(api.Api("SystemGet", "Property=SiteName"), "Result=Ok\r\nValue=Test room\r\n");
  EXPECT_EQ(api.Api("AccountsGet", "Player=alice").find("\r\nBalance=100\r\n") != std::string::npos, true);
  EXPECT_EQ(api.Api("SystemBalance").find("\r\nRake=0\r\n") != std::string::npos, true);
  // Letters of any script, symbols and the direction marks are names like any other.
  EXPECT_EQ(api.Api("RingGamesAdd", "Name=Caf%C3%A9%20%D8%A7%E2%80%8F%20%F0%9F%83%8F"), "Result=Ok");
  // An unknown command is echoed and logged without what steers a terminal.
  EXPECT_EQ(api.Api("%1B%5B2JNope"), Err("Invalid Command: [2JNope"));
  ASSERT_EQ(api.Stop(), 0);
  EXPECT_EQ(api.Server().Stderr().find('\x1B'), std::string::npos);
  const std::string errors = ReadFileBytes(api.ErrorLog());
  EXPECT_NE(errors.find("(invalid command: [2JNope)"), std::string::npos);
  EXPECT_EQ(errors.find('\x1B'), std::string::npos);
}

TEST(APIFrontDoor, HeadRunsNothingAndJsonRepliesSayTheyAreJson) {
  ApiServer api;
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  auto head = [&](const std::string& target) {
    TestNetClient c;
    TestHttpResponse r;
    EXPECT_TRUE(c.Connect(api.Server().Port("HTTPPort")));
    EXPECT_TRUE(c.Send("HEAD " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    EXPECT_TRUE(c.ReadResponse(&r, 30000, true));
    return r;
  };
  const std::string inc = "Command=AccountsIncBalance&Password=secret&Player=alice&Amount=5";
  const std::pair<std::string, const char*> acting[] = {
      {"/api?" + inc, "GET, POST"}, {"/API?" + inc + "&JSON=yes", "GET, POST"}, {"/AdminDownload?Key=0123", "GET"}};
  for (const auto& [target, allow] : acting) {
    const TestHttpResponse r = head(target);
    EXPECT_EQ(r.Status, 405) << target;
    EXPECT_EQ(r.Header("Allow"), allow) << target;
  }
  EXPECT_EQ(head("/adminapi").Status, 200) << "a page that only shows may be asked for its head";
  EXPECT_EQ(api.Api("AccountsGet", "Player=alice").find("\r\nBalance=100\r\n") != std::string::npos, true)
      << "the HEAD requests moved nothing";
  // GET runs the command; the reply's type follows JSON, errors too, and the status is 200 either way.
  TestNetClient c;
  TestHttpResponse r;
  ASSERT_TRUE(c.Connect(api.Server().Port("HTTPPort")));
  ASSERT_TRUE(c.Exchange("GET /api?" + inc + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", &r, 30000));
  EXPECT_EQ(r.Body, "Result=Ok\r\nBalance=105\r\n");
  EXPECT_EQ(r.Header("Content-Type").rfind("text/plain", 0), 0u) << r.Header("Content-Type");
  // A body over the 64 KB the reference page names is refused before it is read.
  EXPECT_EQ(api.Post("Command=LogsAddEvent&Password=secret&Log=" + std::string(64 * 1024, 'x')).Status, 413);
  for (const std::string& body : {std::string("Command=AccountsGet&Password=secret&Player=alice&JSON=yes"),
                                  std::string("Command=AccountsGet&Password=secret&Player=nobody&JSON=Yes")}) {
    const TestHttpResponse j = api.Post(body);
    EXPECT_EQ(j.Status, 200) << body;
    EXPECT_EQ(j.Header("Content-Type").rfind("application/json", 0), 0u) << j.Header("Content-Type");
    EXPECT_EQ(j.Body.rfind("{\"Result\":", 0), 0u) << j.Body;
  }
}

// Wrong passwords sent together from one address, each on its own connection; their replies.
std::vector<std::string> GuessTogether(ApiServer& api, int guesses) {
  std::vector<std::string> replies(static_cast<size_t>(guesses));
  std::vector<std::thread> threads;
  for (int i = 0; i < guesses; ++i)
    threads.emplace_back([&, i] { replies[i] = api.Post("Command=AccountsGet&Password=guess" + std::to_string(i)).Body; });
  for (std::thread& t : threads) t.join();
  return replies;
}

TEST(APIFrontDoor, ParallelWrongPasswordsFromOneAddressAreCheckedOneAtATime) {
  // With the throttle off, guesses sent together are still answered one pause after another.
  {
    ApiServer api;
    ASSERT_TRUE(api.Start()) << api.Server().Stderr();
    constexpr int kGuesses = 4;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& reply : GuessTogether(api, kGuesses)) EXPECT_EQ(reply, Err("Password is incorrect"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000 * kGuesses - 100));
  }
  // With a limit, each guess meets the block the ones before it made: only the limit's worth are
  // ever checked, however many come at once.
  ApiServer api(ApiSettings{{"BadPasswordMax", "2"}, {"BadPasswordWindow", "10"}});
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  constexpr int kGuesses = 6;
  int incorrect = 0, blocked = 0;
  for (const std::string& reply : GuessTogether(api, kGuesses)) {
    incorrect += reply == Err("Password is incorrect");
    blocked += reply == Err("Bad password max exceeded");
  }
  EXPECT_EQ(incorrect, 2);
  EXPECT_EQ(blocked, kGuesses - 2);
}

TEST(APIFrontDoor, ADisabledApiRefusesEveryRequest) {
  ApiServer api(ApiSettings{{"EnableAPI", "No"}});
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  EXPECT_EQ(api.Post("").Body, kErr + "API access is not enabled");
  EXPECT_EQ(api.Post("JSON=yes").Body, JsonErr("API access is not enabled"));
  // The path in any case reaches the API.
  EXPECT_EQ(api.Post("Command=AccountsGet&Password=secret", "", "/API").Body, kErr + "API access is not enabled");
}

}  // namespace

namespace {

// The reference page in the repository is the one the command table writes, and the console serves it.
TEST(APIReference, TheCommittedPageIsTheTablesAndTheConsoleServesIt) {
  const std::string path = std::string(CARDHALL_SOURCE_DIR) + "/resources/admin/api-reference.md";
  const std::string page = APIReferenceText();
  if (ReadFileBytes(path) != page) {
    WriteFileBytes(std::string(CARDHALL_SOURCE_DIR) + "/build/api-reference.md", page);
    FAIL() << "resources/admin/api-reference.md differs from the command table; the table's page is in "
              "build/api-reference.md";
  }
  for (const APICommand& c : APICommands()) {
    EXPECT_EQ(FindAPICommand(UpperCase(c.Name)), &c);
    EXPECT_NE(page.find(std::string("### ") + c.Name + "\n"), std::string::npos) << c.Name;
  }
  EXPECT_EQ(FindAPICommand("AccountsGetX"), nullptr);
  ApiServer api;
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  TestNetClient c;
  ASSERT_TRUE(c.Connect(api.Server().Port("HTTPPort")));
  TestHttpResponse r;
  ASSERT_TRUE(c.Exchange("GET /adminapi HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", &r, 30000));
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Body, page);
}

}  // namespace
