#include "platform/TcpListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits.h>
#include <mutex>
#include <set>
#include <utility>

#include "platform/NetError.h"
#include "platform/ThreadName.h"

namespace platform {

// One connection thread. Its own lock guards what it serves and what it is given, so that the
// threads of a busy listener do not queue on one lock for every connection.
struct Worker {
  std::mutex lock;
  std::condition_variable wake;
  NetConnection* current = nullptr;  // the connection being served (for Stop's shutdown)
  int fd = -1;                       // a socket handed over while parked
  bool quit = false;
};

struct TcpListener::Shared {
  // The listening sockets, in binding order; they close when the last thread is gone, so that no
  // thread ever accepts on a descriptor number that was reused.
  std::vector<UniqueFd> listenFds;
  // The threads: registered while they live (for Stop), counted, and waited for.
  std::mutex threadsLock;
  std::condition_variable idle;
  std::set<Worker*> workers;
  size_t threads = 0;
  // The parked threads, most recently parked last (it is the one most likely still in the caches).
  std::mutex parkedLock;
  std::vector<Worker*> parked;
  std::atomic<size_t> serving{0};  // connections handed to a thread and not ended yet
  std::atomic<bool> stopping{false};
  Handler handler;
  std::shared_ptr<TlsContext> tls;
  int idleThreadMs = 30000;
};

namespace {

struct ConnStart {
  std::shared_ptr<TcpListener::Shared> shared;
  int fd;
  int listenFd;
};

// A connection that waits on the listening socket now, or -1. A thread that has just ended its
// connection takes the next one itself: no hand-over, no sleep and wake-up.
int AcceptWaiting(int listenFd) {
  int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  return fd < 0 ? -1 : fd;
}

void ServeOne(TcpListener::Shared& shared, Worker& self, int fd) {
  // Here rather than in the accept thread, which has only to take connections in.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  NetConnection conn(fd, shared.tls);
  bool run;
  {
    std::lock_guard<std::mutex> lock(self.lock);
    run = !shared.stopping.load();
    if (run) self.current = &conn;
  }
  if (run) {
    try {
      shared.handler(conn);
    } catch (...) {
      // The handler's layer reports what it must; here the connection just ends.
    }
  }
  conn.Data.reset();
  conn.Close();  // a Shutdown from Stop meanwhile finds the socket closed and does nothing
  std::lock_guard<std::mutex> lock(self.lock);
  self.current = nullptr;
}

// A socket handed over goes before a stop: the thread serves it (a stopping listener closes it at
// once), so that it is neither lost nor left open.
int TakeGiven(Worker& self) { return self.fd >= 0 ? std::exchange(self.fd, -1) : -1; }

// Parks the thread after its connection ended, until a socket comes (its descriptor), the
// listener stops or the thread has been idle too long (-1 for both).
int Park(TcpListener::Shared& shared, Worker& self) {
  // The name of the connection it served would mislead whoever lists the threads.
  SetThreadName(CurrentThreadId(), TcpListener::kParkedThreadName);
  {
    std::lock_guard<std::mutex> lock(shared.parkedLock);
    shared.parked.push_back(&self);
  }
  // The connection counts as ended once the thread can be given the next one.
  --shared.serving;
  std::unique_lock<std::mutex> lock(self.lock);
  if (self.wake.wait_for(lock, std::chrono::milliseconds(shared.idleThreadMs),
                         [&self] { return self.fd >= 0 || self.quit; })) {
    return TakeGiven(self);
  }
  lock.unlock();
  {
    // Idle too long: leave the stack, unless an accept thread took this thread meanwhile.
    std::lock_guard<std::mutex> parkedLock(shared.parkedLock);
    auto& p = shared.parked;
    auto it = std::find(p.begin(), p.end(), &self);
    if (it != p.end()) {
      p.erase(it);
      return -1;
    }
  }
  lock.lock();
  self.wake.wait(lock, [&self] { return self.fd >= 0 || self.quit; });
  return TakeGiven(self);
}

void* ConnectionMain(void* arg) {
  std::unique_ptr<ConnStart> start(static_cast<ConnStart*>(arg));
  std::shared_ptr<TcpListener::Shared> shared = std::move(start->shared);
  int fd = start->fd;
  const int listenFd = start->listenFd;
  start.reset();
  Worker self;
  {
    std::lock_guard<std::mutex> lock(shared->threadsLock);
    shared->workers.insert(&self);
  }
  while (fd >= 0) {
    ServeOne(*shared, self, fd);
    fd = -1;
    if (!shared->stopping.load() && (fd = AcceptWaiting(listenFd)) >= 0) continue;
    if (shared->stopping.load()) {
      --shared->serving;
      break;
    }
    fd = Park(*shared, self);
  }
  // The thread's TLS error queue and other per-thread state go now, not at its exit: Stop returns
  // once the count is 0, and a process that ends then must not find them still held.
  OPENSSL_thread_stop();
  std::lock_guard<std::mutex> lock(shared->threadsLock);
  shared->workers.erase(&self);
  if (--shared->threads == 0) shared->idle.notify_all();
  return nullptr;
}

std::string BindingText(const std::string& address, uint16_t port) {
  if (address.empty()) return "*:" + std::to_string(port);
  if (address.find(':') != std::string::npos && address.front() != '[') return "[" + address + "]:" + std::to_string(port);
  return address + ":" + std::to_string(port);
}

// A listening socket for one binding, or none with the reason in *error.
UniqueFd OpenListenSocket(const std::string& address, uint16_t port, std::string* error, uint16_t* boundPort) {
  sockaddr_storage ss{};
  socklen_t len = 0;
  int family;
  bool v6only = true;
  std::string addr = address;
  if (addr.size() >= 2 && addr.front() == '[' && addr.back() == ']') addr = addr.substr(1, addr.size() - 2);
  if (addr.empty()) {
    family = AF_INET6;
    v6only = false;
  } else if (inet_pton(AF_INET, addr.c_str(), &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr) == 1) {
    family = AF_INET;
  } else if (inet_pton(AF_INET6, addr.c_str(), &reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr) == 1) {
    family = AF_INET6;
  } else {
    *error = "not an IP address";
    return UniqueFd();
  }
  UniqueFd sock(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!sock && addr.empty() && (errno == EAFNOSUPPORT || errno == EPROTONOSUPPORT)) {
    family = AF_INET;  // a machine without IPv6
    sock.Reset(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  }
  if (!sock) {
    *error = std::strerror(errno);
    return UniqueFd();
  }
  const int fd = sock.Get();
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (family == AF_INET6) {
    int v6 = v6only ? 1 : 0;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6, sizeof v6);
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&ss);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    if (addr.empty()) in6->sin6_addr = in6addr_any;
    len = sizeof(sockaddr_in6);
  } else {
    auto* in = reinterpret_cast<sockaddr_in*>(&ss);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    if (addr.empty()) in->sin_addr.s_addr = htonl(INADDR_ANY);
    len = sizeof(sockaddr_in);
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    *error = std::strerror(errno);
    return UniqueFd();
  }
  len = sizeof ss;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) == 0) SocketAddressText(&ss, boundPort);
  return sock;
}

}  // namespace

void RunDisconnect(const std::function<void(NetConnection&)>& handler, NetConnection& connection) noexcept {
  if (!handler) return;
  try {
    handler(connection);
  } catch (...) {
  }
}

TcpListener::~TcpListener() { Stop(); }

size_t TcpListener::ConnectionCount() const {
  return shared_ ? shared_->serving.load() : 0;
}

size_t TcpListener::ThreadCount() const {
  if (!shared_) return 0;
  std::lock_guard<std::mutex> lock(shared_->threadsLock);
  return shared_->threads;
}

void TcpListener::Start() {
  if (active_) return;
  std::vector<ListenBinding> bindings = Bindings;
  if (bindings.empty()) bindings.push_back({"", DefaultPort});
  std::vector<UniqueFd> fds;
  std::vector<uint16_t> ports;
  for (const ListenBinding& b : bindings) {
    std::string error;
    uint16_t bound = 0;
    UniqueFd fd = OpenListenSocket(b.Address, b.Port, &error, &bound);
    if (!fd) throw NetError(NetError::Kind::Failed, "Cannot listen on " + BindingText(b.Address, b.Port) + ": " + error);
    fds.push_back(std::move(fd));
    ports.push_back(bound);
  }
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) throw NetError(NetError::Kind::Failed, std::string("Cannot start listening: ") + std::strerror(errno));
  shared_ = std::make_shared<Shared>();
  shared_->handler = OnConnection;
  shared_->tls = Tls;
  shared_->idleThreadMs = IdleThreadMs > 0 ? IdleThreadMs : 1;
  shared_->listenFds = std::move(fds);
  ports_ = std::move(ports);
  wakeFd_ = std::move(wake);
  active_ = true;
  // Each accept thread reports its id before Start returns, so that the caller can name it.
  const size_t perBinding = AcceptThreadsPerBinding > 0 ? AcceptThreadsPerBinding : 1;
  const size_t total = shared_->listenFds.size() * perBinding;
  acceptThreadIds_.assign(total, 0);
  std::mutex idLock;
  std::condition_variable idsReady;
  size_t reported = 0;
  try {
    for (size_t i = 0; i < total; ++i) {
      acceptThreads_.emplace_back([this, i, perBinding, &idLock, &idsReady, &reported] {
        {
          std::lock_guard<std::mutex> lock(idLock);
          acceptThreadIds_[i] = CurrentThreadId();
          ++reported;
          idsReady.notify_all();
        }
        AcceptLoop(i / perBinding);
      });
    }
  } catch (const std::exception& e) {
    // A thread the system would not give: the ones started still use this frame's lock, so wait
    // for them before it goes, then let every binding go again.
    {
      std::unique_lock<std::mutex> lock(idLock);
      idsReady.wait(lock, [&] { return reported == acceptThreads_.size(); });
    }
    Stop();
    throw NetError(NetError::Kind::Failed, std::string("Cannot start listening: ") + e.what());
  }
  std::unique_lock<std::mutex> lock(idLock);
  idsReady.wait(lock, [&] { return reported == total; });
}

namespace {

constexpr size_t kAcceptBatch = 1024;

// Waits until a connection may be waiting on listenFd (true) or the listener stops (false). The
// accept threads of one binding wait exclusively: an arrival wakes one of them, not all.
bool WaitForArrival(int epollFd, int listenFd, int wakeFd) {
  for (;;) {
    if (epollFd >= 0) {
      epoll_event events[2];
      int n = ::epoll_wait(epollFd, events, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      bool arrival = false;
      for (int i = 0; i < n; ++i) {
        if (events[i].data.fd == wakeFd) return false;
        arrival = true;
      }
      if (arrival) return true;
      continue;
    }
    pollfd p[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int r = ::poll(p, 2, -1);
    if (r < 0 && errno != EINTR) return false;
    if (p[1].revents) return false;
    if (p[0].revents & POLLIN) return true;
  }
}

}  // namespace

void TcpListener::AcceptLoop(size_t binding) {
  const int listenFd = shared_->listenFds[binding].Get();
  // Without epoll (or its exclusive wake-up) the plain poll below serves as well, only less thriftily.
  UniqueFd epoll(::epoll_create1(EPOLL_CLOEXEC));
  if (epoll) {
    epoll_event listenEvent{};
    listenEvent.events = EPOLLIN | EPOLLEXCLUSIVE;
    listenEvent.data.fd = listenFd;
    epoll_event wakeEvent{};
    wakeEvent.events = EPOLLIN;
    wakeEvent.data.fd = wakeFd_.Get();
    if (::epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, listenFd, &listenEvent) != 0 ||
        ::epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, wakeFd_.Get(), &wakeEvent) != 0)
      epoll.Reset();
  }
  for (;;) {
    if (!WaitForArrival(epoll.Get(), listenFd, wakeFd_.Get())) return;
    // Take every connection that waits before polling again (another accept thread of the same
    // binding may have taken it first: EAGAIN ends the round). They are taken in a batch first and
    // handed over after: starting threads is slow, and a burst that waits in the system's short
    // queue meanwhile would overflow it (its clients would only try again a second later).
    for (;;) {
      std::vector<UniqueFd> batch;
      bool pause = false;
      while (batch.size() < kAcceptBatch) {
        UniqueFd fd(::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd) {
          pause = errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
          break;
        }
        batch.push_back(std::move(fd));
      }
      for (UniqueFd& fd : batch) HandOff(fd.Release(), listenFd);
      if (pause) {
        // Out of descriptors or memory: pause instead of spinning on a connection we cannot take.
        pollfd w{wakeFd_.Get(), POLLIN, 0};
        if (::poll(&w, 1, 100) > 0) return;
      }
      if (batch.size() < kAcceptBatch) break;
    }
  }
}

// Gives an accepted socket to a parked connection thread, or to a new one; closes it when neither
// can be had.
void TcpListener::HandOff(int fd, int listenFd) {
  UniqueFd owned(fd);
  if (shared_->stopping.load()) return;
  ++shared_->serving;
  Worker* worker = nullptr;
  {
    std::lock_guard<std::mutex> lock(shared_->parkedLock);
    if (!shared_->parked.empty()) {
      worker = shared_->parked.back();
      shared_->parked.pop_back();
    }
  }
  if (worker) {
    // Under the thread's lock: once it is released the thread may serve, end and take its state along.
    std::lock_guard<std::mutex> lock(worker->lock);
    worker->fd = owned.Release();
    worker->wake.notify_one();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(shared_->threadsLock);
    ++shared_->threads;
  }
  size_t stackSize = ConnectionStackSize;
#ifdef CARDHALL_SANITIZED
  stackSize *= 4;  // the sanitizers' own frames need room
#endif
  if (stackSize < static_cast<size_t>(PTHREAD_STACK_MIN)) stackSize = PTHREAD_STACK_MIN;
  auto* start = new ConnStart{shared_, owned.Get(), listenFd};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, stackSize);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, ConnectionMain, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    --shared_->serving;
    std::lock_guard<std::mutex> lock(shared_->threadsLock);
    if (--shared_->threads == 0) shared_->idle.notify_all();
    return;  // the socket closes here
  }
  owned.Release();  // the connection thread owns it now
}

void TcpListener::Stop() {
  if (!active_) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t w = ::write(wakeFd_.Get(), &one, sizeof one);
  for (std::thread& t : acceptThreads_) t.join();
  acceptThreads_.clear();
  acceptThreadIds_.clear();
  wakeFd_.Reset();
  shared_->stopping = true;
  {
    // No accept thread is left to take a parked thread; they all go.
    std::lock_guard<std::mutex> lock(shared_->parkedLock);
    shared_->parked.clear();
  }
  {
    std::unique_lock<std::mutex> lock(shared_->threadsLock);
    for (Worker* worker : shared_->workers) {
      std::lock_guard<std::mutex> workerLock(worker->lock);
      if (worker->current) worker->current->Shutdown();
      worker->quit = true;
      worker->wake.notify_one();
    }
    shared_->idle.wait(lock, [this] { return shared_->threads == 0; });
  }
  // No thread accepts any more: the ports are free when Stop returns.
  shared_->listenFds.clear();
  shared_.reset();
  active_ = false;
}

}  // namespace platform
