/*
 * Runs a pipe connection on a worker thread that sleeps in poll on two descriptors, the socket and
 * an eventfd. Other threads only touch the queue and the stop flag, under the mutex, and then
 * signal the eventfd; the sending and receiving happen on the worker. Each pass sends what was
 * queued, then reads until no message is left.
 */
#include "manager/PipeClientThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace hallkeeper {

TPipeClientThread::TPipeClientThread(std::unique_ptr<platform::PipeClient> pipe, Events events)
    : pipe_(std::move(pipe)), events_(std::move(events)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!wake_) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
  // Started last, when the members that Execute uses are ready.
  thread_ = std::thread([this] { Execute(); });
}

TPipeClientThread::~TPipeClientThread() { Stop(); }

void TPipeClientThread::Wake() {
  uint64_t one = 1;
  ssize_t ignored = ::write(wake_.Get(), &one, sizeof one);
  (void)ignored;
}

bool TPipeClientThread::Write(std::string message) {
  if (ended_) return false;
  {
    std::lock_guard<std::mutex> lk(m_);
    queue_.push_back(std::move(message));
  }
  Wake();
  return true;
}

size_t TPipeClientThread::Queued() {
  std::lock_guard<std::mutex> lk(m_);
  return queue_.size();
}

// Joins the worker, so it must not be called from one of the callbacks, which run on that thread.
void TPipeClientThread::Stop() {
  {
    std::lock_guard<std::mutex> lk(m_);
    stop_ = true;
  }
  Wake();
  if (thread_.joinable()) thread_.join();
}

void TPipeClientThread::Execute() {
  std::string error;
  for (;;) {
    pollfd fds[2] = {{pipe_->Fd(), POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      break;
    }
    if (fds[1].revents & POLLIN) {
      uint64_t count;
      // Resets the counter before the queue is taken. A message queued later signals again, so the
      // next poll returns at once.
      ssize_t ignored = ::read(wake_.Get(), &count, sizeof count);
      (void)ignored;
    }
    std::deque<std::string> writes;
    {
      std::lock_guard<std::mutex> lk(m_);
      // Stop goes before pending writes: messages still queued are dropped.
      if (stop_) break;
      // Taking the whole queue lets the sends run without the lock, so Write does not wait for the
      // socket.
      writes.swap(queue_);
    }
    bool failed = false;
    for (const std::string& w : writes) {
      if (!pipe_->Send(w)) {
        error = pipe_->LastError();
        failed = true;
        break;
      }
      if (events_.Sent) events_.Sent(w.size());
    }
    if (failed) break;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      std::string message;
      platform::PipeClient::ReceiveResult r;
      while ((r = pipe_->Receive(message, 0)) == platform::PipeClient::ReceiveResult::Message)
        if (events_.Received) events_.Received(message);
      if (r == platform::PipeClient::ReceiveResult::Closed) break;
      if (r == platform::PipeClient::ReceiveResult::Failed) {
        error = pipe_->LastError().empty() ? "The pipe failed" : pipe_->LastError();
        break;
      }
    }
  }
  bool stopped;
  {
    std::lock_guard<std::mutex> lk(m_);
    stopped = stop_;
    queue_.clear();
  }
  pipe_->Close();
  // Set before the last callbacks, so Running and Write already give false inside them.
  ended_ = true;
  if (stopped) return;
  if (!error.empty() && events_.Error) events_.Error(error);
  if (events_.Ended) events_.Ended();
}

}  // namespace hallkeeper
