/*
 * Gives tests ways to wait for a condition, measure time and look at threads through the Linux
 * /proc file system.
 */
#include "support/Waits.h"

#include <dirent.h>
#include <sys/syscall.h>

#include <chrono>
#include <fstream>
#include <thread>

// The condition is checked before the clock, so it runs at least once even with a time-out of 0.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Linux keeps at most 15 characters of a thread name, so a longer name matches nothing. Returns -1
// when the directory cannot be opened.
int ThreadsNamed(const std::string& name) {
  int count = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string line;
    std::getline(comm, line);
    if (line == name) ++count;
  }
  closedir(dir);
  return count;
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool ThreadInFutexWait(pid_t pid, pid_t tid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/syscall");
  std::string number;
  // The first field is the number of the system call the thread is blocked in; a running thread
  // shows a word instead, which gives false.
  return in >> number && number == std::to_string(SYS_futex);
}

int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}
