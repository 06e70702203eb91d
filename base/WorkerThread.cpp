#include "base/WorkerThread.h"

#include <typeinfo>

#include "base/ExceptionLog.h"
#include "crashreport/CallStack.h"
#include "crashreport/ThreadNames.h"
#include "platform/ThreadFrame.h"

WorkerThread::WorkerThread(Options options)
    : PauseEvent(options.ManualResetPause, false), options_(std::move(options)) {}

WorkerThread::~WorkerThread() { Stop(); }

// The thread's creator is the code that started the worker; its class tells the thread apart in
// a report until it has named itself.
[[gnu::noinline]] void WorkerThread::Start() {
  if (thread_.joinable()) return;
  terminated_.store(false);
  platform::ThreadCreator creator{reinterpret_cast<uintptr_t>(__builtin_return_address(0)), CurrentThreadId(),
                                  DemangledTypeName(typeid(*this).name()), {}};
  thread_ = platform::FramedThread([this] { Run(); }, std::move(creator));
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
    const uint32_t waitMs = NextWaitMs();
    if (waitMs == kUntilWoken)
      PauseEvent.Wait();
    else
      PauseEvent.WaitFor(waitMs);
    if (Terminated()) break;
    RunPass();
  }
  AssignThreadName(id, "");
}

uint32_t WorkerThread::NextWaitMs() {
  try {
    return NextPassMs();
  } catch (...) {
    // The usual interval then: a wait that ends is safer than one that may not.
    LogExceptionLines(options_.LoopName, CurrentExceptionMessage());
    return options_.IntervalMs;
  }
}

void WorkerThread::RunPass() {
  try {
    Execute();
  } catch (...) {
    LogExceptionLines(options_.LoopName, CurrentExceptionMessage());
  }
}
