#include "platform/ReadFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/UniqueFd.h"

namespace platform {

int ReadWholeFile(const std::string& path, std::string& data, size_t maxBytes) {
  data.clear();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return errno;
  char buf[65536];
  int result = 0;
  for (;;) {
    ssize_t n = ::read(fd.Get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      result = errno;
      break;
    }
    if (n == 0) break;
    if (data.size() + static_cast<size_t>(n) > maxBytes) {
      result = EFBIG;
      break;
    }
    data.append(buf, static_cast<size_t>(n));
  }
  return result;
}

}  // namespace platform
