#include "base/TMREWLock.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr int kSpins = 4;

// Read holds of the calling thread, per lock. A thread rarely holds more than a few locks at once,
// so a short vector beats a map.
thread_local std::vector<std::pair<const TMREWLock*, int>> t_reads;

int& ThreadReads(const TMREWLock* lock) {
  for (auto& entry : t_reads)
    if (entry.first == lock) return entry.second;
  t_reads.emplace_back(lock, 0);
  return t_reads.back().second;
}

// The calling thread's read holds of the lock, without making an entry for a lock it does not read.
int HeldReads(const TMREWLock* lock) {
  for (const auto& entry : t_reads)
    if (entry.first == lock) return entry.second;
  return 0;
}

void ForgetIfZero(const TMREWLock* lock) {
  for (size_t i = 0; i < t_reads.size(); ++i) {
    if (t_reads[i].first == lock && t_reads[i].second <= 0) {
      t_reads[i] = t_reads.back();
      t_reads.pop_back();
      return;
    }
  }
}

}  // namespace

void TMREWLock::BeginRead() {
  const auto self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lk(m_);
  if (writeDepth_ > 0 && writer_ == self) {
    ++writerReads_;
    return;
  }
  int& mine = ThreadReads(this);
  if (mine == 0 && (writeDepth_ != 0 || waitingWriters_ != 0)) {
    ++waitingReaders_;
    readersCv_.wait(lk, [this] { return writeDepth_ == 0 && waitingWriters_ == 0; });
    --waitingReaders_;
  }
  ++mine;
  ++readers_;
}

void TMREWLock::EndRead() {
  const auto self = std::this_thread::get_id();
  std::lock_guard<std::mutex> lk(m_);
  if (writeDepth_ > 0 && writer_ == self && writerReads_ > 0) {
    --writerReads_;
    return;
  }
  int& mine = ThreadReads(this);
  if (mine <= 0) throw std::logic_error("read lock released by a thread that does not hold it");
  --mine;
  ForgetIfZero(this);
  if (--readers_ == 0) Wake();
}

void TMREWLock::BeginWrite() {
  const auto self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lk(m_);
  if (writeDepth_ > 0 && writer_ == self) {
    ++writeDepth_;
    return;
  }
  if (HeldReads(this) > 0) throw std::logic_error("write lock asked for while holding the read lock");
  // Writes are short (a list update): a writer that finds the lock taken first gives the holder a
  // moment, which costs far less than sleeping and being woken.
  for (int spin = 0; spin < kSpins && (readers_ != 0 || writeDepth_ != 0); ++spin) {
    lk.unlock();
    std::this_thread::yield();
    lk.lock();
  }
  if (readers_ != 0 || writeDepth_ != 0) {
    ++waitingWriters_;
    writersCv_.wait(lk, [this] { return readers_ == 0 && writeDepth_ == 0; });
    --waitingWriters_;
  }
  writer_ = self;
  writeDepth_ = 1;
}

void TMREWLock::EndWrite() {
  const auto self = std::this_thread::get_id();
  std::lock_guard<std::mutex> lk(m_);
  if (writeDepth_ == 0 || writer_ != self)
    throw std::logic_error("write lock released by a thread that does not hold it");
  if (--writeDepth_ > 0) return;
  writer_ = std::thread::id();
  if (writerReads_ > 0) {
    // Read holds taken inside the write stay held as ordinary reads.
    ThreadReads(this) += writerReads_;
    readers_ += writerReads_;
    writerReads_ = 0;
  }
  Wake();
}

void TMREWLock::Wake() {
  if (writeDepth_ != 0) return;
  if (waitingWriters_ > 0) {
    if (readers_ == 0) writersCv_.notify_one();
  } else if (waitingReaders_ > 0) {
    readersCv_.notify_all();
  }
}
