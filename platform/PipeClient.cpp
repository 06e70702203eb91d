/*
 * Carries whole messages over a Unix stream socket. Send frames a message and SendRaw pushes the
 * bytes until the kernel has taken them. On the way in, ReadSome does one poll and at most one
 * recv and feeds the bytes to reader_, while Receive and WaitClosed call it in a loop against a
 * deadline. Both share reader_ and closed_, so messages that arrive during WaitClosed stay queued
 * for a later Receive.
 */
#include "platform/PipeClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/Pipe.h"

namespace platform {

namespace {

// Never negative, because poll takes a negative time-out as waiting without end.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

bool PipeClient::Connect(const std::string& nameOrPath) {
  Close();
  std::string path = nameOrPath.find('/') == std::string::npos ? PipePath(nameOrPath) : nameOrPath;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path must also hold the closing zero that the memcpy below brings along: with the 108
  // bytes Linux has, a path of 107 passes and one of 108 is refused.
  if (path.size() >= sizeof addr.sun_path) {
    error_ = "The pipe's path is too long: " + path;
    return false;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    error_ = std::strerror(errno);
    return false;
  }
  if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    error_ = path + ": " + std::strerror(errno);
    return false;
  }
  fd_ = std::move(fd);
  reader_ = PipeFrameReader();
  closed_ = false;
  error_.clear();
  return true;
}

// reader_ stays as it is, so messages already complete can still be received; the next successful
// Connect replaces it.
void PipeClient::Close() {
  fd_.Reset();
  closed_ = false;
}

bool PipeClient::Send(const std::string& message) {
  if (message.size() > kPipeMessageLimit) {
    error_ = "The message is longer than the pipe's limit";
    return false;
  }
  return SendRaw(PipeFrame(message));
}

bool PipeClient::SendRaw(const std::string& bytes) {
  if (!fd_) return false;
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE, which
    // by default ends the process.
    ssize_t n = ::send(fd_.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = std::strerror(errno);
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

int PipeClient::ReadSome(int timeoutMs) {
  pollfd p{fd_.Get(), POLLIN, 0};
  int r = ::poll(&p, 1, timeoutMs);
  if (r < 0) return errno == EINTR ? -1 : -2;
  if (r == 0) return -1;
  char buf[65536];
  ssize_t n = ::recv(fd_.Get(), buf, sizeof buf, 0);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return -1;
    if (errno == ECONNRESET) return 0;
    error_ = std::strerror(errno);
    return -2;
  }
  if (n == 0) return 0;
  if (!reader_.Feed(buf, static_cast<size_t>(n))) {
    error_ = "The server sent a message longer than the pipe's limit";
    return -2;
  }
  return static_cast<int>(n);
}

PipeClient::ReceiveResult PipeClient::Receive(std::string& message, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (reader_.Next(message)) return ReceiveResult::Message;
    if (!fd_ || reader_.Failed()) return ReceiveResult::Failed;
    if (closed_) return ReceiveResult::Closed;
    int n = ReadSome(RemainingMs(deadline));
    // No return yet: the next pass hands out what is still queued and reports Closed only when
    // nothing is left.
    if (n == 0) closed_ = true;
    // Whole messages that came before a broken frame or a failed read are still handed out.
    if (n == -2) return reader_.Next(message) ? ReceiveResult::Message : ReceiveResult::Failed;
    if (n == -1 && RemainingMs(deadline) == 0) return ReceiveResult::TimedOut;
  }
}

bool PipeClient::WaitClosed(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (fd_ && !closed_) {
    int n = ReadSome(RemainingMs(deadline));
    // A failed read counts as closed too, which ends the loop.
    if (n == 0 || n == -2) closed_ = true;
    if (n == -1 && RemainingMs(deadline) == 0) return false;
  }
  return true;
}

}  // namespace platform
