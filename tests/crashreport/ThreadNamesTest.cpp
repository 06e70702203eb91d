#include "crashreport/ThreadNames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "crashreport/ExceptionHooks.h"
#include "platform/ThreadFrame.h"
#include "platform/ThreadName.h"

namespace {

std::string Hex(TThreadID id) {  // lower-case digits, as every id in the reports
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", id);
  return buf;
}

TEST(ThreadNames, FullNameInTheRegistryAndAShortNameForTheSystem) {
  std::string systemName, described, full;
  TThreadID id = 0;
  std::thread t([&] {
    id = CurrentThreadId();
    AssignThreadName(id, "WebSocket Player (Zoë - 0000001A - 127.0.0.1)");
    systemName = platform::ReadThreadName(id);
    described = DescribeThread(0);
    AssignThreadName(id, "DX_Renamed");
    full = ThreadName(id);
    AssignThreadName(id, "");
  });
  t.join();
  EXPECT_EQ(systemName, "WebSocket Playe");
  EXPECT_EQ(described, "WebSocket Player (Zoë - 0000001A - 127.0.0.1) ($" + Hex(id) + ")");
  EXPECT_EQ(full, "DX_Renamed");
  EXPECT_EQ(ThreadName(id), "");
}

TEST(ThreadNames, HiddenAndUnnamedThreads) {
  TThreadID self = CurrentThreadId();
  AssignThreadName(self, "-");
  EXPECT_EQ(ThreadInfoText(self, false), "");
  EXPECT_EQ(ThreadInfoText(self, true), "thread $" + Hex(self));
  AssignThreadName(self, "");
  EXPECT_EQ(DescribeThread(self), "thread $" + Hex(self));
}

TEST(ThreadNames, EndedThreadsLeaveTheRegistry) {
  // A thread that named itself takes its name along as it ends: no sweep needed.
  TThreadID gone = 0;
  std::thread t([&] {
    gone = CurrentThreadId();
    AssignThreadName(gone, "short-lived");
  });
  t.join();
  EXPECT_EQ(ThreadName(gone), "");

  // One named from outside stays until a sweep sees that it ended.
  TThreadID other = 0;
  std::mutex m;
  std::condition_variable cv;
  bool named = false;
  std::thread u([&] {
    std::unique_lock<std::mutex> lk(m);
    other = CurrentThreadId();
    cv.notify_all();
    cv.wait(lk, [&] { return named; });
  });
  {
    std::unique_lock<std::mutex> lk(m);
    cv.wait(lk, [&] { return other != 0; });
  }
  AssignThreadName(other, "named from outside");
  SweepThreadNames();
  EXPECT_EQ(ThreadName(other), "named from outside") << "a live thread keeps its name";
  {
    std::lock_guard<std::mutex> lk(m);
    named = true;
  }
  cv.notify_all();
  u.join();
  while (platform::ThreadExists(other)) std::this_thread::yield();
  EXPECT_EQ(ThreadName(other), "named from outside");
  SweepThreadNames();
  EXPECT_EQ(ThreadName(other), "");
}

// Thousands of short threads that name and unname themselves leave nothing behind, and names of
// live threads are never swept away by the naming of others.
TEST(ThreadNames, ManyThreadsNamingThemselves) {
  std::atomic<bool> stop{false};
  TThreadID keeper = 0;
  std::atomic<bool> ready{false};
  std::thread k([&] {
    keeper = CurrentThreadId();
    AssignThreadName(keeper, "keeper");
    ready = true;
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!ready) std::this_thread::yield();
  std::vector<TThreadID> ids(2000);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 100; ++i) {
      threads.emplace_back([&ids, round, i] {
        TThreadID id = CurrentThreadId();
        ids[static_cast<size_t>(round * 100 + i)] = id;
        AssignThreadName(id, "HTTP (127.0.0." + std::to_string(i) + ")");
        AssignThreadName(id, "");
        AssignThreadName(id, "HTTP (again)");
      });
    }
    for (auto& t : threads) t.join();
  }
  for (TThreadID id : ids) EXPECT_EQ(ThreadName(id), "") << id;
  EXPECT_EQ(ThreadName(keeper), "keeper");
  stop = true;
  k.join();
}

// A thread started through the frame carries its creator from its first instruction: unnamed, it
// is described by its creator's text; its names come and go, its creator stays; it leaves with it.
TEST(ThreadNames, AThreadKeepsItsCreatorUnderEveryNameUntilItEnds) {
  InstallExceptionHooks();
  TThreadID id = 0;
  std::string unnamed, renamed, cleared;
  ThreadCreatorInfo creator;
  std::thread t = platform::FramedThread(
      [&] {
        id = CurrentThreadId();
        unnamed = DescribeThread(0);
        AssignThreadName(id, "DX_First");
        AssignThreadName(id, "DX_Second");
        renamed = DescribeThread(0);
        creator = ThreadCreatorOf(id);
        AssignThreadName(id, "");
        cleared = DescribeThread(0);
      },
      platform::ThreadCreator{0, 0, "TestWorker", {}});
  t.join();
  RemoveExceptionHooks();
  EXPECT_EQ(unnamed, "thread $" + Hex(id) + " (TestWorker)");
  EXPECT_EQ(renamed, "DX_Second ($" + Hex(id) + ")");
  EXPECT_NE(creator.Address, 0u);
  EXPECT_EQ(creator.ThreadId, CurrentThreadId());
  EXPECT_EQ(creator.Text, "TestWorker");
  EXPECT_EQ(cleared, "thread $" + Hex(id) + " (TestWorker)");
  EXPECT_EQ(ThreadCreatorOf(id).Address, 0u);
}

TEST(ThreadNames, CutNeverSplitsACharacter) {
  EXPECT_EQ(platform::CutThreadName("DX_Service"), "DX_Service");
  EXPECT_EQ(platform::CutThreadName("12345678901234é"), "12345678901234");  // é would need bytes 15 and 16
  EXPECT_EQ(platform::CutThreadName("1234567890123é"), "1234567890123é");
}

}  // namespace
