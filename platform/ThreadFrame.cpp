/*
 * Routes a thread's body through one process-wide hook, or runs it directly while none is
 * installed.
 */
#include "platform/ThreadFrame.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<ThreadFrameHook> g_hook{nullptr};
}

void SetThreadFrameHook(ThreadFrameHook hook) { g_hook.store(hook); }

void RunInThreadFrame(void (*body)(void*), void* arg, const ThreadCreator& creator, AfterException after) {
  // A single load serves test and call, so a concurrent store cannot change the hook between them.
  if (ThreadFrameHook hook = g_hook.load()) hook(body, arg, creator, after);
  else body(arg);
}

ThreadCreator CreatorHere(std::string text) {
  return ThreadCreator{reinterpret_cast<uintptr_t>(__builtin_return_address(0)), CurrentThreadId(), std::move(text),
                       {}};
}

}  // namespace platform
