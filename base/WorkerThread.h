#pragma once
// The base of every long-running worker thread.
//
// The thread names itself at start, then loops until its terminate flag is set: it waits on its
// pause event for at most NextPassMs (the pass interval, 1000 ms unless said otherwise, unless the
// subclass says when its next work is due) and runs one pass. A thread with nothing to do sleeps
// until its pause event is set (kUntilWoken): an idle server wakes no thread on a timer.
// An exception of one pass is logged as the loop's two error lines and the loop goes on.
// Stop: set the terminate flag, set the pause event, wait for the thread.
//
// A subclass must call Stop() in its own destructor (the base cannot run the subclass's pass once
// the subclass is gone).
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>

#include "base/TEvent.h"

class WorkerThread {
 public:
  struct Options {
    std::string ThreadName;      // "DX_..." name the thread gives itself
    std::string LoopName;        // place name of its error lines ("TimerThread")
    uint32_t IntervalMs = 1000;  // longest wait between passes
    bool PassFirst = false;      // run the first pass before the first wait
    bool ManualResetPause = false;
  };

  explicit WorkerThread(Options options);
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  void Start();
  // Sets the terminate flag and the pause event and waits for the thread; safe to call twice and
  // from any thread but the worker itself.
  void Stop();
  bool Terminated() const { return terminated_.load(); }
  bool Running() const { return thread_.joinable(); }
  // Wakes the thread for an early pass (or, with the terminate flag set, for its end).
  TEvent PauseEvent;

  // NextPassMs's answer for a thread with nothing due: no pass before PauseEvent is set.
  static constexpr uint32_t kUntilWoken = std::numeric_limits<uint32_t>::max();

 protected:
  // One pass of the loop.
  virtual void Execute() = 0;
  // Asked before each wait (in the thread): how long to wait for PauseEvent before the next pass,
  // or kUntilWoken. Whatever makes work due while the thread sleeps must set PauseEvent; the
  // event stays set until the wait, so a wake-up between this answer and the wait is not lost.
  virtual uint32_t NextPassMs() { return options_.IntervalMs; }
  const Options& options() const { return options_; }

 private:
  void Run();
  void RunPass();
  uint32_t NextWaitMs();

  Options options_;
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};
