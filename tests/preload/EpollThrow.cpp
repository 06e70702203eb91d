// Preloaded into the server binary by tests (LD_PRELOAD): an epoll_wait that throws a
// std::runtime_error, once for each name in CARDHALL_TEST_EPOLL_THROW ("|" between names), in the
// first thread whose system name begins with that name and that calls it; and, with
// CARDHALL_TEST_EPOLL_THROW_AGAIN=name:count, in every call of the threads whose names begin so,
// count times in all (for ever when count is below 0), as under a shortage that does not pass.
// Otherwise it is the C library's own. With CARDHALL_TEST_EPOLL_THROWN set to a file, each throw
// first appends the thread's name to it as a line, so that a test waits for the throw rather than
// for its report.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

struct epoll_event;

namespace {

using EpollWait = int (*)(int, epoll_event*, int, int);

struct Targets {
  std::mutex lock;
  std::vector<std::string> names;  // the ones not thrown for yet
  std::string again;               // the threads that throw again and again
  long long againLeft = 0;         // how many times more (below 0: for ever)

  Targets() {
    if (const char* spec = std::getenv("CARDHALL_TEST_EPOLL_THROW_AGAIN")) {
      const std::string text = spec;
      const size_t colon = text.rfind(':');
      again = text.substr(0, colon);
      againLeft = colon == std::string::npos ? -1 : std::atoll(text.c_str() + colon + 1);
    }
    const char* list = std::getenv("CARDHALL_TEST_EPOLL_THROW");
    std::string all = list ? list : "";
    for (size_t at = 0; at <= all.size();) {
      size_t bar = all.find('|', at);
      if (bar == std::string::npos) bar = all.size();
      if (bar > at) names.push_back(all.substr(at, bar - at));
      at = bar + 1;
    }
  }

  // The name the calling thread's matches, taken off the list; empty when none.
  std::string Take() {
    char self[17] = {};
    ::prctl(PR_GET_NAME, self);
    std::lock_guard<std::mutex> hold(lock);
    for (auto it = names.begin(); it != names.end(); ++it)
      if (std::strncmp(self, it->c_str(), it->size()) == 0) {
        names.erase(it);
        return self;
      }
    if (!again.empty() && againLeft != 0 && std::strncmp(self, again.c_str(), again.size()) == 0) {
      if (againLeft > 0) --againLeft;
      return self;
    }
    return std::string();
  }
};

Targets& TheTargets() {
  static Targets* targets = new Targets;
  return *targets;
}

}  // namespace

extern "C" int epoll_wait(int fd, epoll_event* events, int most, int timeoutMs) {
  static const EpollWait real = reinterpret_cast<EpollWait>(::dlsym(RTLD_NEXT, "epoll_wait"));
  const std::string thread = TheTargets().Take();
  if (!thread.empty()) {
    if (const char* path = std::getenv("CARDHALL_TEST_EPOLL_THROWN")) {
      const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (fd >= 0) {
        const std::string line = thread + "\n";
        (void)!::write(fd, line.data(), line.size());
        ::close(fd);
      }
    }
    throw std::runtime_error("epoll_wait failed in " + thread);
  }
  return real(fd, events, most, timeoutMs);
}
