#pragma once
// The worker of the manager's pipe connection: one thread that writes the queued messages and
// reads whole messages, and tells its owner through callbacks (called on this thread; the owner
// moves them to its own). It sleeps until the socket is readable or a write or the stop is queued.
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/PipeClient.h"
#include "platform/UniqueFd.h"

namespace hallkeeper {

class TPipeClientThread {
 public:
  struct Events {
    std::function<void(const std::string& message)> Received;
    std::function<void(size_t bytes)> Sent;
    // A failure other than the server closing its end (which only ends the worker).
    std::function<void(const std::string& error)> Error;
    // The loop has ended (after Received, Sent and Error of the last pass); not called when the
    // owner stopped the worker.
    std::function<void()> Ended;
  };

  // Takes a connected client and starts the thread.
  TPipeClientThread(std::unique_ptr<platform::PipeClient> pipe, Events events);
  // Stops the thread and waits for it.
  ~TPipeClientThread();
  TPipeClientThread(const TPipeClientThread&) = delete;
  TPipeClientThread& operator=(const TPipeClientThread&) = delete;

  // Queues one message; false once the worker has ended.
  bool Write(std::string message);
  // Messages queued and not yet written.
  size_t Queued();
  // Ends the loop (no Ended callback) and waits for the thread; the connection closes.
  void Stop();
  bool Running() const { return !ended_; }

 private:
  void Execute();
  void Wake();

  std::unique_ptr<platform::PipeClient> pipe_;
  Events events_;
  platform::UniqueFd wake_;  // an eventfd: writes queued or stop asked
  std::mutex m_;
  std::deque<std::string> queue_;
  bool stop_ = false;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

}  // namespace hallkeeper
