// The WebSocket listeners of the real server binary on loopback, with a raw-socket client and
// Debian's python3-websockets as an independent client (tests/support/ws_probe.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/ServerProcess.h"
#include "support/SystemSettingsFile.h"
#include "support/TempMachineRoot.h"
#include "support/TestWsClient.h"
#include "support/WsProbe.h"

namespace {

// Runs the python client and returns its lines.
std::vector<std::string> Probe(const std::vector<std::string>& args) { return RunWsProbe(args); }

class PlayerSocketBinary : public ::testing::Test {
 protected:
  void Start(const std::vector<std::pair<std::string, std::string>>& settings = {}) {
    if (!settings.empty()) PresetSystemSettings(server.DefaultDataFolder(), settings);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    ws = server.Port("WSPort");
  }
  TempMachineRoot root;
  ServerProcess server{root.path()};
  uint16_t ws = 0;
};

TEST_F(PlayerSocketBinary, OfflineThePlayerUpgradeIsClosedAndTheConsoleOneAnswered) {
  Start();
  // The sample key of the WebSocket standard, on a console path.
  TestWsClient admin;
  TestHttpResponse r;
  ASSERT_TRUE(admin.Open(ws, false, "/admin", "127.0.0.1", std::string("http://127.0.0.1")));
  ASSERT_TRUE(admin.ReadUpgrade(&r));
  EXPECT_EQ("HTTP/1.1 101 Switching Protocols", r.StatusLine);
  EXPECT_EQ("s3pPLMBiTxaQ9kYGzzhZRbK+xOo=", r.Header("Sec-WebSocket-Accept"));
  EXPECT_EQ("websocket", r.Header("Upgrade"));
  EXPECT_EQ("Upgrade", r.Header("Connection"));
  // The console's connection stays open for its login, game server or not.
  EXPECT_FALSE(admin.WaitClosed(1500));

  // A player upgrade while the game server is stopped: closed without a byte.
  TestWsClient player;
  ASSERT_TRUE(player.Open(ws, false, "/", "127.0.0.1", std::string("http://127.0.0.1")));
  EXPECT_EQ("", player.Net().ReadFor(10000));
  EXPECT_TRUE(player.Closed());

  // The independent client agrees on the handshake.
  const std::string url = "ws://127.0.0.1:" + std::to_string(ws);
  EXPECT_EQ((std::vector<std::string>{"OPEN", "TIMEOUT"}),
            Probe({url + "/admin", "--origin", "http://127.0.0.1", "--timeout", "1.5"}));
  std::vector<std::string> refused = Probe({url + "/", "--origin", "http://127.0.0.1"});
  ASSERT_EQ(1u, refused.size());
  EXPECT_EQ(0u, refused[0].rfind("ERROR", 0)) << refused[0];
  EXPECT_EQ(0, server.Stop());
}

}  // namespace
