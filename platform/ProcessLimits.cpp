#include "platform/ProcessLimits.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kCacheCount = "glibc.malloc.tcache_count";
constexpr const char* kArenaMax = "glibc.malloc.arena_max";
}  // namespace

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

void ReturnFreeMemory() { ::malloc_trim(0); }

namespace {
// Whether the tunables' value ("name=value" items separated by colons) sets `name`.
bool SetsTunable(const std::string& value, const char* name) {
  const size_t length = std::strlen(name);
  size_t pos = 0;
  while (pos <= value.size()) {
    size_t end = value.find(':', pos);
    if (end == std::string::npos) end = value.size();
    if (value.compare(pos, length, name) == 0 && (pos + length == end || value[pos + length] == '=')) return true;
    pos = end + 1;
  }
  return false;
}
}  // namespace

int HeapLimit(unsigned processors) { return static_cast<int>(std::clamp(processors / 2, 2u, 8u)); }

bool HeapCountChosen(const char* tunables, const char* arenaMax) {
  return (arenaMax && *arenaMax) || (tunables && SetsTunable(tunables, kArenaMax));
}

void LimitHeaps() {
  if (HeapCountChosen(std::getenv(kTunables), std::getenv("MALLOC_ARENA_MAX"))) return;
  const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
  ::mallopt(M_ARENA_MAX, HeapLimit(processors > 0 ? static_cast<unsigned>(processors) : 1u));
}

std::optional<std::string> TunablesWithoutThreadCaches(const char* current) {
  std::string value = current ? current : "";
  if (SetsTunable(value, kCacheCount)) return std::nullopt;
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
