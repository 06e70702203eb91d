#pragma once
// The one frame every thread of the server runs its body in. The exception library installs
// what the frame does at start (an alternate signal stack for the thread, and an exception that
// escapes the body reported and kept from ending the process); without it the body just runs.
#include <memory>
#include <thread>
#include <utility>

namespace platform {

using ThreadFrameHook = void (*)(void (*body)(void*), void* arg);
void SetThreadFrameHook(ThreadFrameHook hook);

// Runs body(arg) in the frame.
void RunInThreadFrame(void (*body)(void*), void* arg);

// A std::thread whose function runs in the frame.
template <class F>
std::thread FramedThread(F&& f) {
  return std::thread([fn = std::forward<F>(f)]() mutable {
    RunInThreadFrame([](void* p) { (*static_cast<decltype(fn)*>(p))(); }, &fn);
  });
}

}  // namespace platform
