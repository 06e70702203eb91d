#include "crashreport/TraceExport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "crashreport/BugReport.h"
#include "crashreport/ExceptionRouting.h"
#include "crashreport/TextTools.h"
#include "crashreport/TIZEException.h"
#include "crashreport/ThreadNames.h"

namespace {

constexpr size_t kRestartSize = 88;

// In whichever thread takes the signal: hand the request on, nothing more.
void OnTraceSignal(int, siginfo_t* info, void*) {
  const int saved = errno;
  PostTraceRequest(info ? info->si_value.sival_int : 0);
  errno = saved;
}

// Maps a shared-memory object whole; null when it cannot be opened or is empty.
struct SharedView {
  void* base = nullptr;
  size_t size = 0;
  SharedView(const std::string& name, bool write) {
    const int fd = ::shm_open(name.c_str(), write ? O_RDWR : O_RDONLY, 0);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
      void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
      if (p != MAP_FAILED) {
        base = p;
        size = static_cast<size_t>(st.st_size);
      }
    }
    ::close(fd);
  }
  ~SharedView() {
    if (base) ::munmap(base, size);
  }
  SharedView(const SharedView&) = delete;
  SharedView& operator=(const SharedView&) = delete;
};

void WriteTraceText(const std::string& text, int32_t sizeLimit) {
  SharedView view(TraceMappingName(::getpid()), true);
  if (!view.base) {
    SharedView plain("/zubTraceProcessMap", true);
    if (!plain.base) return;  // nobody asked through a mapping: the report is dropped
    std::swap(view.base, plain.base);
    std::swap(view.size, plain.size);
  }
  // Never past the object, whatever limit the requester named.
  const size_t limit = std::min(static_cast<size_t>(sizeLimit), view.size);
  const size_t length = std::min(text.size(), limit - 1);
  auto* out = static_cast<char*>(view.base);
  if (length > 1) std::memcpy(out + 1, text.data() + 1, length - 1);
  out[length] = '\0';
  // The first byte last: the requester takes a non-zero first byte as the whole text.
  std::atomic_thread_fence(std::memory_order_release);
  if (length > 0) reinterpret_cast<std::atomic<char>*>(out)->store(text[0], std::memory_order_release);
}

bool WaitForProcessEnd(pid_t pid) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
  ::close(fd);
  return true;
}

}  // namespace

std::string HiddenBugReport() {
  try {
    return "Hidden report\r\n" + CreateBugReportText();
  } catch (...) {
    return std::string();
  }
}

int32_t zubTraceProcess(int32_t sizeLimit) {
  const uint32_t self = CurrentThreadId();
  AssignThreadNameWithin(self, "zubExcept - TraceProcessThread", kNameWaitMs);
  // While a remote trace runs, the report shows the library's own threads too.
  TIZEException::SetRemoteTraceRunning(true);
  const std::string report = HiddenBugReport();
  TIZEException::SetRemoteTraceRunning(false);
  // A limit below 1 asks for the clipboard, which a service has not: nothing is written.
  if (!report.empty() && sizeLimit >= 1) WriteTraceText(report, sizeLimit);
  AssignThreadNameWithin(self, "", kNameWaitMs);
  return 0;
}

void StartTraceThread(int32_t sizeLimit) {
  try {
    std::thread(&zubTraceProcess, sizeLimit).detach();
  } catch (...) {
  }
}

int TraceSignal() { return SIGRTMIN + 5; }

void InstallTraceSignal() {
  struct sigaction sa {};
  sa.sa_sigaction = &OnTraceSignal;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(TraceSignal(), &sa, nullptr);
}

std::string TraceMappingName(pid_t pid) { return "/zubTraceProcessMap" + FormatHex(static_cast<uint32_t>(pid)); }

std::string RequestProcessTrace(pid_t pid, int32_t sizeLimit, int timeoutMs) {
  if (sizeLimit < 1) return std::string();
  const std::string name = TraceMappingName(pid);
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return std::string();
  std::string text;
  if (::ftruncate(fd, sizeLimit) == 0) {
    void* p = ::mmap(nullptr, static_cast<size_t>(sizeLimit), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) {
      sigval value{};
      value.sival_int = sizeLimit;
      if (::sigqueue(pid, TraceSignal(), value) == 0) {
        auto* first = reinterpret_cast<std::atomic<char>*>(p);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (first->load(std::memory_order_acquire) == '\0' && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (first->load(std::memory_order_acquire) != '\0')
          text.assign(static_cast<const char*>(p), ::strnlen(static_cast<const char*>(p), static_cast<size_t>(sizeLimit)));
      }
      ::munmap(p, static_cast<size_t>(sizeLimit));
    }
  }
  ::close(fd);
  ::shm_unlink(name.c_str());
  return text;
}

std::string RestartMappingName(pid_t pid) { return "/zubExceptRestart" + FormatHex(static_cast<uint32_t>(pid)); }

bool OfferRestartHandover(pid_t newPid, pid_t oldPid) {
  const std::string name = RestartMappingName(newPid);
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  unsigned char block[kRestartSize] = {};
  const auto old = static_cast<uint32_t>(oldPid);
  std::memcpy(block, &old, 4);
  // Bytes 4 to 7 held a handle that kept the object alive; here the new process removes it.
  int64_t times[10];
  RecentExceptionTimes(times);
  std::memcpy(block + 8, times, sizeof times);
  const bool ok = ::write(fd, block, sizeof block) == static_cast<ssize_t>(sizeof block);
  ::close(fd);
  if (!ok) ::shm_unlink(name.c_str());
  return ok;
}

void TakeRestartHandover() {
  const std::string name = RestartMappingName(::getpid());
  uint32_t old = 0;
  int64_t times[10] = {};
  {
    SharedView view(name, false);
    if (!view.base) return;  // a normal start
    ::shm_unlink(name.c_str());
    if (view.size < kRestartSize) return;
    std::memcpy(&old, view.base, 4);
    std::memcpy(times, static_cast<const char*>(view.base) + 8, sizeof times);
  }
  // The old process may still be writing its report: wait for its end. One that cannot be
  // opened (already gone), or this process itself, is not waited for.
  if (old != 0 && static_cast<pid_t>(old) != ::getpid()) WaitForProcessEnd(static_cast<pid_t>(old));
  SetRecentExceptionTimes(times);
}
