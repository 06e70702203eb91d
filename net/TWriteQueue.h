#pragma once
// The writes waiting for one pipe client, oldest first, with a data event that a worker can wait
// on together with its socket: the event's descriptor is readable exactly while writes wait.
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Pipe.h"
#include "platform/UniqueFd.h"

// One queued write: a private copy of the bytes of one pipe message.
struct TPipeWrite {
  std::string Buffer;
  size_t Count() const { return Buffer.size(); }
  // The bytes it takes on the pipe, its length header included.
  size_t FrameSize() const { return Buffer.size() + platform::kPipeFrameHeaderSize; }
};

class TWriteQueue {
 public:
  // Raises std::system_error when the system refuses the event.
  TWriteQueue();
  TWriteQueue(const TWriteQueue&) = delete;
  TWriteQueue& operator=(const TWriteQueue&) = delete;

  // Readable (for poll) while the queue holds writes.
  int DataEvent() const { return dataEv_.Get(); }
  // Appends at the tail and signals the data event.
  void Enqueue(TPipeWrite write);
  // Removes the head; the data event is reset when the queue is then empty.
  std::optional<TPipeWrite> Dequeue();
  int GetCount() const;
  // The frame bytes of every queued write.
  size_t Bytes() const;
  // Drops every write and resets the data event; returns the frame bytes dropped.
  size_t Clear();
  // Drops the oldest writes until at most limit remain; returns the frame bytes dropped.
  size_t Limit(int limit);

 private:
  void ResetDataEvent();

  mutable std::mutex critical_;
  std::deque<TPipeWrite> writes_;
  size_t bytes_ = 0;
  platform::UniqueFd dataEv_;
};
