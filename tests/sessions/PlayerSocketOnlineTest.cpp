// The player WebSocket transport of the real server binary while the game server runs, with a
// raw-socket client for the bytes on the wire and Debian's python3-websockets as an independent
// client (tests/support/ws_probe.py).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/LogFiles.h"
#include "support/ServerProcess.h"
#include "support/SystemSettingsFile.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"
#include "support/TestCertificate.h"
#include "support/TestWsClient.h"
#include "support/WsProbe.h"
#include "support/Waits.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string> OnlineProbe(const std::vector<std::string>& args) { return RunWsProbe(args); }

const std::string kSession =
    R"({"Response":"Session","ID":"","PNum":1,"PC":"00000000","Version":"7.33","Language":0,"SitePassword":""})";

class PlayerSocketOnline : public ::testing::Test {
 protected:
  void Start(Values settings = {}, const Values& registry = {}) {
    settings.emplace_back("AutoStart", "Yes");
    settings.emplace_back("SiteName", "Test room");  // the game server does not start without one
    PresetSystemSettings(server.DefaultDataFolder(), settings);
    for (const auto& [k, v] : registry) server.SetRegistryValue(k, v);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    ws = server.Port("WSPort");
    url = "ws://127.0.0.1:" + std::to_string(ws) + "/";
    ASSERT_TRUE(server.WaitGameServerOnline()) << "the game server did not come online";
  }
  std::string ErrorLog() { return LogFilePath(server.DefaultDataFolder(), "ErrorLog", TodayText()); }
  std::unique_ptr<TestWsClient> Raw() {
    auto c = std::make_unique<TestWsClient>();
    TestHttpResponse r;
    EXPECT_TRUE(c->Open(ws, false, "/", "127.0.0.1", std::string("http://127.0.0.1")));
    EXPECT_TRUE(c->ReadUpgrade(&r));
    EXPECT_EQ(101, r.Status);
    return c;
  }

  TempMachineRoot root;
  TempDir certs;
  ServerProcess server{root.path()};
  uint16_t ws = 0;
  std::string url;
};

TEST_F(PlayerSocketOnline, ASessionAnswersAndSilenceBringsThePing) {
  Start();
  const auto start = std::chrono::steady_clock::now();
  // The texts, the session, the lobby and the logged-in list (lurkers are welcome), then silence.
  std::vector<std::string> lines = OnlineProbe({url, "--origin", "http://127.0.0.1", "--send", kSession, "--read", "6",
                                          "--timeout", "40"});
  ASSERT_EQ(7u, lines.size()) << (lines.empty() ? "" : lines.back());
  EXPECT_EQ("OPEN", lines[0]);
  EXPECT_EQ(0u, lines[1].rfind(R"(TEXT {"Command":"Language",)", 0)) << lines[1];
  EXPECT_EQ(0u, lines[2].rfind(R"(TEXT {"Command":"Session","ID":")", 0)) << lines[2];
  EXPECT_EQ(0u, lines[5].rfind(R"(TEXT {"Command":"Logins",)", 0)) << lines[5];
  EXPECT_EQ(R"(TEXT {"Command":"Ping","Pong":"No"})", lines[6]);
  EXPECT_GE(ElapsedMs(start), 20000);
  EXPECT_EQ(0, server.Stop());
}

TEST_F(PlayerSocketOnline, LimitsAnswerWithTheirCloseFrames) {
  Start({{"MaxSessions", "0"}, {"MaxWSConnectionsIP", "1"}});
  // Two connections from one address: the one admitted second finds the address's one place
  // taken and gets 4002. (Admission follows the answer on the server's side, and no thread
  // stays with a connection to show it: whichever is refused, the other holds the place.)
  auto first = Raw();
  auto second = Raw();
  std::unique_ptr<TestWsClient>* refused = nullptr;
  const auto opened = std::chrono::steady_clock::now();
  while (!refused) {
    ASSERT_LT(ElapsedMs(opened), 15000) << "neither connection was refused";
    if (second->WaitClosed(50))
      refused = &second;
    else if (first->WaitClosed(50))
      refused = &first;
  }
  if (refused == &first) std::swap(first, second);
  ASSERT_EQ(1u, second->Received().size());  // the close frame 88 02 0F A2 and nothing else
  EXPECT_EQ(8, second->Received()[0].Opcode);
  EXPECT_EQ(std::string("\x0F\xA2", 2), second->Received()[0].Payload);
  EXPECT_EQ("", second->Buffered());
  // No session may be made: 4003, then the close.
  EXPECT_TRUE(first->Received().empty());
  first->SendText(kSession);
  ASSERT_TRUE(first->WaitClosed());
  ASSERT_EQ(1u, first->Received().size());
  EXPECT_EQ(std::string("\x0F\xA3", 2), first->Received()[0].Payload);
  EXPECT_EQ(8, first->Received()[0].Opcode);
  std::vector<std::string> lines = OnlineProbe({url, "--origin", "http://127.0.0.1", "--send", kSession});
  EXPECT_EQ((std::vector<std::string>{"OPEN", "CLOSE 4003"}), lines);
  EXPECT_EQ(0, server.Stop());
}

TEST_F(PlayerSocketOnline, BadFramesCloseAboutASecondLater) {
  Start();
  auto frame65537 = [] {
    std::string f = std::string("\x81\xFF\x00\x00\x00\x00\x00\x01\x00\x01", 10) + std::string(4, '\0');
    return f + std::string(65537, ' ');
  };
  for (const std::string& bytes : {std::string("\x81\x02{}", 4), frame65537()}) {
    auto c = Raw();
    const auto start = std::chrono::steady_clock::now();
    c->SendRaw(bytes);
    ASSERT_TRUE(c->WaitClosed(15000));
    EXPECT_GE(ElapsedMs(start), 900);
    EXPECT_TRUE(c->Received().empty());
    EXPECT_EQ("", c->Buffered());
  }
  EXPECT_EQ(0, server.Stop());
}

TEST_F(PlayerSocketOnline, AForeignOriginIsRefusedAndTlsWorks) {
  TestCertificate cert = TestCertificate::SelfSigned(certs.path());
  Start({}, {{"SSL", "Yes"}, {"SSLKey", cert.KeyFile}, {"SSLCert", cert.CertFile}});
  EXPECT_EQ((std::vector<std::string>{"OPEN", "CLOSE 4000"}),
            OnlineProbe({url, "--origin", "http://evil.example", "--send", kSession}));
  const std::string wss = "wss://127.0.0.1:" + std::to_string(server.Port("WSSPort")) + "/";
  std::vector<std::string> lines = OnlineProbe({wss, "--origin", "https://127.0.0.1", "--send", kSession, "--read", "2"});
  ASSERT_EQ(3u, lines.size()) << (lines.empty() ? "" : lines.back());
  EXPECT_EQ("OPEN", lines[0]);
  EXPECT_EQ(0u, lines[2].rfind(R"(TEXT {"Command":"Session",)", 0)) << lines[2];
  EXPECT_EQ(0, server.Stop());
}

TEST_F(PlayerSocketOnline, ARepeatedPacketNumberIsLogged) {
  Start();
  std::vector<std::string> lines =
      OnlineProbe({url, "--origin", "http://127.0.0.1", "--send", kSession, "--send",
             R"({"Response":"Pong","ID":"x","PNum":9})", "--send", R"({"Response":"Pong","ID":"x","PNum":9})",
             "--read", "5"});  // everything the session start sends: a close with unread bytes resets the connection
  ASSERT_GE(lines.size(), 2u) << (lines.empty() ? "" : lines.back()) << "\n" << server.Stderr();
  EXPECT_TRUE(WaitForLogLine(ErrorLog(), "Out of sequence packet (9) received from , IP 127.0.0.1"));
  EXPECT_EQ(0, server.Stop());
}

}  // namespace
