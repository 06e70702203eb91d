#include "platform/NetConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/ConnectionLoop.h"
#include "platform/NetError.h"
#include "platform/TlsContext.h"

namespace platform {

namespace {

constexpr size_t kReadChunk = 4096;

// The count of serving threads the calling thread is in (see CountThreadIn).
thread_local std::atomic<size_t>* tServing = nullptr;

// The input buffer of the last connection that ended on this thread, for the next one it serves:
// a buffer of kReadChunk is beyond what the allocator keeps at hand per thread, and a client that
// opens a connection per request would otherwise cost an allocation from the shared bins, its
// clearing and its free on every connection.
thread_local bool tSpareGone = false;  // trivially destroyed: still readable while the thread ends
struct SpareInput {
  std::vector<char> buffer;
  ~SpareInput() { tSpareGone = true; }
};
thread_local SpareInput tSpareInput;

// poll and send as plain system calls, not through the C library's wrappers: those are
// cancellation points, and no connection thread is ever cancelled, but each call updates the
// thread's cancel state twice, on a line that is cold at every wake of an idle connection.
int PollFds(pollfd* fds, nfds_t n, int timeoutMs) {
  std::atomic<size_t>* const serving = timeoutMs != 0 ? tServing : nullptr;
  if (serving) serving->fetch_sub(1);
#ifdef SYS_poll
  const int r = static_cast<int>(::syscall(SYS_poll, fds, n, timeoutMs));
#else
  timespec ts{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
  const int r = static_cast<int>(::syscall(SYS_ppoll, fds, n, timeoutMs < 0 ? nullptr : &ts, nullptr, 0));
#endif
  if (serving) serving->fetch_add(1);
  return r;
}

ssize_t SendBytes(int fd, const void* data, size_t n, int flags) {
  return ::syscall(SYS_sendto, fd, data, n, flags, nullptr, 0);
}

[[noreturn]] void Throw(IoResult r, const char* what) {
  if (r == IoResult::Timeout) throw NetError(NetError::Kind::Timeout, std::string(what) + ": timed out");
  throw NetError(NetError::Kind::Closed, std::string(what) + ": connection closed");
}

}  // namespace

std::string SocketAddressText(const void* sockaddr, uint16_t* port) {
  const auto* sa = static_cast<const struct sockaddr*>(sockaddr);
  char buf[INET6_ADDRSTRLEN] = {0};
  if (sa->sa_family == AF_INET) {
    const auto* in = static_cast<const sockaddr_in*>(sockaddr);
    inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
    if (port) *port = ntohs(in->sin_port);
    return buf;
  }
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = static_cast<const sockaddr_in6*>(sockaddr);
    if (port) *port = ntohs(in6->sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
      inet_ntop(AF_INET, in6->sin6_addr.s6_addr + 12, buf, sizeof buf);
    } else {
      inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
    }
    return buf;
  }
  if (port) *port = 0;
  return {};
}

NetConnection::NetConnection(int fd, std::shared_ptr<TlsContext> tls) : fd_(fd), tls_(std::move(tls)) {
  int flags = fcntl(fd_, F_GETFL, 0);
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) == 0) peerIP_ = SocketAddressText(&ss, &peerPort_);
  len = sizeof ss;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) == 0) localIP_ = SocketAddressText(&ss, &localPort_);
  StartTlsSession();
}

NetConnection::NetConnection(int fd, std::shared_ptr<TlsContext> tls, const AcceptedSocket& accepted)
    : fd_(fd), tls_(std::move(tls)), localIP_(accepted.localIP), localPort_(accepted.localPort) {
  peerIP_ = SocketAddressText(&accepted.peer, &peerPort_);
  if (localIP_.empty()) {
    // A listener on every address: which one the peer reached only the socket knows.
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) == 0) localIP_ = SocketAddressText(&ss, &localPort_);
  }
  StartTlsSession();
}

void NetConnection::StartTlsSession() {
  if (!tls_) return;
  // OpenSSL writes to the socket with write(2): a peer that went away must not kill the process.
  static std::once_flag ignorePipe;
  std::call_once(ignorePipe, [] { std::signal(SIGPIPE, SIG_IGN); });
  if (!tls_->Loaded()) {
    tlsBroken_ = true;
  } else if ((ssl_ = SSL_new(tls_->Handle())) != nullptr) {
    SSL_set_fd(ssl_, fd_);
  } else {
    ERR_clear_error();
    tlsBroken_ = true;
  }
}

NetConnection::~NetConnection() {
  StepState.reset();
  Data.reset();
  Close();
  if (in_.size() == kReadChunk && !tSpareGone && tSpareInput.buffer.empty()) tSpareInput.buffer.swap(in_);
}

bool NetConnection::PeerEndSeen() const { return loopEntry_ && loopEntry_->peerEnded.load(); }

bool NetConnection::Connected() const {
  return !shut_.load(std::memory_order_acquire) && !peerClosed_.load(std::memory_order_acquire) && fd_ >= 0;
}

void NetConnection::Shutdown() {
  shut_.store(true, std::memory_order_release);
  std::lock_guard<std::mutex> lock(fdLock_);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void NetConnection::FreeTls() {
  if (!ssl_) return;
  // A polite close for a TLS session that is still sound; never wait for the peer's answer.
  if (handshakeDone_ && !tlsBroken_ && !shut_.load()) {
    ERR_clear_error();
    SSL_shutdown(ssl_);
    ERR_clear_error();
  }
  SSL_free(ssl_);
  ssl_ = nullptr;
}

void NetConnection::Close() {
  FreeTls();
  std::lock_guard<std::mutex> lock(fdLock_);
  hasOwner_.store(false);
  if (fd_ >= 0) {
    if (loop_) loop_->Unwatch(loopEntry_.get(), fd_);
    ::close(fd_);
    fd_ = -1;
  }
  if (wakeFd_ >= 0) {
    ::close(wakeFd_);
    wakeFd_ = -1;
  }
}

void NetConnection::LingeringClose(int waitMs, bool peerDone) {
  FreeTls();
  int fd;
  {
    std::lock_guard<std::mutex> lock(fdLock_);
    fd = fd_;
  }
  // A plain connection with nothing unread, here or in the socket, can close at once: a close
  // resets the connection (and may destroy the answer in flight) only over unread input. A peer
  // that closed its side already (the end of its input is all there is) needs no wait either.
  char probe;
  if (fd >= 0 && !shut_.load() && !tls_ && inEnd_ == inBegin_) {
    // A peer that is done sending and whose last bytes the last read took to the end has nothing
    // more on the way: the look (a system call on every connection of a churning client) is
    // saved. Input the loop saw since that read keeps it.
    if (peerDone && drained_ && !(loopEntry_ && loopEntry_->missed.load())) {
      Close();
      return;
    }
    const ssize_t peeked = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0 || (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
      Close();
      return;
    }
  }
  if (fd >= 0 && !shut_.load()) {
    ::shutdown(fd, SHUT_WR);
    Deadline deadline = DeadlineAfter(waitMs);
    char sink[4096];
    while (WaitFd(Want::Read, deadline)) {
      ssize_t n = ::recv(fd, sink, sizeof sink, 0);
      if (n == 0) break;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
    }
  }
  ClearInput();
  Close();
}

void NetConnection::CountThreadIn(std::atomic<size_t>* serving) { tServing = serving; }

bool NetConnection::WaitFd(Want want, Deadline deadline) {
  for (;;) {
    if (shut_.load(std::memory_order_acquire)) return true;  // the next call sees the shut-down socket
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - NetClock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, static_cast<short>(want == Want::Read ? POLLIN : POLLOUT), 0};
    int r = PollFds(&p, 1, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return true;  // let the read or write report the fault
  }
}

bool NetConnection::ClaimOwner() {
  std::lock_guard<std::mutex> lock(fdLock_);
  if (!loop_ && wakeFd_ < 0 && fd_ >= 0) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) return false;
  }
  ownerThread_.store(static_cast<uint64_t>(pthread_self()), std::memory_order_relaxed);
  hasOwner_.store(true, std::memory_order_release);
  return true;
}

bool NetConnection::IsOwnerThread() const {
  // Only the calling thread could make this true or false under its feet (ClaimOwner, Close), so
  // no lock: the owner's every wait asks.
  return hasOwner_.load(std::memory_order_acquire) &&
         pthread_equal(static_cast<pthread_t>(ownerThread_.load(std::memory_order_relaxed)), pthread_self());
}

void NetConnection::Wake() {
  woken_.store(true);
  if (loop_) {
    // A connection in a step finds the flag at its wait; only a parked one needs the loop. The
    // step parks before it looks at the flag, this looks after setting it: one of the two acts.
    if (!loop_->IsParked(loopEntry_.get())) return;
    std::lock_guard<std::mutex> lock(fdLock_);
    if (fd_ >= 0) loop_->Notify(loopEntry_.get());
    return;
  }
  // A busy owner finds the flag before its next wait; only a waiting one needs the descriptor.
  if (!waiting_.load()) return;
  std::lock_guard<std::mutex> lock(fdLock_);
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(wakeFd_, &one, sizeof one);  // only a full counter fails: woken anyway
  }
}

bool NetConnection::InputReady() {
  if (inEnd_ > inBegin_) return true;
  if (fd_ < 0 || shut_.load() || peerClosed_.load()) return true;  // the read reports it
  if (ssl_ && handshakeDone_ && SSL_pending(ssl_) > 0) return true;
  // A wait that just ran out found the socket empty: no second look (a system call each time an
  // idle connection's keep-alive falls due). What came since ends the next wait at once.
  if (quietAfterWait_ && !PeerEndSeen()) return false;
  pollfd p{fd_, POLLIN, 0};
  return PollFds(&p, 1, 0) > 0;
}

WaitResult NetConnection::WaitInput(Deadline deadline, bool more) {
  const bool quiet = std::exchange(quietAfterWait_, false);
  // Input already taken in (here or by TLS) is never seen by the poll below; a readable socket is.
  if ((inEnd_ > inBegin_ && !more) || fd_ < 0 || peerClosed_.load()) return WaitResult::Input;
  if (ssl_ && handshakeDone_ && SSL_pending(ssl_) > 0) return WaitResult::Input;
  if (loop_) {
    if (woken_.exchange(false)) return WaitResult::Woken;
    if (shut_.load()) return WaitResult::Input;
    // Resumed by its deadline, the socket was empty up to it; otherwise input may be there now
    // (what brought this step, or what came during it), and a look costs less than a park. A
    // plain socket found empty by the last read needs none: what came since is an event.
    // The peer's end is the exception: its one event may have come with input that a read has
    // taken since, so the read did not meet the end; the look finds it.
    if (PeerEndSeen() || (!quiet && !(drained_ && !ssl_))) {
      if (more && !ssl_) {
        // The look is the read itself: one system call, and a half-sent request never holds the
        // thread in a read that waits.
        EnsureSpace(kReadChunk);
        const size_t room = in_.size() - inEnd_;
        const ssize_t r = ::recv(fd_, in_.data() + inEnd_, room, 0);
        drained_ = r > 0 && static_cast<size_t>(r) < room;
        if (r > 0) {
          TakeIn(static_cast<size_t>(r));
          return WaitResult::Input;
        }
        if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          peerClosed_.store(true);
          return WaitResult::Input;
        }
        drained_ = errno != EINTR;
      } else {
        pollfd p{fd_, POLLIN, 0};
        if (PollFds(&p, 1, 0) != 0) return WaitResult::Input;
      }
    }
    if (deadline <= NetClock::now()) return WaitResult::Timeout;
    // The loop watches the socket, the deadline and the wakes from here on.
    parkRequested_ = true;
    parkDeadline_ = deadline;
    return WaitResult::Parked;
  }
  for (;;) {
    // Either this sees the waker's flag or the waker sees this one and signals the eventfd (both
    // seq_cst); a count written before the poll below stays and ends it at once.
    waiting_.store(true);
    if (woken_.exchange(false)) {
      waiting_.store(false);
      return WaitResult::Woken;
    }
    if (shut_.load()) {
      waiting_.store(false);
      return WaitResult::Input;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - NetClock::now()).count();
    if (left <= 0) {
      waiting_.store(false);
      return WaitResult::Timeout;
    }
    // wakeFd_ changes only in the owner's own ClaimOwner and Close: no lock to read it here.
    pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int r = PollFds(p, wakeFd_ >= 0 ? 2 : 1, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
    waiting_.store(false);
    quietAfterWait_ = r == 0;  // the time ran out on an empty socket (the next turn returns)
    if (r < 0 && errno != EINTR) return WaitResult::Input;  // let the read report the fault
    if (r <= 0) continue;
    if (p[1].revents) {
      // Taken before the flag is looked at again: a wake after this read writes a new count.
      uint64_t count;
      [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
    }
    if (p[0].revents) return WaitResult::Input;
    // Woken: the flag says so at the top of the loop (a count left by a wake that a busy owner
    // had already seen finds it clear, and the wait goes on).
  }
}

MoreInput NetConnection::AwaitMore(Deadline deadline) {
  const size_t had = inEnd_ - inBegin_;
  switch (WaitInput(deadline, true)) {
    case WaitResult::Parked:
      return MoreInput::Parked;
    case WaitResult::Woken:
      return MoreInput::Woken;
    case WaitResult::Timeout:
      return MoreInput::Timeout;
    case WaitResult::Input:
      break;
  }
  if (inEnd_ - inBegin_ > had) return MoreInput::Came;
  switch (Fill(deadline)) {
    case IoResult::Ok:
      return MoreInput::Came;
    case IoResult::Timeout:
      return MoreInput::Timeout;
    case IoResult::Closed:
      break;
  }
  return MoreInput::Closed;
}

bool NetConnection::TakeParkRequest(Deadline* deadline) {
  if (!parkRequested_) return false;
  parkRequested_ = false;
  *deadline = parkDeadline_;
  return true;
}

bool NetConnection::TurnTls(Deadline deadline) {
  if (handshakeDone_ || !tls_) return true;
  if (tlsBroken_ || !ssl_) throw NetError(NetError::Kind::Failed, "TLS is not available");
  for (;;) {
    if (shut_.load()) throw NetError(NetError::Kind::Closed, "TLS handshake: connection closed");
    ERR_clear_error();
    int r = SSL_accept(ssl_);
    if (r == 1) {
      handshakeDone_ = true;
      return true;
    }
    int err = SSL_get_error(ssl_, r);
    if (err == SSL_ERROR_WANT_READ) return false;
    if (err == SSL_ERROR_WANT_WRITE) {
      // The server's own flight that the socket cannot take yet: rare, and not the peer's to delay.
      if (!WaitFd(Want::Write, deadline)) TlsTimedOut();
      continue;
    }
    tlsBroken_ = true;
    std::string reason = TlsContext::TakeErrorText();
    throw NetError(err == SSL_ERROR_SSL ? NetError::Kind::Failed : NetError::Kind::Closed,
                   "TLS handshake failed" + (reason.empty() ? std::string() : ": " + reason));
  }
}

void NetConnection::TlsTimedOut() {
  tlsBroken_ = true;
  throw NetError(NetError::Kind::Timeout, "TLS handshake: timed out");
}

void NetConnection::StartTls(Deadline deadline) {
  while (!TurnTls(deadline))
    if (!WaitFd(Want::Read, deadline)) TlsTimedOut();
}

bool NetConnection::StepTls(int timeoutMs) {
  if (handshakeDone_ || !tls_) return true;
  if (!tlsStarted_) {
    tlsDeadline_ = DeadlineAfter(timeoutMs);
    tlsStarted_ = true;
  }
  if (!loop_) {
    StartTls(tlsDeadline_);
    return true;
  }
  while (!TurnTls(tlsDeadline_)) {
    switch (WaitInput(tlsDeadline_)) {
      case WaitResult::Parked:
        return false;  // the loop brings the next step
      case WaitResult::Timeout:
        TlsTimedOut();
      case WaitResult::Input:
      case WaitResult::Woken:
        break;
    }
  }
  return true;
}

IoResult NetConnection::ReadRaw(char* dest, size_t n, size_t* got, Deadline deadline) {
  *got = 0;
  quietAfterWait_ = false;
  if (fd_ < 0 || shut_.load() || peerClosed_.load()) return IoResult::Closed;
  if (tls_) {
    try {
      StartTls(deadline);
    } catch (const NetError& e) {
      return e.kind() == NetError::Kind::Timeout ? IoResult::Timeout : IoResult::Closed;
    }
  }
  for (;;) {
    if (shut_.load()) return IoResult::Closed;
    if (ssl_) {
      ERR_clear_error();
      int r = SSL_read(ssl_, dest, static_cast<int>(std::min<size_t>(n, INT_MAX)));
      if (r > 0) {
        *got = static_cast<size_t>(r);
        return IoResult::Ok;
      }
      int err = SSL_get_error(ssl_, r);
      if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
        if (!WaitFd(err == SSL_ERROR_WANT_READ ? Want::Read : Want::Write, deadline)) return IoResult::Timeout;
        continue;
      }
      if (err != SSL_ERROR_ZERO_RETURN) tlsBroken_ = true;
      ERR_clear_error();
      peerClosed_.store(true);
      return IoResult::Closed;
    }
    ssize_t r = ::recv(fd_, dest, n, 0);
    drained_ = r > 0 && static_cast<size_t>(r) < n;
    if (r > 0) {
      *got = static_cast<size_t>(r);
      return IoResult::Ok;
    }
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (!WaitFd(Want::Read, deadline)) return IoResult::Timeout;
      continue;
    }
    peerClosed_.store(true);
    return IoResult::Closed;
  }
}

void NetConnection::EnsureSpace(size_t n) {
  if (in_.size() - inEnd_ >= n) return;
  if (in_.empty() && n <= kReadChunk && !tSpareGone && !tSpareInput.buffer.empty()) {
    in_.swap(tSpareInput.buffer);
    return;
  }
  if (inBegin_ > 0) {
    std::memmove(in_.data(), in_.data() + inBegin_, inEnd_ - inBegin_);
    inEnd_ -= inBegin_;
    inBegin_ = 0;
    if (in_.size() - inEnd_ >= n) return;
  }
  in_.resize(std::max(inEnd_ + n, in_.size() * 2));
}

IoResult NetConnection::Fill(Deadline deadline, size_t maxBuffered) {
  if (inEnd_ - inBegin_ >= maxBuffered) return IoResult::Ok;
  EnsureSpace(kReadChunk);
  size_t got = 0;
  IoResult r = ReadRaw(in_.data() + inEnd_, in_.size() - inEnd_, &got, deadline);
  if (r == IoResult::Ok) TakeIn(got);
  return r;
}

void NetConnection::TakeIn(size_t n) {
  inEnd_ += n;
  if (Intercept) Intercept->OnReceive(n);
}

void NetConnection::Consume(size_t n) {
  inBegin_ += std::min(n, inEnd_ - inBegin_);
  if (inBegin_ == inEnd_) {
    inBegin_ = inEnd_ = 0;
    // A large request leaves no large buffer behind on an idle connection.
    if (in_.size() > 64 * 1024) std::vector<char>().swap(in_);
  }
}

void NetConnection::ClearInput() { Consume(inEnd_ - inBegin_); }

std::optional<std::string> NetConnection::PeekLine(Deadline deadline, size_t maxLen) {
  size_t scanned = 0;
  for (;;) {
    std::string_view have = Buffered();
    size_t lf = have.find('\n', scanned);
    if (lf != std::string_view::npos && lf < maxLen) return std::string(have.substr(0, lf));
    if (have.size() >= maxLen) return std::nullopt;
    scanned = have.size();
    if (Fill(deadline) != IoResult::Ok) return std::nullopt;
  }
}

std::string NetConnection::ReadLine(Deadline deadline, size_t maxLen) {
  size_t scanned = 0;
  for (;;) {
    std::string_view have = Buffered();
    size_t lf = have.find('\n', scanned);
    if (lf != std::string_view::npos && lf <= maxLen) {
      size_t end = (lf > 0 && have[lf - 1] == '\r') ? lf - 1 : lf;
      std::string line(have.substr(0, end));
      Consume(lf + 1);
      return line;
    }
    if (have.size() > maxLen) throw NetError(NetError::Kind::Failed, "Line too long");
    scanned = have.size();
    IoResult r = Fill(deadline);
    if (r != IoResult::Ok) Throw(r, "Reading a line");
  }
}

size_t NetConnection::ReadSome(void* dest, size_t n, Deadline deadline) {
  if (n == 0) return 0;
  if (inEnd_ == inBegin_) {
    IoResult r = Fill(deadline);
    if (r != IoResult::Ok) Throw(r, "Reading");
  }
  size_t take = std::min(n, inEnd_ - inBegin_);
  std::memcpy(dest, in_.data() + inBegin_, take);
  Consume(take);
  return take;
}

void NetConnection::ReadExact(void* dest, size_t n, Deadline deadline) {
  auto* p = static_cast<char*>(dest);
  while (n > 0) {
    size_t got = ReadSome(p, n, deadline);
    p += got;
    n -= got;
  }
}

void NetConnection::ReadAppend(std::string& dest, size_t n, Deadline deadline) {
  while (n > 0) {
    if (inEnd_ == inBegin_) {
      IoResult r = Fill(deadline);
      if (r != IoResult::Ok) Throw(r, "Reading");
    }
    size_t take = std::min(n, inEnd_ - inBegin_);
    dest.append(in_.data() + inBegin_, take);
    Consume(take);
    n -= take;
  }
}

void NetConnection::Write(std::string_view data, int stallMs) {
  const char* p = data.data();
  size_t left = data.size();
  // A TLS connection has its session or is marked broken (and tls_ lies on a colder line).
  if (ssl_ || tlsBroken_) StartTls(DeadlineAfter(stallMs));
  while (left > 0) {
    if (fd_ < 0 || shut_.load()) throw NetError(NetError::Kind::Closed, "Writing: connection closed");
    size_t sent = 0;
    bool wantRead = false;
    if (ssl_) {
      ERR_clear_error();
      int r = SSL_write(ssl_, p, static_cast<int>(std::min<size_t>(left, INT_MAX)));
      if (r > 0) {
        sent = static_cast<size_t>(r);
      } else {
        int err = SSL_get_error(ssl_, r);
        if (err == SSL_ERROR_WANT_READ) {
          wantRead = true;
        } else if (err != SSL_ERROR_WANT_WRITE) {
          tlsBroken_ = true;
          ERR_clear_error();
          throw NetError(NetError::Kind::Closed, "Writing: connection closed");
        }
      }
    } else {
      ssize_t r = SendBytes(fd_, p, left, MSG_NOSIGNAL);
      if (r > 0) {
        sent = static_cast<size_t>(r);
      } else if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        throw NetError(NetError::Kind::Closed, std::string("Writing: ") + std::strerror(errno));
      }
    }
    if (sent > 0) {
      p += sent;
      left -= sent;
      if (Intercept) Intercept->OnSend(sent);
      continue;
    }
    if (!WaitFd(wantRead ? Want::Read : Want::Write, DeadlineAfter(stallMs)))
      throw NetError(NetError::Kind::Timeout, "Writing: timed out");
  }
}

}  // namespace platform
