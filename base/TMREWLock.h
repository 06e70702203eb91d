#pragma once
// The multi-read/exclusive-write lock of every shared object's data.
//
// Any number of threads may hold the read side together; one thread holds the write side alone.
// The writer may take the read side and the write side again (an account's save reads every
// property through its getters while it holds the write side). A reader may take the read side
// again even while a writer waits. Asking for the write side while holding only the read side
// would deadlock two such threads, so it throws std::logic_error instead.
// Waiting writers go before newly arriving readers.
#include <condition_variable>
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

 private:
  void Wake();  // under m_
  std::mutex m_;
  // Readers and writers wait apart, and only those that can go are woken: a release wakes one
  // waiting writer, or else every waiting reader, never the whole crowd to fight over the mutex.
  std::condition_variable readersCv_;
  std::condition_variable writersCv_;
  int readers_ = 0;         // read holds of threads other than the writer, nesting counted
  int waitingReaders_ = 0;
  int waitingWriters_ = 0;
  std::thread::id writer_;
  int writeDepth_ = 0;
  int writerReads_ = 0;     // read holds the writer took while writing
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
