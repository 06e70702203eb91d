#pragma once
// The multi-read/exclusive-write lock of every shared object's data.
//
// Any number of threads may hold the read side together; one thread holds the write side alone.
// The writer may take the read side and the write side again (an account's save reads every
// property through its getters while it holds the write side). A reader may take the read side
// again even while a writer waits. Asking for the write side while holding only the read side
// would deadlock two such threads, so it throws std::logic_error instead.
// Waiting writers go before newly arriving readers.
//
// Nearly every use is uncontended (a table's thread changing a balance), so the holds live in one
// atomic word: a side nobody else holds or waits for is taken and released with one atomic
// operation each. The mutex and the condition variables are touched only when a thread has to wait
// or a release finds somebody waiting.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class TMREWLock {
 public:
  TMREWLock() = default;
  TMREWLock(const TMREWLock&) = delete;
  TMREWLock& operator=(const TMREWLock&) = delete;

  void BeginRead();
  void EndRead();
  void BeginWrite();
  void EndWrite();
  // How many writers wait for the lock now (a moment's count, for tests and diagnostics).
  int WaitingWriters() const {
    return static_cast<int>((state_.load(std::memory_order_relaxed) & kWaitingWriters) / kWaitingWriter);
  }

 private:
  // The state word: the write hold in bit 0, then the counts of waiting writers, of waiting
  // readers and of read holds (of threads other than the writer, nesting counted).
  static constexpr uint64_t kWriter = 1;
  static constexpr uint64_t kWaitingWriter = uint64_t(1) << 1;   // bits 1..16
  static constexpr uint64_t kWaitingReader = uint64_t(1) << 17;  // bits 17..32
  static constexpr uint64_t kReader = uint64_t(1) << 33;         // bits 33..63
  static constexpr uint64_t kWaitingWriters = kWaitingReader - kWaitingWriter;
  static constexpr uint64_t kWaitingReaders = kReader - kWaitingReader;
  static constexpr uint64_t kReaders = ~(kReader - 1);

  bool IsWriter() const { return writer_.load(std::memory_order_relaxed) == Self(); }
  // The calling thread's mark: the address of a thread-local, cheaper to get than a thread id.
  static const void* Self();
  void WaitToRead();
  void WaitToWrite();
  // After a release that found waiters: wakes those that can go now.
  void Wake();

  std::atomic<uint64_t> state_{0};
  // The writing thread's mark (Self). Only the writer stores its own mark here and clears it, so a
  // thread reads its own mark back exactly while it writes.
  std::atomic<const void*> writer_{nullptr};
  int writeDepth_ = 0;   // the writer's nesting; touched only by the writer
  int writerReads_ = 0;  // read holds the writer took while writing; the writer's alone
  std::mutex m_;
  // Readers and writers wait apart, and only those that can go are woken: a release wakes one
  // waiting writer, or else every waiting reader, never the whole crowd to fight over the mutex.
  std::condition_variable readersCv_;
  std::condition_variable writersCv_;
};

// Scope guards for the two sides.
class TReadGuard {
 public:
  explicit TReadGuard(TMREWLock& lock) : lock_(lock) { lock_.BeginRead(); }
  ~TReadGuard() { lock_.EndRead(); }
  TReadGuard(const TReadGuard&) = delete;
  TReadGuard& operator=(const TReadGuard&) = delete;

 private:
  TMREWLock& lock_;
};

class TWriteGuard {
 public:
  explicit TWriteGuard(TMREWLock& lock) : lock_(lock) { lock_.BeginWrite(); }
  ~TWriteGuard() { lock_.EndWrite(); }
  TWriteGuard(const TWriteGuard&) = delete;
  TWriteGuard& operator=(const TWriteGuard&) = delete;

 private:
  TMREWLock& lock_;
};
