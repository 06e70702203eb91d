/*
 * Both readers empty data, open the file and let ReadAll append it in pieces of up to 64 KB; the
 * result is 0 or an errno value. After a failure data may hold the part read so far.
 */
#include "platform/ReadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/UniqueFd.h"

namespace platform {

namespace {

// The file's bytes up to maxBytes from an open descriptor.
int ReadAll(int fd, std::string& data, size_t maxBytes) {
  char buf[65536];
  int result = 0;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      result = errno;
      break;
    }
    if (n == 0) break;
    // Tested before the append, so data never grows past maxBytes; a file of exactly maxBytes
    // still succeeds.
    if (data.size() + static_cast<size_t>(n) > maxBytes) {
      result = EFBIG;
      break;
    }
    data.append(buf, static_cast<size_t>(n));
  }
  return result;
}

}  // namespace

int ReadWholeFile(const std::string& path, std::string& data, size_t maxBytes) {
  data.clear();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return errno;
  return ReadAll(fd.Get(), data, maxBytes);
}

int ReadRegularFile(const std::string& path, std::string& data, size_t maxBytes) {
  data.clear();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return errno;
  struct stat st {};
  // Asks the open descriptor rather than the path, so the file checked is the file read.
  if (::fstat(fd.Get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  if (static_cast<uint64_t>(st.st_size) > maxBytes) return EFBIG;
  data.reserve(static_cast<size_t>(st.st_size));
  // It may grow meanwhile: the bound holds for what is read.
  return ReadAll(fd.Get(), data, maxBytes);
}

}  // namespace platform
