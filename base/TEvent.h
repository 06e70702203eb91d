#pragma once
// A waitable event: manual-reset (stays set until ResetEvent) or auto-reset (one wait consumes it).
// The pause event of every worker thread is one of these.
#include <condition_variable>
#include <cstdint>
#include <mutex>

class TEvent {
 public:
  explicit TEvent(bool manualReset = false, bool initialState = false)
      : manualReset_(manualReset), signalled_(initialState) {}
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  // Waits at most timeoutMs for the event; true when it was set (an auto-reset event is then
  // cleared again).
  bool WaitFor(uint32_t timeoutMs);
  // Waits until the event is set, however long that takes (an auto-reset event is then cleared).
  void Wait();
  bool IsSet();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  const bool manualReset_;
  bool signalled_;
};
