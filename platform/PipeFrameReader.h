#pragma once
// Cuts the byte stream of a pipe connection back into its messages (platform/Pipe.h framing).
//
// Bytes go in as they arrive, in pieces of any size; whole messages come out in order. The buffer
// of a message grows with the bytes that actually came, never ahead to the length its header
// claims, so a peer cannot make the reader allocate memory it never sends. A header above the
// limit puts the reader into its failed state for good: the connection must be closed.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/Pipe.h"

namespace platform {

class PipeFrameReader {
 public:
  explicit PipeFrameReader(uint32_t limit = kPipeMessageLimit) : limit_(limit) {}

  // Takes the next bytes of the stream. False once the stream broke the framing (then and
  // afterwards nothing more is taken).
  bool Feed(const char* data, size_t size);
  // The next whole message, oldest first; false when none is complete.
  bool Next(std::string& message);
  size_t Pending() const { return ready_.size(); }

  bool Failed() const { return failed_; }
  // The length the offending header claimed (valid once Failed).
  uint64_t RejectedSize() const { return rejected_; }
  // True while a message is partly received (a header or some of its bytes).
  bool InMessage() const { return headerHave_ > 0; }

 private:
  uint32_t limit_;
  unsigned char header_[kPipeFrameHeaderSize] = {};
  size_t headerHave_ = 0;
  uint32_t need_ = 0;  // bytes still missing of the current message
  std::string current_;
  std::deque<std::string> ready_;
  bool failed_ = false;
  uint64_t rejected_ = 0;
};

}  // namespace platform
