#pragma once
// A read-only stream over a block that someone else owns (typically a TMemFile's bytes): it
// neither copies nor frees the block, and must be gone before the block's owner.
#include <cstddef>
#include <cstdint>
#include <string_view>

class TSendStream {
 public:
  TSendStream(const void* mem, size_t size) : mem_(static_cast<const uint8_t*>(mem)), size_(size) {}
  explicit TSendStream(std::string_view bytes) : TSendStream(bytes.data(), bytes.size()) {}

  size_t Size() const { return size_; }
  size_t Position() const { return pos_; }
  size_t Remaining() const { return size_ - pos_; }
  // Moves to pos (clamped to the size).
  void Seek(size_t pos) { pos_ = pos > size_ ? size_ : pos; }
  // Copies up to count bytes from the position; returns how many were copied.
  size_t Read(void* buffer, size_t count);
  // The next up to count bytes in place, advancing the position.
  std::string_view ReadView(size_t count);

 private:
  const uint8_t* mem_;
  size_t size_;
  size_t pos_ = 0;
};
