// Connection records admitted, ticked and freed by their connections' threads while the timer's
// sweeps shut idle ones down.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "net/TConnectData.h"
#include "net/TConnectRec.h"
#include "settings/SystemSettings.h"

namespace {
// Atomic because the sweeper advances it while the owner threads read it through TestTick.
std::atomic<uint32_t> g_tick{0};
uint32_t TestTick() { return g_tick.load(); }
}  // namespace

TEST(ConnectDataThreads, AdmissionsTicksFreesAndSweepsTogether) {
  CreateSysVars();
  // One minute is the shortest whole-minute limit. The sweeper adds half a minute per round, so a
  // record becomes idle after two rounds and sweeps regularly race with its owner.
  SysVars::ConnectionSweep->SetiValue(1);
  SysVars::MaxHTTPConnectionsIP->SetiValue(50);
  TConnectData data;
  data.SetTickSource(TestTick);
  std::atomic<bool> stop{false};
  std::atomic<int> swept{0};
  std::thread sweeper([&] {
    while (!stop) {
      g_tick += 30000;
      swept += data.KillIdleHTTP();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::vector<std::thread> owners;
  for (int t = 0; t < 6; ++t) {
    owners.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        int fds[2];
        ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
        auto conn = std::make_unique<platform::NetConnection>(fds[0], nullptr);
        // Each thread has its own address and one connection at a time, far below the limit of 50.
        const std::string ip = "10.0.0." + std::to_string(t);
        data.BeginHTTPWait(ip);
        if (data.AddHTTP(conn.get(), ip, true) == 0) {
          data.TickHTTP(conn.get());
          char c;
          conn->ReadSome(&c, 0, platform::DeadlineAfter(0));
        }
        conn.reset();  // frees the record, which leaves its list unless swept
        ::close(fds[1]);
      }
    });
  }
  for (auto& t : owners) t.join();
  // Stopped only after the owners are done, so sweeping goes on during all their work.
  stop = true;
  sweeper.join();
  // Whether swept or freed by its owner, each record must have left the list.
  EXPECT_EQ(0u, data.HTTPCount());
  FreeSysVars();
}
