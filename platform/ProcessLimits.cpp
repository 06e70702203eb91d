#include "platform/ProcessLimits.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kCacheCount = "glibc.malloc.tcache_count";
}  // namespace

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

void ReturnFreeMemory() { ::malloc_trim(0); }

std::optional<std::string> TunablesWithoutThreadCaches(const char* current) {
  std::string value = current ? current : "";
  // Tunables are "name=value" items separated by colons.
  size_t pos = 0;
  while (pos <= value.size()) {
    size_t end = value.find(':', pos);
    if (end == std::string::npos) end = value.size();
    std::string item = value.substr(pos, end - pos);
    if (item.compare(0, std::strlen(kCacheCount), kCacheCount) == 0 &&
        (item.size() == std::strlen(kCacheCount) || item[std::strlen(kCacheCount)] == '='))
      return std::nullopt;
    pos = end + 1;
  }
  if (!value.empty()) value += ':';
  return value + kCacheCount + "=0";
}

void LimitThreadCaches(char** argv) {
  std::optional<std::string> tunables = TunablesWithoutThreadCaches(std::getenv(kTunables));
  if (!tunables) return;
  // The variable is set before the attempt, so a start that ignores it cannot loop.
  if (::setenv(kTunables, tunables->c_str(), 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // No new start (no /proc, say): the server runs on with the caches.
}

}  // namespace platform
