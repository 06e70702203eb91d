/*
 * Copying reads go through the in-place view, so the clamp to the remaining bytes and the
 * position's advance live there alone.
 */
#include "base/TSendStream.h"

#include <cstring>

size_t TSendStream::Read(void* buffer, size_t count) {
  std::string_view v = ReadView(count);
  if (!v.empty()) std::memcpy(buffer, v.data(), v.size());
  return v.size();
}

std::string_view TSendStream::ReadView(size_t count) {
  if (count > Remaining()) count = Remaining();
  std::string_view v(reinterpret_cast<const char*>(mem_) + pos_, count);
  pos_ += count;
  return v;
}
