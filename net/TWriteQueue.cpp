/*
 * One mutex keeps the deque, its running total of frame bytes and the eventfd's counter in step.
 * Enqueue signals only when the deque goes from empty to one write, and a call that leaves it
 * empty reads the counter back, so the counter is 1 or 0.
 */
#include "net/TWriteQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

TWriteQueue::TWriteQueue() : dataEv_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!dataEv_) throw std::system_error(errno, std::generic_category(), "eventfd");
}

void TWriteQueue::Enqueue(TPipeWrite write) {
  std::lock_guard<std::mutex> lk(critical_);
  bytes_ += write.FrameSize();
  writes_.push_back(std::move(write));
  if (writes_.size() == 1) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(dataEv_.Get(), &one, sizeof one);
  }
}

std::optional<TPipeWrite> TWriteQueue::Dequeue() {
  std::lock_guard<std::mutex> lk(critical_);
  if (writes_.empty()) return std::nullopt;
  TPipeWrite write = std::move(writes_.front());
  writes_.pop_front();
  bytes_ -= write.FrameSize();
  if (writes_.empty()) ResetDataEvent();
  return write;
}

int TWriteQueue::GetCount() const {
  std::lock_guard<std::mutex> lk(critical_);
  return static_cast<int>(writes_.size());
}

size_t TWriteQueue::Bytes() const {
  std::lock_guard<std::mutex> lk(critical_);
  return bytes_;
}

size_t TWriteQueue::Clear() {
  std::lock_guard<std::mutex> lk(critical_);
  const size_t dropped = bytes_;
  writes_.clear();
  bytes_ = 0;
  ResetDataEvent();
  return dropped;
}

size_t TWriteQueue::Limit(int limit) {
  std::lock_guard<std::mutex> lk(critical_);
  // A negative limit cast to size_t would be huge and drop nothing; taken as 0 it empties the
  // queue.
  if (limit < 0) limit = 0;
  size_t dropped = 0;
  while (writes_.size() > static_cast<size_t>(limit)) {
    dropped += writes_.front().FrameSize();
    writes_.pop_front();
  }
  bytes_ -= dropped;
  if (writes_.empty()) ResetDataEvent();
  return dropped;
}

void TWriteQueue::ResetDataEvent() {
  uint64_t value;
  // Reading zeroes the counter; at zero already, as when Clear finds no writes, EFD_NONBLOCK makes
  // it fail at once instead of blocking with critical_ held.
  [[maybe_unused]] ssize_t n = ::read(dataEv_.Get(), &value, sizeof value);
}
