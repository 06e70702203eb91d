/*
 * Turns blocked signals into callback calls on one ordinary thread, where the handler is free of
 * the limits of a signal handler. BlockStopSignals and Start share one signal set, because a
 * signal left unblocked would take its default action instead of reaching the descriptor. Stop
 * sets the flag before it writes the eventfd, so the woken loop finds it set.
 */
#include "platform/StopSignals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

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
  // Made here, before the thread: a failure is the caller's to see, and Stop always has a wake.
  const sigset_t set = StopSet();
  UniqueFd signals(::signalfd(-1, &set, SFD_CLOEXEC));
  if (!signals) throw std::runtime_error(std::string("signalfd failed: ") + std::strerror(errno));
  wake_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake_) throw std::runtime_error(std::string("eventfd failed: ") + std::strerror(errno));
  thread_ = FramedThread([this, signals = std::move(signals), onSignal = std::move(onSignal),
                          onStart = std::move(onStart)] {
    if (onStart) onStart();
    pollfd fds[2] = {{signals.Get(), POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
    while (!stop_.load()) {
      if (::poll(fds, 2, -1) < 0) continue;  // EINTR
      // A wake from Stop lands here, and the loop condition then ends the thread.
      if (!(fds[0].revents & POLLIN)) continue;
      signalfd_siginfo info{};
      if (::read(signals.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info) && onSignal)
        onSignal(static_cast<int>(info.ssi_signo));
    }
  });
}

void StopSignalWatcher::Stop() {
  stop_ = true;
  if (wake_) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_.Get(), &one, sizeof one);
  }
  // A handler may call Stop on the watcher thread, which cannot join itself. wake_ then stays
  // open, as the thread still polls it, until a later Stop joins.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
    thread_.join();
    wake_.Reset();
  }
}

}  // namespace platform
