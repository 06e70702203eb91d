#include "platform/ThreadFrame.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<ThreadFrameHook> g_hook{nullptr};
}

void SetThreadFrameHook(ThreadFrameHook hook) { g_hook.store(hook); }

void RunInThreadFrame(void (*body)(void*), void* arg) {
  if (ThreadFrameHook hook = g_hook.load()) hook(body, arg);
  else body(arg);
}

}  // namespace platform
