// The C library reads the time zone under a lock of its own that the thread checker cannot see: the
// first local-time conversion of a process reads it (and keeps a copy of TZ), and every mktime()
// reads it again, freeing that copy. The zone is read once at load, before any thread, so the first
// conversion of a thread and a mktime() of another, with nothing between them that the checker can
// see, touch only what the load made.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/Clock.h"

namespace {

TEST(ZoneThreads, AThreadsFirstLocalTimeAndAnotherThreadsMktimeShareNothingUnseen) {
  // Relaxed on purpose: the checker sees no order between the two threads' calls.
  std::atomic<int> converted{0};
  double local = 0, back = 0;
  std::thread first([&] {
    local = Now();
    converted.store(1, std::memory_order_relaxed);
  });
  std::thread second([&] {
    while (converted.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
    back = LocalDateTimeToUnix(UnixToLocalDateTime(86400.0 * 20000));
  });
  first.join();
  second.join();
  EXPECT_GT(local, 0);
  EXPECT_EQ(86400.0 * 20000, back);
}

}  // namespace
