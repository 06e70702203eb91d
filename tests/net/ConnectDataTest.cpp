// Connection limits, idle sweeps and the failed-password throttle.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/Clock.h"
#include "net/TConnectData.h"
#include "net/TConnectRec.h"
#include "net/TInvalidLogins.h"
#include "settings/SystemSettings.h"

namespace {

uint32_t g_tick = 0;
uint32_t TestTick() { return g_tick; }
uint64_t g_ms = 0;
uint64_t TestMs() { return g_ms; }

// A connection over one end of a socket pair; the test keeps the other end.
struct PairConnection {
  std::unique_ptr<platform::NetConnection> conn;
  int peer = -1;
  PairConnection() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
    conn = std::make_unique<platform::NetConnection>(fds[0], nullptr);
    peer = fds[1];
  }
  ~PairConnection() {
    conn.reset();
    ::close(peer);
  }
  // Whether the server side was shut down: the peer reads end of stream.
  bool PeerSeesClose() const {
    char c;
    return ::recv(peer, &c, 1, MSG_DONTWAIT) == 0;
  }
};

class ConnectDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSysVars();
    data.SetTickSource(TestTick);
    g_tick = 1000;
  }
  void TearDown() override {
    conns.clear();
    FreeSysVars();
  }
  platform::NetConnection* NewConn() {
    conns.push_back(std::make_unique<PairConnection>());
    return conns.back()->conn.get();
  }
  TConnectData data;
  std::vector<std::unique_ptr<PairConnection>> conns;
};

}  // namespace

TEST_F(ConnectDataTest, PerAddressAndTotalLimitsWithRefusalCounts) {
  SysVars::MaxHTTPConnectionsIP->SetiValue(2);
  EXPECT_EQ(0, data.AddHTTP(NewConn(), "10.0.0.1"));
  EXPECT_EQ(0, data.AddHTTP(NewConn(), "10.0.0.1"));
  EXPECT_EQ(2, data.AddHTTP(NewConn(), "10.0.0.1"));
  EXPECT_EQ(0, data.AddHTTP(NewConn(), "10.0.0.2"));
  EXPECT_EQ(3u, data.HTTPCount());
  // A refused connection carries no record.
  EXPECT_EQ(nullptr, conns[2]->conn->Data.get());
  ASSERT_NE(nullptr, dynamic_cast<TConnectRec*>(conns[0]->conn->Data.get()));

  SysVars::MaxHTTPConnections->SetiValue(3);
  EXPECT_EQ(1, data.AddHTTP(NewConn(), "10.0.0.3"));
  EXPECT_EQ(2, data.ClearHTTPRejects());
  EXPECT_EQ(0, data.ClearHTTPRejects());

  // A freed connection leaves its list and makes room.
  conns[0]->conn->Data.reset();
  EXPECT_EQ(2u, data.HTTPCount());
  EXPECT_EQ(0, data.AddHTTP(NewConn(), "10.0.0.1"));

  // The WebSocket list has its own limits, counters and fields.
  SysVars::MaxWSConnectionsIP->SetiValue(1);
  platform::NetConnection* ws = NewConn();
  EXPECT_EQ(0, data.AddTCP(ws, "0000000A", "10.0.0.1", "192.168.1.1"));
  EXPECT_EQ(2, data.AddTCP(NewConn(), "0000000B", "10.0.0.1", ""));
  auto* rec = dynamic_cast<TConnectRec*>(ws->Data.get());
  ASSERT_NE(nullptr, rec);
  EXPECT_EQ("0000000A", rec->ID);
  EXPECT_EQ("192.168.1.1", rec->Proxy);
  EXPECT_FALSE(rec->isHTTP);
  EXPECT_EQ(1, data.ClearTCPRejects());
  EXPECT_EQ(1u, data.TCPCount());
}

// An upgraded connection trades its HTTP record for a WebSocket one: the HTTP record leaves its
// list and count as it is freed (its end takes the list lock too, so it must never be freed while
// the admission holds it), and a refused upgrade keeps the connection's record as it was.
TEST_F(ConnectDataTest, AnUpgradedConnectionTradesItsHttpRecordForAWebSocketOne) {
  SysVars::MaxWSConnectionsIP->SetiValue(1);
  platform::NetConnection* first = NewConn();
  platform::NetConnection* second = NewConn();
  ASSERT_EQ(0, data.AddHTTP(first, "10.0.0.1"));
  ASSERT_EQ(0, data.AddHTTP(second, "10.0.0.1"));
  EXPECT_EQ(2u, data.CountIP("10.0.0.1", true));

  EXPECT_EQ(0, data.AddTCP(first, "0000000A", "10.0.0.1", ""));
  EXPECT_EQ(1u, data.HTTPCount());
  EXPECT_EQ(1u, data.CountIP("10.0.0.1", true));
  EXPECT_EQ(1u, data.TCPCount());
  auto* rec = dynamic_cast<TConnectRec*>(first->Data.get());
  ASSERT_NE(nullptr, rec);
  EXPECT_FALSE(rec->isHTTP);

  EXPECT_EQ(2, data.AddTCP(second, "0000000B", "10.0.0.1", ""));
  rec = dynamic_cast<TConnectRec*>(second->Data.get());
  ASSERT_NE(nullptr, rec);
  EXPECT_TRUE(rec->isHTTP) << "refused: the HTTP record stays";
  EXPECT_EQ(1u, data.HTTPCount());

  first->Data.reset();
  second->Data.reset();
  EXPECT_EQ(0u, data.HTTPCount());
  EXPECT_EQ(0u, data.TCPCount());
  EXPECT_EQ(0u, data.CountIP("10.0.0.1", false));
}

TEST_F(ConnectDataTest, ConnectionsWaitingForTheirFirstLineCountPerAddress) {
  SysVars::MaxHTTPConnectionsIP->SetiValue(2);
  data.BeginHTTPWait("10.0.0.1");
  data.BeginHTTPWait("10.0.0.1");
  // Two silent connections hold the address's two places.
  EXPECT_EQ(2, data.AddHTTP(NewConn(), "10.0.0.1"));
  EXPECT_EQ(0, data.AddHTTP(NewConn(), "10.0.0.2"));
  // One of them sends its line: its wait ends as it is admitted, and it counts once.
  EXPECT_EQ(0, data.AddHTTP(NewConn(), "10.0.0.1", true));
  data.EndHTTPWait("10.0.0.1");  // the other gave up
  EXPECT_EQ(0, data.AddHTTP(NewConn(), "10.0.0.1"));
  EXPECT_EQ(2, data.AddHTTP(NewConn(), "10.0.0.1"));
}

TEST_F(ConnectDataTest, IdleSweepShutsDownAndTheOwnerFreesLater) {
  SysVars::ConnectionSweep->SetiValue(2);
  platform::NetConnection* idle = NewConn();
  platform::NetConnection* busy = NewConn();
  ASSERT_EQ(0, data.AddHTTP(idle, "10.0.0.1"));
  ASSERT_EQ(0, data.AddHTTP(busy, "10.0.0.1"));
  g_tick += 119999;
  data.TickHTTP(busy);
  EXPECT_EQ(0, data.KillIdleHTTP());
  g_tick += 1;
  EXPECT_EQ(1, data.KillIdleHTTP());
  auto* rec = dynamic_cast<TConnectRec*>(idle->Data.get());
  ASSERT_NE(nullptr, rec);
  EXPECT_TRUE(rec->Killed);
  EXPECT_FALSE(idle->Connected());
  EXPECT_TRUE(conns[0]->PeerSeesClose());
  EXPECT_TRUE(busy->Connected());
  EXPECT_EQ(1u, data.HTTPCount());
  // The owner frees its record afterwards without touching the list again.
  idle->Data.reset();
  EXPECT_EQ(1u, data.HTTPCount());

  // Idle time is counted across the 32-bit wrap of the tick count.
  g_tick = 0xFFFFFF00u;
  platform::NetConnection* wrapped = NewConn();
  ASSERT_EQ(0, data.AddTCP(wrapped, "X", "10.0.0.9", ""));
  g_tick = 0x100u + 120000u;
  EXPECT_EQ(1, data.KillIdleTCP());

  SysVars::ConnectionSweep->SetiValue(0);
  g_tick += 100000000u;
  EXPECT_EQ(0, data.KillIdleHTTP());
}

TEST_F(ConnectDataTest, ConsoleRecordsAreNeverListed) {
  platform::NetConnection* c = NewConn();
  TConnectRec* rec = TConnectRec::Create(&data, c, "", "10.0.0.1", "", true, true);
  EXPECT_EQ(rec, c->Data.get());
  EXPECT_EQ(0u, data.HTTPCount());
  c->Data.reset();
  EXPECT_EQ(0u, data.HTTPCount());
}

TEST_F(ConnectDataTest, WhitelistedAddressesPassEveryLimitButStillCount) {
  SysVars::MaxWhitelist->SetsValue("10.9.*.*\r\n192.168.0.5, 10.0.0.7");
  SysVars::MaxHTTPConnections->SetiValue(2);
  SysVars::MaxHTTPConnectionsIP->SetiValue(1);
  EXPECT_TRUE(data.IsWhitelisted("10.9.1.2"));
  EXPECT_TRUE(data.IsWhitelisted("192.168.0.5"));
  EXPECT_TRUE(data.IsWhitelisted("10.0.0.7"));
  EXPECT_FALSE(data.IsWhitelisted("10.0.0.8"));
  EXPECT_EQ(0, data.AddHTTP(NewConn(), "10.9.1.2"));
  EXPECT_EQ(0, data.AddHTTP(NewConn(), "10.9.1.2"));
  EXPECT_EQ(0, data.AddHTTP(NewConn(), "10.9.1.2"));
  EXPECT_EQ(1, data.AddHTTP(NewConn(), "10.0.0.1"));  // the whitelisted ones fill the total
}

namespace {

class InvalidLoginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSysVars();
    logins.SetClockSource(TestMs);
    g_ms = 10'000'000;
  }
  void TearDown() override {
    SetClockOffset(0);
    FreeSysVars();
  }
  TInvalidLogins logins;
};

}  // namespace

TEST_F(InvalidLoginsTest, ThreeFailuresInTheWindowBlockUntilTheOldestExpires) {
  SysVars::BadPasswordMax->SetiValue(3);
  SysVars::BadPasswordWindow->SetiValue(5);
  logins.AddIP("10.0.0.1");
  g_ms += 60'000;
  logins.AddIP("10.0.0.1");
  logins.AddIP("10.0.0.2");
  EXPECT_FALSE(logins.IsBlocked("10.0.0.1"));
  g_ms += 60'000;
  logins.AddIP("10.0.0.1");
  EXPECT_TRUE(logins.IsBlocked("10.0.0.1"));
  EXPECT_FALSE(logins.IsBlocked("10.0.0.2"));
  EXPECT_FALSE(logins.IsBlocked("10.0.0.10"));
  // The wall clock going back an hour (daylight saving ends) changes nothing.
  SetClockOffset(-3600);
  EXPECT_TRUE(logins.IsBlocked("10.0.0.1"));
  // The oldest failure is exactly five minutes old: still inside; a moment later it is out.
  g_ms += 180'000;
  EXPECT_TRUE(logins.IsBlocked("10.0.0.1"));
  g_ms += 1;
  EXPECT_FALSE(logins.IsBlocked("10.0.0.1"));
}

TEST_F(InvalidLoginsTest, OffRecordsNothingAndTheListIsPrunedAsItGrows) {
  SysVars::BadPasswordMax->SetiValue(0);
  logins.AddIP("10.0.0.1");
  EXPECT_EQ(0u, logins.Count());
  EXPECT_FALSE(logins.IsBlocked("10.0.0.1"));

  SysVars::BadPasswordMax->SetiValue(2);
  SysVars::BadPasswordWindow->SetiValue(1);
  for (int i = 0; i < 100; ++i) logins.AddIP("10.1.0." + std::to_string(i));
  EXPECT_EQ(100u, logins.Count());
  // Nobody asks IsBlocked; the next failure after the window still drops the expired ones.
  g_ms += 60'001;
  logins.AddIP("10.2.0.1");
  EXPECT_EQ(1u, logins.Count());
  // And a flood within the window is capped.
  for (size_t i = 0; i < TInvalidLogins::kMaxEntries + 10; ++i) logins.AddIP("10.3.0.1");
  EXPECT_EQ(TInvalidLogins::kMaxEntries, logins.Count());
  EXPECT_TRUE(logins.IsBlocked("10.3.0.1"));
}

TEST_F(InvalidLoginsTest, ChecksOfOneAddressTakeTurnsAndOtherAddressesDoNotWait) {
  std::atomic<int> checked{0};
  std::optional<TInvalidLogins::Turn> first(logins.TakeTurn("10.0.0.1"));
  // A second check of the address waits for the first's turn, pause and all.
  std::thread second([&] {
    TInvalidLogins::Turn turn = logins.TakeTurn("10.0.0.1");
    ++checked;
  });
  while (logins.TurnUsers("10.0.0.1") < 2) std::this_thread::yield();
  // Another address is not in that line.
  { TInvalidLogins::Turn other = logins.TakeTurn("10.0.0.2"); }
  EXPECT_EQ(checked.load(), 0) << "the second check ran beside the first";
  first->PauseAfterFailure(1);
  EXPECT_EQ(checked.load(), 0) << "the pause is taken holding the turn";
  first.reset();
  second.join();
  EXPECT_EQ(checked.load(), 1);
  EXPECT_EQ(logins.TurnUsers("10.0.0.1"), 0) << "the address's entry goes with its last check";
  EXPECT_EQ(logins.TurnUsers("10.0.0.2"), 0);
}
