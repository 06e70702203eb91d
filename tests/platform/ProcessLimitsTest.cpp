// The C library settings the server adds to its environment before it starts itself again.
#include "platform/ProcessLimits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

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

TEST(ProcessLimits, HeapsAreBoundedUnlessTheOperatorChoseTheirCount) {
  struct Case {
    const char* tunables;
    const char* arenaMax;
    bool chosen;
  } cases[] = {
      {nullptr, nullptr, false},
      {"", "", false},
      {"glibc.malloc.tcache_count=0", nullptr, false},
      {"glibc.malloc.arena_max_x=3:glibc.malloc.arena_test=2", nullptr, false},
      {"glibc.malloc.arena_max=16", nullptr, true},
      {"glibc.malloc.tcache_count=0:glibc.malloc.arena_max=1", nullptr, true},
      {nullptr, "12", true},
      {"glibc.malloc.tcache_count=0", "2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tunables ? c.tunables : "(unset)") + " / " + (c.arenaMax ? c.arenaMax : "(unset)"));
    EXPECT_EQ(platform::HeapCountChosen(c.tunables, c.arenaMax), c.chosen);
  }
  // Half the processors, never fewer than two heaps nor more than eight.
  const std::pair<unsigned, int> limits[] = {{1, 2}, {2, 2}, {4, 2}, {6, 3}, {8, 4}, {16, 8}, {64, 8}};
  for (const auto& [processors, heaps] : limits) EXPECT_EQ(platform::HeapLimit(processors), heaps) << processors;
}

}  // namespace
