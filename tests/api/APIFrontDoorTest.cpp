// The API's front door against the real server binary: its checks in their order, the password
// throttle, the proxy header, text and JSON replies.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <chrono>
#include <string>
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
  ASSERT_TRUE(api.Stop() == 0);
  const std::string events = ReadFileBytes(api.EventLog());
  EXPECT_NE(events.find("LogsAddEvent from 127.0.0.1 (hello)"), std::string::npos);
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
