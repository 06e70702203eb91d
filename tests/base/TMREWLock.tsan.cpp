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

TEST(TMREWLockRace, MixedReadersAndWritersExclude) {
  // Writers of both kinds (plain, and keeping a read taken inside the write past its end) and
  // readers that take the read side again at random moments, so re-entries meet waiting writers.
  // The guarded data is plain: TSan reports any access the lock leaves unordered, and the counters
  // catch a writer that is not alone.
  TMREWLock lock;
  long a = 0, b = 0;
  std::atomic<int> readersIn{0}, writersIn{0}, faults{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 4000; ++i) {
        const int kind = (i * 7 + t) % 10;
        if (kind < 3) {
          lock.BeginWrite();
          if (writersIn.fetch_add(1) != 0 || readersIn.load() != 0) ++faults;
          ++a;
          const bool keepRead = kind == 0;
          if (keepRead) lock.BeginRead();
          ++b;
          writersIn.fetch_sub(1);
          lock.EndWrite();
          if (keepRead) {
            // Now an ordinary reader: the data is stable and no writer is inside.
            readersIn.fetch_add(1);
            if (a != b || writersIn.load() != 0) ++faults;
            readersIn.fetch_sub(1);
            lock.EndRead();
          }
        } else {
          TReadGuard g(lock);
          readersIn.fetch_add(1);
          if (a != b || writersIn.load() != 0) ++faults;
          if (kind == 9) std::this_thread::yield();  // let writers queue up behind this reader
          {
            TReadGuard again(lock);
            if (a != b) ++faults;
          }
          readersIn.fetch_sub(1);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(a, b);
}

}  // namespace
