#include "base/TMREWLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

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

}  // namespace
