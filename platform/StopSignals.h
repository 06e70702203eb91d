#pragma once
// SIGTERM and SIGINT as the stop request of a service process; SIGUSR1 and SIGUSR2 reach the same
// handler (a test server holds and releases its game clock with them; otherwise they do nothing).
//
// BlockStopSignals must run in main before any thread exists, so that every thread inherits the
// block and the signals reach only the watcher thread, which calls the handler for each one. The
// watcher sleeps in poll on a signal descriptor and a wake descriptor of its own (Stop), so it wakes
// for nothing else.
#include <atomic>
#include <functional>
#include <thread>

#include "platform/UniqueFd.h"

namespace platform {

void BlockStopSignals();

class StopSignalWatcher {
 public:
  ~StopSignalWatcher() { Stop(); }
  // Starts the watcher thread; `onSignal` gets the signal number (in the watcher thread), and
  // `onStart`, when given, runs first thing in it (to name it).
  void Start(std::function<void(int)> onSignal, std::function<void()> onStart = nullptr);
  void Stop();

 private:
  std::atomic<bool> stop_{false};
  UniqueFd wake_;  // eventfd: Stop writes it
  std::thread thread_;
};

}  // namespace platform
