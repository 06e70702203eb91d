// The C library settings the server adds to its environment before it starts itself again.
#include "platform/ProcessLimits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(ProcessLimits, TunablesSwitchTheThreadCachesOffUnlessTheOperatorSetTheirCount) {
  struct Case {
    const char* current;
    std::optional<std::string> expected;
  } cases[] = {
      {nullptr, "glibc.malloc.tcache_count=0"},
      {"", "glibc.malloc.tcache_count=0"},
      {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.tcache_count=0"},
      {"glibc.malloc.arena_max=2:glibc.pthread.rseq=0",
       "glibc.malloc.arena_max=2:glibc.pthread.rseq=0:glibc.malloc.tcache_count=0"},
      // Another tunable whose name only begins like it is not the operator's choice.
      {"glibc.malloc.tcache_count_x=1", "glibc.malloc.tcache_count_x=1:glibc.malloc.tcache_count=0"},
      {"glibc.malloc.tcache_max=64", "glibc.malloc.tcache_max=64:glibc.malloc.tcache_count=0"},
      // The operator chose: left as it is, and no new start.
      {"glibc.malloc.tcache_count=7", std::nullopt},
      {"glibc.malloc.tcache_count=0", std::nullopt},
      {"glibc.malloc.arena_max=2:glibc.malloc.tcache_count=3", std::nullopt},
      {"glibc.malloc.tcache_count=3:glibc.malloc.arena_max=2", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current ? c.current : "(unset)");
    EXPECT_EQ(platform::TunablesWithoutThreadCaches(c.current), c.expected);
  }
}

}  // namespace
