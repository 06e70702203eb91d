/*
 * Rebuilds messages from arbitrary slices of a stream: Feed collects a header, then need_ body
 * bytes into current_, and queues each finished message in ready_, where Next takes it.
 * headerHave_ and need_ carry the position between calls.
 */
#include "platform/PipeFrameReader.h"

#include <algorithm>

namespace platform {

bool PipeFrameReader::Feed(const char* data, size_t size) {
  if (failed_) return false;
  while (size > 0) {
    if (headerHave_ < kPipeFrameHeaderSize) {
      // Byte by byte: g++ 12 cannot see that a bulk copy stays inside header_ and warns.
      while (size > 0 && headerHave_ < kPipeFrameHeaderSize) {
        header_[headerHave_++] = static_cast<unsigned char>(*data++);
        --size;
      }
      if (headerHave_ < kPipeFrameHeaderSize) break;
      uint32_t length = 0;
      // Lowest byte first: header bytes 5, 1 and then zeros give 5 + 256 = 261.
      for (size_t i = 0; i < kPipeFrameHeaderSize; ++i) length |= static_cast<uint32_t>(header_[i]) << (8 * i);
      if (length > limit_) {
        failed_ = true;
        rejected_ = length;
        return false;
      }
      need_ = length;
      current_.clear();
    }
    size_t take = std::min<size_t>(size, need_);
    current_.append(data, take);
    data += take;
    size -= take;
    need_ -= static_cast<uint32_t>(take);
    // Checked in the same pass as the header, so an empty message is queued even when no byte
    // follows it.
    if (need_ == 0) {
      ready_.push_back(std::move(current_));
      current_ = std::string();
      headerHave_ = 0;
    }
  }
  return true;
}

bool PipeFrameReader::Next(std::string& message) {
  if (ready_.empty()) return false;
  message = std::move(ready_.front());
  ready_.pop_front();
  return true;
}

}  // namespace platform
