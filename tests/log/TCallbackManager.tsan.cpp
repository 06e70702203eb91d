// The callback queue under many producers, its poster and changes of the chat expression.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "log/TCallbackManager.h"
#include "settings/SystemSettings.h"
#include "support/CapturedLog.h"

namespace {

TEST(CallbackQueueThreads, ProducersThePosterAndTheExpressionTogether) {
  CapturedLog log;
  CreateSysVars();
  SysVars::CallbackURL->SetsValue("https://127.0.0.1:9/events");
  TCallbackManager manager;
  std::atomic<bool> done{false};
  std::atomic<int> taken{0};
  std::thread poster([&] {
    std::string record;
    // It starts once the full queue has dropped a record, so that records are dropped while it
    // takes them (started at a full queue, a poster that got a processor first took room faster
    // than the producers of a loaded machine filled it, and nothing was dropped).
    while (!done && manager.Dropped() == 0) std::this_thread::yield();
    while (!done || manager.QueueCount() > 0) {
      if (manager.QueueNext(record))
        ++taken;
      else
        manager.PauseEvent.WaitFor(10);
    }
  });
  std::thread editor([&] {
    for (int i = 0; i < 200; ++i) SysVars::CallbackLobbyChatRegEx->SetsValue(i % 2 ? "^a" : "b$");
  });
  std::vector<std::thread> producers;
  std::atomic<int> matches{0};
  for (int t = 0; t < 6; ++t)
    producers.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        manager.QueueAdd(CallbackRecord("LobbyChat", {{"Player", "P" + std::to_string(t)}, {"Chat", "ab"}}));
        if (manager.LobbyChatMatch("ab")) ++matches;
      }
    });
  for (auto& p : producers) p.join();
  editor.join();
  done = true;
  manager.PauseEvent.SetEvent();
  poster.join();
  EXPECT_EQ(taken + static_cast<int>(manager.Dropped()), 12000);
  // The recovery lines count exactly the records dropped, however the runs of drops fell.
  const std::string prefix = "Callback queue recovered; ";
  uint64_t reported = 0;
  for (const std::string& line : log.Errors())
    if (line.rfind(prefix, 0) == 0) reported += std::stoull(line.substr(prefix.size()));
  EXPECT_GT(manager.Dropped(), 0u);
  EXPECT_EQ(reported, manager.Dropped());
  EXPECT_EQ(matches, 12000) << "both expressions match \"ab\"";
  FreeSysVars();
}

}  // namespace
