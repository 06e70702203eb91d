/*
 * Passes tasks from posting threads to the thread that pumps them. One mutex guards the queue, the
 * quit state and the error handler, and the condition variable wakes the pump for a task or a
 * quit.
 */
#include "platform/MessageQueue.h"

#include <chrono>
#include <cstdio>
#include <exception>

namespace platform {

void MessageQueue::SetErrorHandler(ErrorHandler handler) {
  std::lock_guard<std::mutex> lk(m_);
  onError_ = std::move(handler);
}

bool MessageQueue::Post(Task task) {
  {
    std::lock_guard<std::mutex> lk(m_);
    if (quit_) return false;
    tasks_.push_back(std::move(task));
  }
  cv_.notify_all();
  return true;
}

void MessageQueue::PostQuit(int exitCode) {
  {
    std::lock_guard<std::mutex> lk(m_);
    if (quit_) return;
    quit_ = true;
    exitCode_ = exitCode;
  }
  cv_.notify_all();
}

bool MessageQueue::QuitPosted() {
  std::lock_guard<std::mutex> lk(m_);
  return quit_;
}

// Entered and left with the lock held, but the task and the error handler run without it, so they
// may call Post or PostQuit themselves.
bool MessageQueue::RunOne(std::unique_lock<std::mutex>& lk) {
  if (tasks_.empty()) return false;
  Task task = std::move(tasks_.front());
  tasks_.pop_front();
  ErrorHandler onError = onError_;
  lk.unlock();
  std::string failure;
  try {
    task();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "Unknown exception";
  }
  if (!failure.empty()) {
    if (onError)
      onError(failure);
    else
      std::fprintf(stderr, "Message handler error: %s\n", failure.c_str());
  }
  lk.lock();
  return true;
}

int MessageQueue::Run() {
  std::unique_lock<std::mutex> lk(m_);
  for (;;) {
    cv_.wait(lk, [this] { return quit_ || !tasks_.empty(); });
    // Tasks come before the quit check, so those queued ahead of PostQuit still run.
    if (RunOne(lk)) continue;
    if (quit_) return exitCode_;
  }
}

bool MessageQueue::ProcessMessages(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lk(m_);
  cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return quit_ || !tasks_.empty(); });
  while (RunOne(lk)) {
  }
  return !quit_;
}

}  // namespace platform
