#include "base/TMREWLock.h"

#include <stdexcept>
#include <vector>

namespace {

constexpr int kSpins = 4;

// Read holds of the calling thread, per lock. A thread rarely holds more than a few locks at once:
// a few plain slots (constant-initialised, so reaching them costs no guard), and a vector past them.
struct ReadHold {
  const TMREWLock* lock;
  int count;
};
constexpr size_t kHoldSlots = 16;
thread_local ReadHold t_holds[kHoldSlots];
thread_local size_t t_used = 0;  // slots in use; the vector is used only while all are
thread_local std::vector<ReadHold> t_more;

ReadHold* FindHold(const TMREWLock* lock) {
  for (size_t i = 0; i < t_used; ++i)
    if (t_holds[i].lock == lock) return &t_holds[i];
  if (t_used == kHoldSlots)
    for (auto& h : t_more)
      if (h.lock == lock) return &h;
  return nullptr;
}

void AddHolds(const TMREWLock* lock, int n) {
  if (ReadHold* h = FindHold(lock)) {
    h->count += n;
  } else if (t_used < kHoldSlots) {
    t_holds[t_used++] = {lock, n};
  } else {
    t_more.push_back({lock, n});
  }
}

// One hold of h fewer; the entry goes when it reaches zero.
void DropHold(ReadHold* h) {
  if (--h->count > 0) return;
  if (h >= t_holds && h < t_holds + kHoldSlots) {
    if (!t_more.empty()) {
      *h = t_more.back();
      t_more.pop_back();
    } else {
      *h = t_holds[--t_used];
    }
  } else {
    *h = t_more.back();
    t_more.pop_back();
  }
}

thread_local char t_self;  // only its address is used

}  // namespace

const void* TMREWLock::Self() { return &t_self; }

void TMREWLock::BeginRead() {
  if (IsWriter()) {
    ++writerReads_;
    return;
  }
  if (ReadHold* mine = t_used != 0 ? FindHold(this) : nullptr) {
    // Taken again: goes past waiting writers, which wait for this thread's holds anyway.
    state_.fetch_add(kReader, std::memory_order_acquire);
    ++mine->count;
    return;
  }
  uint64_t s = state_.load(std::memory_order_relaxed);
  bool got = false;
  while ((s & (kWriter | kWaitingWriters)) == 0) {
    if (state_.compare_exchange_weak(s, s + kReader, std::memory_order_acquire, std::memory_order_relaxed)) {
      got = true;
      break;
    }
  }
  if (!got) WaitToRead();
  AddHolds(this, 1);
}

void TMREWLock::EndRead() {
  if (IsWriter() && writerReads_ > 0) {
    --writerReads_;
    return;
  }
  ReadHold* mine = t_used != 0 ? FindHold(this) : nullptr;
  if (mine == nullptr) throw std::logic_error("read lock released by a thread that does not hold it");
  DropHold(mine);
  const uint64_t after = state_.fetch_sub(kReader, std::memory_order_release) - kReader;
  if ((after & kReaders) == 0 && (after & (kWaitingWriters | kWaitingReaders)) != 0) Wake();
}

void TMREWLock::BeginWrite() {
  if (IsWriter()) {
    ++writeDepth_;
    return;
  }
  if (t_used != 0 && FindHold(this) != nullptr)
    throw std::logic_error("write lock asked for while holding the read lock");
  uint64_t s = 0;
  if (!state_.compare_exchange_strong(s, kWriter, std::memory_order_acquire, std::memory_order_relaxed)) {
    // Writes are short (a list update): a writer that finds the lock taken first gives the holder a
    // moment, which costs far less than sleeping and being woken. It takes only a lock that nobody
    // holds or waits for, so it never passes a waiting writer.
    bool got = false;
    for (int spin = 0; spin < kSpins && !got; ++spin) {
      std::this_thread::yield();
      s = 0;
      got = state_.compare_exchange_strong(s, kWriter, std::memory_order_acquire, std::memory_order_relaxed);
    }
    if (!got) WaitToWrite();
  }
  writer_.store(Self(), std::memory_order_relaxed);
  writeDepth_ = 1;
}

void TMREWLock::EndWrite() {
  if (!IsWriter()) throw std::logic_error("write lock released by a thread that does not hold it");
  if (--writeDepth_ > 0) return;
  // Read holds taken inside the write stay held as ordinary reads: they become read holds in the
  // same operation that gives up the write side, so no writer slips in between.
  const int reads = writerReads_;
  writerReads_ = 0;
  writer_.store(nullptr, std::memory_order_relaxed);
  if (reads > 0) AddHolds(this, reads);
  const uint64_t delta = static_cast<uint64_t>(reads) * kReader - kWriter;  // wraps to a subtraction
  const uint64_t after = state_.fetch_add(delta, std::memory_order_release) + delta;
  if ((after & (kWaitingWriters | kWaitingReaders)) != 0) Wake();
}

// A waiter counts itself in the state word under m_ before it looks whether it may go; a release
// that finds the count takes m_ before it wakes anybody. So a waiter either sees the release or is
// already waiting when the wake comes.
void TMREWLock::WaitToRead() {
  std::unique_lock<std::mutex> lk(m_);
  uint64_t s = state_.fetch_add(kWaitingReader, std::memory_order_relaxed) + kWaitingReader;
  for (;;) {
    if ((s & (kWriter | kWaitingWriters)) == 0) {
      if (state_.compare_exchange_weak(s, s - kWaitingReader + kReader, std::memory_order_acquire,
                                       std::memory_order_relaxed))
        return;
      continue;
    }
    readersCv_.wait(lk);
    s = state_.load(std::memory_order_relaxed);
  }
}

void TMREWLock::WaitToWrite() {
  std::unique_lock<std::mutex> lk(m_);
  uint64_t s = state_.fetch_add(kWaitingWriter, std::memory_order_relaxed) + kWaitingWriter;
  for (;;) {
    if ((s & (kWriter | kReaders)) == 0) {
      if (state_.compare_exchange_weak(s, s - kWaitingWriter + kWriter, std::memory_order_acquire,
                                       std::memory_order_relaxed))
        return;
      continue;
    }
    writersCv_.wait(lk);
    s = state_.load(std::memory_order_relaxed);
  }
}

void TMREWLock::Wake() {
  // Decided on the state as it is now: whatever changed it since the release (a waiter that took
  // the lock) wakes the rest when it lets go in turn.
  std::lock_guard<std::mutex> lk(m_);
  const uint64_t s = state_.load(std::memory_order_relaxed);
  if ((s & kWriter) != 0) return;
  if ((s & kWaitingWriters) != 0) {
    if ((s & kReaders) == 0) writersCv_.notify_one();
  } else if ((s & kWaitingReaders) != 0) {
    readersCv_.notify_all();
  }
}
