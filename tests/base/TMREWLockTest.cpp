#include "base/TMREWLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// True when `f` has not finished after a short grace time (used to show that a thread blocks;
// a false "blocked" only makes the later check fail loudly, never pass wrongly).
template <class F>
bool StillBlocked(std::future<F>& f) {
  return f.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout;
}

TEST(TMREWLock, WriterMayRetakeBothSides) {
  TMREWLock lock;
  lock.BeginWrite();
  lock.BeginRead();
  lock.BeginWrite();
  lock.BeginRead();
  lock.EndRead();
  lock.EndWrite();
  lock.EndRead();
  lock.EndWrite();
  // Fully released: another thread can write.
  auto other = std::async(std::launch::async, [&] {
    TWriteGuard g(lock);
    return true;
  });
  EXPECT_TRUE(other.get());
}

TEST(TMREWLock, ReadersShareAndWritersExclude) {
  TMREWLock lock;
  lock.BeginRead();
  auto reader = std::async(std::launch::async, [&] {
    TReadGuard g(lock);
    return true;
  });
  EXPECT_TRUE(reader.get()) << "a second reader gets in while one reads";

  std::atomic<bool> wrote{false};
  auto writer = std::async(std::launch::async, [&] {
    TWriteGuard g(lock);
    wrote = true;
  });
  EXPECT_TRUE(StillBlocked(writer));
  EXPECT_FALSE(wrote.load());
  lock.EndRead();
  writer.get();
  EXPECT_TRUE(wrote.load());
}

TEST(TMREWLock, AReaderRetakesTheReadSideWhileAWriterWaits) {
  TMREWLock lock;
  lock.BeginRead();
  auto writer = std::async(std::launch::async, [&] { TWriteGuard g(lock); });
  EXPECT_TRUE(StillBlocked(writer));
  lock.BeginRead();  // would deadlock if a waiting writer blocked re-entrant readers
  lock.EndRead();
  lock.EndRead();
  writer.get();
}

TEST(TMREWLock, AskingForWriteWhileReadingThrowsInsteadOfDeadlocking) {
  TMREWLock lock;
  lock.BeginRead();
  EXPECT_THROW(lock.BeginWrite(), std::logic_error);
  lock.EndRead();
  lock.BeginWrite();  // the failed attempt left nothing behind
  lock.EndWrite();
}

TEST(TMREWLock, ReadTakenInsideWriteOutlivesTheWrite) {
  TMREWLock lock;
  lock.BeginWrite();
  lock.BeginRead();
  lock.EndWrite();
  auto writer = std::async(std::launch::async, [&] { TWriteGuard g(lock); });
  EXPECT_TRUE(StillBlocked(writer)) << "the remaining read hold must still exclude writers";
  lock.EndRead();
  writer.get();
}

TEST(TMREWLock, ReleasingWhatIsNotHeldThrows) {
  TMREWLock lock;
  EXPECT_THROW(lock.EndWrite(), std::logic_error);
  EXPECT_THROW(lock.EndRead(), std::logic_error);
}

TEST(TMREWLock, AWaitingWriterGoesBeforeANewReader) {
  TMREWLock lock;
  lock.BeginRead();
  std::atomic<int> order{0};
  std::atomic<int> writerAt{0}, readerAt{0};
  auto writer = std::async(std::launch::async, [&] {
    TWriteGuard g(lock);
    writerAt = ++order;
  });
  // The writer's thread may start late on a loaded machine: the reader comes once it waits.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (lock.WaitingWriters() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (lock.WaitingWriters() != 1) {
    lock.EndRead();
    FAIL() << "the writer never came to wait";
  }
  EXPECT_TRUE(StillBlocked(writer));
  auto reader = std::async(std::launch::async, [&] {
    TReadGuard g(lock);
    readerAt = ++order;
  });
  EXPECT_TRUE(StillBlocked(reader)) << "a new reader must queue behind the waiting writer";
  lock.EndRead();
  writer.get();
  reader.get();
  EXPECT_EQ(writerAt.load(), 1);
  EXPECT_EQ(readerAt.load(), 2);
}

TEST(TMREWLock, AWriterWaitsForEveryNestedReadHold) {
  TMREWLock lock;
  lock.BeginRead();
  lock.BeginRead();
  std::atomic<bool> wrote{false};
  auto writer = std::async(std::launch::async, [&] {
    TWriteGuard g(lock);
    wrote = true;
  });
  lock.EndRead();
  EXPECT_TRUE(StillBlocked(writer)) << "one read hold is still left";
  EXPECT_FALSE(wrote.load());
  lock.EndRead();
  writer.get();
  EXPECT_TRUE(wrote.load());
}

TEST(TMREWLock, ReadHoldsOfManyLocksAtOnceAreKeptApart) {
  // More locks than the per-thread slots: the holds spill over and come back in any order.
  constexpr int kLocks = 40;
  std::vector<std::unique_ptr<TMREWLock>> locks;
  for (int i = 0; i < kLocks; ++i) locks.push_back(std::make_unique<TMREWLock>());
  for (int i = 0; i < kLocks; ++i) {
    locks[static_cast<size_t>(i)]->BeginRead();
    if (i % 3 == 0) locks[static_cast<size_t>(i)]->BeginRead();
  }
  // Every lock read: asking to write any of them throws.
  for (auto& l : locks) EXPECT_THROW(l->BeginWrite(), std::logic_error);
  // Released from the front (which moves spilled entries back into the slots), odd ones first.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = pass; i < kLocks; i += 2) {
      locks[static_cast<size_t>(i)]->EndRead();
      if (i % 3 == 0) locks[static_cast<size_t>(i)]->EndRead();
      EXPECT_THROW(locks[static_cast<size_t>(i)]->EndRead(), std::logic_error);
    }
  // All free again: another thread writes each.
  auto writer = std::async(std::launch::async, [&] {
    for (auto& l : locks) TWriteGuard g(*l);
    return true;
  });
  EXPECT_TRUE(writer.get());
  for (auto& l : locks) {
    l->BeginWrite();  // and so does this thread: no hold was left behind
    l->EndWrite();
  }
}

TEST(TMREWLock, OnlyTheWriterMayReleaseTheWriteSide) {
  TMREWLock lock;
  lock.BeginWrite();
  auto other = std::async(std::launch::async, [&] {
    EXPECT_THROW(lock.EndWrite(), std::logic_error);
    EXPECT_THROW(lock.EndRead(), std::logic_error);
  });
  other.get();
  lock.EndWrite();
  EXPECT_THROW(lock.EndWrite(), std::logic_error);
}

TEST(TMREWLock, ReadersAndWritersExcludeUnderLoad) {
  // Mixed threads on one lock, counting who is inside: a writer is always alone.
  TMREWLock lock;
  std::atomic<int> readersIn{0}, writersIn{0}, faults{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3000; ++i) {
        if ((i + t) % 4 == 0) {
          TWriteGuard g(lock);
          if (writersIn.fetch_add(1) != 0 || readersIn.load() != 0) ++faults;
          if (i % 8 == 0) {
            TReadGuard inside(lock);  // the writer's own read
            TWriteGuard again(lock);
          }
          writersIn.fetch_sub(1);
        } else {
          TReadGuard g(lock);
          readersIn.fetch_add(1);
          if (writersIn.load() != 0) ++faults;
          if (i % 5 == 0) {
            TReadGuard nested(lock);
            if (writersIn.load() != 0) ++faults;
          }
          readersIn.fetch_sub(1);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(faults.load(), 0);
}

}  // namespace
