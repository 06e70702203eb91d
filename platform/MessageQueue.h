#pragma once
// The message queue of a thread that pumps messages (the service thread after start-up): other
// threads post tasks to it, and the owning thread runs them in order until a quit is posted.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace platform {

class MessageQueue {
 public:
  using Task = std::function<void()>;
  // Gets the text of an exception a task let out; the pump goes on after it.
  using ErrorHandler = std::function<void(const std::string&)>;

  void SetErrorHandler(ErrorHandler handler);
  // Queues a task; false once a quit was posted (the task is dropped).
  bool Post(Task task);
  // Ends Run after the tasks already queued.
  void PostQuit(int exitCode = 0);
  bool QuitPosted();

  // Runs tasks in the calling thread until a quit; returns its exit code.
  int Run();
  // Runs the queued tasks, waiting at most timeoutMs for the first; false once quit.
  bool ProcessMessages(uint32_t timeoutMs);

 private:
  bool RunOne(std::unique_lock<std::mutex>& lk);

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Task> tasks_;
  bool quit_ = false;
  int exitCode_ = 0;
  ErrorHandler onError_;
};

}  // namespace platform
