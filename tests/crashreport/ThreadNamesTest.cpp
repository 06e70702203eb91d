#include "crashreport/ThreadNames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "platform/ThreadName.h"

namespace {

std::string Hex(TThreadID id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", id);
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
  TThreadID gone = 0;
  std::thread t([&] {
    gone = CurrentThreadId();
    AssignThreadName(gone, "short-lived");
  });
  t.join();
  while (platform::ThreadExists(gone)) std::this_thread::yield();
  EXPECT_EQ(ThreadName(gone), "short-lived");
  SweepThreadNames();
  EXPECT_EQ(ThreadName(gone), "");
}

TEST(ThreadNames, CutNeverSplitsACharacter) {
  EXPECT_EQ(platform::CutThreadName("DX_Service"), "DX_Service");
  EXPECT_EQ(platform::CutThreadName("12345678901234é"), "12345678901234");  // é would need bytes 15 and 16
  EXPECT_EQ(platform::CutThreadName("1234567890123é"), "1234567890123é");
}

}  // namespace
