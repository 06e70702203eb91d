#pragma once
// The one frame every thread of the server runs its body in. The exception library installs
// what the frame does at start (an alternate signal stack for the thread, its creator recorded,
// and an exception that escapes the body reported and kept from ending the process); without it
// the body just runs.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/ThreadName.h"

namespace platform {

// Who started a thread: the starting thread and the code address right after the call that
// started it, with an optional text (the class of a worker object).
struct ThreadCreator {
  uintptr_t Address = 0;
  uint32_t ThreadId = 0;
  std::string Text;
  std::string Name;  // the reports' name of the new thread from its start (empty: none yet)
};

// What a thread does once the frame reported an exception that left its body: it ends, or it
// runs the body again (a loop that others wait on: a listener's, a connection loop's).
enum class AfterException { End, RunAgain };

using ThreadFrameHook = void (*)(void (*body)(void*), void* arg, const ThreadCreator& creator, AfterException after);
void SetThreadFrameHook(ThreadFrameHook hook);

// Runs body(arg) in the frame, in the thread that creator started.
void RunInThreadFrame(void (*body)(void*), void* arg, const ThreadCreator& creator = ThreadCreator(),
                      AfterException after = AfterException::End);

// The creator of a thread started right here: the calling thread and the place of the call.
[[gnu::noinline]] ThreadCreator CreatorHere(std::string text = std::string());

// A std::thread whose function runs in the frame; its creator is the caller of FramedThread
// unless one is given (a worker class names the caller of its own start).
template <class F>
[[gnu::noinline]] std::thread FramedThread(F&& f, ThreadCreator creator = ThreadCreator(),
                                           AfterException after = AfterException::End) {
  if (!creator.Address) {
    creator.Address = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    creator.ThreadId = CurrentThreadId();
  }
  return std::thread([fn = std::forward<F>(f), creator = std::move(creator), after]() mutable {
    RunInThreadFrame([](void* p) { (*static_cast<decltype(fn)*>(p))(); }, &fn, creator, after);
  });
}

}  // namespace platform
