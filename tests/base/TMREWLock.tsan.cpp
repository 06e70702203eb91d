// Readers and re-entrant writers hammering one lock: the data it guards must never be seen
// half-written, and nobody may deadlock.
#include "base/TMREWLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(TMREWLockRace, ReadersNeverSeeAHalfWrite) {
  TMREWLock lock;
  long x = 0, y = 0;  // plain data: TSan reports any access the lock fails to order
  std::atomic<long> torn{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        TWriteGuard g(lock);
        ++x;
        {
          TWriteGuard again(lock);
          TReadGuard read(lock);
          ++y;
        }
      }
    });
  }
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        TReadGuard g(lock);
        TReadGuard nested(lock);
        if (x != y) ++torn;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(x, 4 * 5000);
  EXPECT_EQ(y, 4 * 5000);
}

}  // namespace
