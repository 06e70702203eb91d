#include "platform/StopSignals.h"

#include <signal.h>

#include <ctime>

#include "platform/ThreadFrame.h"

namespace platform {

namespace {
sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGUSR1);
  sigaddset(&set, SIGUSR2);
  return set;
}
}  // namespace

void BlockStopSignals() {
  sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void StopSignalWatcher::Start(std::function<void(int)> onSignal, std::function<void()> onStart) {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = FramedThread([this, onSignal = std::move(onSignal), onStart = std::move(onStart)] {
    if (onStart) onStart();
    sigset_t set = StopSet();
    timespec wait{0, 200 * 1000 * 1000};
    while (!stop_.load()) {
      int sig = sigtimedwait(&set, nullptr, &wait);
      if (sig > 0 && onSignal) onSignal(sig);
    }
  });
}

void StopSignalWatcher::Stop() {
  stop_ = true;
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace platform
