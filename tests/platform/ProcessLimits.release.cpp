// The C library's heaps under the server's bound: threads started one after another each get a
// heap of their own only up to the bound. Release build only: the sanitizers bring allocators of
// their own.
#include "platform/ProcessLimits.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CARDHALL_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CARDHALL_OWN_ALLOCATOR 1
#endif
#endif

namespace {

// The library's heaps now, as malloc_info lists them.
int HeapCount() {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (!out) return -1;
  ::malloc_info(0, out);
  std::fclose(out);
  int count = 0;
  for (std::string_view rest(text, size); rest.find("<heap nr=") != std::string_view::npos;) {
    rest.remove_prefix(rest.find("<heap nr=") + 1);
    ++count;
  }
  std::free(text);
  return count;
}

// In a child process (the bound stays out of the test program): with or without LimitHeaps,
// `threads` threads alive at once, each allocating; the child's exit code is the heaps' count.
// (Unused where the sanitizer's allocator stands in for the heaps.)
[[maybe_unused]] int HeapsAfterThreads(bool limit, int threads) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::unsetenv("MALLOC_ARENA_MAX");
    ::unsetenv("GLIBC_TUNABLES");
    if (limit) platform::LimitHeaps();
    std::barrier all(threads);
    std::vector<std::thread> started;
    for (int i = 0; i < threads; ++i)
      started.emplace_back([&all] {
        // volatile: the compiler may drop a block that is never used, and its heap with it
        void* volatile block = std::malloc(256);
        all.arrive_and_wait();  // every thread holds its heap before any ends
        std::free(block);
      });
    for (std::thread& t : started) t.join();
    ::_exit(HeapCount());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProcessLimitsRelease, ThreadsShareTheBoundedHeaps) {
#ifdef CARDHALL_OWN_ALLOCATOR
  GTEST_SKIP() << "the sanitizer's allocator has no such heaps";
#else
  const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
  const int bound = platform::HeapLimit(processors > 0 ? static_cast<unsigned>(processors) : 1u);
  const int threads = 3 * bound + 4;
  // Without the bound each thread gets a heap of its own (the fault the bound mends)...
  EXPECT_GT(HeapsAfterThreads(false, threads), bound);
  // ...with it they share the bound's heaps.
  const int bounded = HeapsAfterThreads(true, threads);
  EXPECT_GE(bounded, 1);
  EXPECT_LE(bounded, bound);
#endif
}

}  // namespace
