#include "base/WorkerThread.h"

#include "base/ExceptionLog.h"
#include "crashreport/ThreadNames.h"
#include "platform/ThreadFrame.h"

WorkerThread::WorkerThread(Options options)
    : PauseEvent(options.ManualResetPause, false), options_(std::move(options)) {}

WorkerThread::~WorkerThread() { Stop(); }

void WorkerThread::Start() {
  if (thread_.joinable()) return;
  terminated_.store(false);
  thread_ = platform::FramedThread([this] { Run(); });
}

void WorkerThread::Stop() {
  terminated_.store(true);
  PauseEvent.SetEvent();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void WorkerThread::Run() {
  const TThreadID id = CurrentThreadId();
  AssignThreadName(id, options_.ThreadName);
  if (options_.PassFirst && !Terminated()) RunPass();
  while (!Terminated()) {
    PauseEvent.WaitFor(options_.IntervalMs);
    if (Terminated()) break;
    RunPass();
  }
  AssignThreadName(id, "");
}

void WorkerThread::RunPass() {
  try {
    Execute();
  } catch (...) {
    LogExceptionLines(options_.LoopName, CurrentExceptionMessage());
  }
}
