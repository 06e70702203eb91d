// Identifier counters and byte totals used from many threads at once.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "settings/SystemSettings.h"

TEST(GlobalStateThreads, CountersNeverHandOutOneIdentifierTwice) {
  TGlobalVar g;
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        got[t].push_back(g.NextAdminID());
        g.SumBytesIn(1);
      }
    });
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (auto& v : got) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), size_t(kThreads * kEach));
  EXPECT_EQ(g.ResetBytesIn(), kThreads * kEach);
}

TEST(GlobalStateThreads, SettingsReadWhileWritten) {
  CreateSysVars();
  // The writer counts up from 1000, far from the default 60: a reader sees the default, then written
  // values that never go back (whenever the two threads happen to run).
  std::thread writer([] {
    for (int i = 1000; i < 3000; ++i) SysVars::LogErrorDupes->SetiValue(i);
  });
  int last = 0;  // the default reads as 0 here: below every written value
  bool ordered = true;
  for (int i = 0; i < 2000; ++i) {
    int v = SysVars::LogErrorDupes->iValue();
    if (v == 60) v = 0;
    if (v < last) ordered = false;
    last = v;
  }
  writer.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(SysVars::LogErrorDupes->iValue(), 2999);
  FreeSysVars();
}
