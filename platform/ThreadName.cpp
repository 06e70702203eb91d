#include "platform/ThreadName.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/UniqueFd.h"

namespace platform {

namespace {

// Asked several times for every connection: kept per thread rather than asked of the system. A
// forked child runs on a copy of the forking thread, so the copy forgets the parent's id.
thread_local uint32_t t_threadId = 0;

void ForgetThreadIdInChild() { t_threadId = 0; }

}  // namespace

uint32_t CurrentThreadId() {
  if (t_threadId == 0) {
    static const int registered = ::pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild);
    (void)registered;
    t_threadId = static_cast<uint32_t>(::syscall(SYS_gettid));
  }
  return t_threadId;
}

std::string CutThreadName(const std::string& name) {
  constexpr size_t kMax = 15;
  std::string cut = name.substr(0, std::min(name.size(), kMax));
  if (cut.size() < name.size()) {
    // Step back over continuation bytes so that a multi-byte character is not split.
    size_t end = cut.size();
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    cut.resize(end);
  }
  std::replace(cut.begin(), cut.end(), '\n', ' ');
  return cut;
}

static std::string CommPath(uint32_t threadId) {
  return "/proc/self/task/" + std::to_string(threadId) + "/comm";
}

void SetThreadName(uint32_t threadId, const std::string& name) {
  std::string cut = CutThreadName(name);
  if (threadId == CurrentThreadId()) {
    // A connection thread names itself for every connection, mostly with the name it already has.
    // (Names set from outside, through the file, bypass this; no thread is renamed both ways.)
    thread_local std::string current;
    if (cut == current) return;
    if (pthread_setname_np(pthread_self(), cut.c_str()) == 0) current = cut;
    return;
  }
  UniqueFd fd(::open(CommPath(threadId).c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd) return;
  ssize_t ignored = ::write(fd.Get(), cut.data(), cut.size());
  (void)ignored;
}

std::string ReadThreadName(uint32_t threadId) {
  UniqueFd fd(::open(CommPath(threadId).c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::string();
  char buf[64];
  ssize_t n = ::read(fd.Get(), buf, sizeof buf);
  if (n <= 0) return std::string();
  std::string name(buf, static_cast<size_t>(n));
  while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
  return name;
}

std::vector<uint32_t> ListThreadIds() {
  std::vector<uint32_t> ids;
  DIR* dir = ::opendir("/proc/self/task");
  if (!dir) return ids;
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    unsigned long v = std::strtoul(e->d_name, &end, 10);
    if (end != e->d_name && *end == '\0') ids.push_back(static_cast<uint32_t>(v));
  }
  ::closedir(dir);
  std::sort(ids.begin(), ids.end());
  return ids;
}

bool ThreadExists(uint32_t threadId) {
  return ::access(("/proc/self/task/" + std::to_string(threadId)).c_str(), F_OK) == 0;
}

}  // namespace platform
