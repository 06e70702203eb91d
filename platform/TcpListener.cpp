#include "platform/TcpListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits.h>
#include <mutex>
#include <set>

#include "platform/NetError.h"
#include "platform/ThreadName.h"

namespace platform {

struct TcpListener::Shared {
  std::mutex lock;
  std::condition_variable idle;
  std::set<NetConnection*> live;
  size_t threads = 0;
  bool stopping = false;
  Handler handler;
  std::shared_ptr<TlsContext> tls;
};

namespace {

struct ConnStart {
  std::shared_ptr<TcpListener::Shared> shared;
  int fd;
};

void* ConnectionMain(void* arg) {
  std::unique_ptr<ConnStart> start(static_cast<ConnStart*>(arg));
  std::shared_ptr<TcpListener::Shared> shared = std::move(start->shared);
  {
    NetConnection conn(start->fd, shared->tls);
    bool run;
    {
      std::lock_guard<std::mutex> lock(shared->lock);
      run = !shared->stopping;
      if (run) shared->live.insert(&conn);
    }
    if (run) {
      try {
        shared->handler(conn);
      } catch (...) {
        // The handler's layer reports what it must; here the connection just ends.
      }
    }
    conn.Data.reset();
    {
      std::lock_guard<std::mutex> lock(shared->lock);
      shared->live.erase(&conn);
    }
    conn.Close();
  }
  std::lock_guard<std::mutex> lock(shared->lock);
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
  if (!shared_) return 0;
  std::lock_guard<std::mutex> lock(shared_->lock);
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
  listenFds_ = std::move(fds);
  ports_ = std::move(ports);
  wakeFd_ = std::move(wake);
  active_ = true;
  // Each accept thread reports its id before Start returns, so that the caller can name it.
  acceptThreadIds_.assign(listenFds_.size(), 0);
  std::mutex idLock;
  std::condition_variable idsReady;
  size_t reported = 0;
  try {
    for (size_t i = 0; i < listenFds_.size(); ++i) {
      acceptThreads_.emplace_back([this, i, &idLock, &idsReady, &reported] {
        {
          std::lock_guard<std::mutex> lock(idLock);
          acceptThreadIds_[i] = CurrentThreadId();
          ++reported;
          idsReady.notify_all();
        }
        AcceptLoop(i);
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
  idsReady.wait(lock, [&] { return reported == listenFds_.size(); });
}

void TcpListener::AcceptLoop(size_t index) {
  const int listenFd = listenFds_[index].Get();
  size_t stackSize = ConnectionStackSize;
#ifdef CARDHALL_SANITIZED
  stackSize *= 4;  // the sanitizers' own frames need room
#endif
  if (stackSize < static_cast<size_t>(PTHREAD_STACK_MIN)) stackSize = PTHREAD_STACK_MIN;
  for (;;) {
    pollfd p[2] = {{listenFd, POLLIN, 0}, {wakeFd_.Get(), POLLIN, 0}};
    int r = ::poll(p, 2, -1);
    if (r < 0 && errno != EINTR) return;
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    UniqueFd fd(::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors or memory: pause instead of spinning on a connection we cannot take.
        pollfd w{wakeFd_.Get(), POLLIN, 0};
        if (::poll(&w, 1, 100) > 0) return;
      }
      continue;
    }
    int one = 1;
    setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
      std::lock_guard<std::mutex> lock(shared_->lock);
      if (shared_->stopping) continue;
      ++shared_->threads;
    }
    auto* start = new ConnStart{shared_, fd.Get()};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, stackSize);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, ConnectionMain, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
      delete start;
      std::lock_guard<std::mutex> lock(shared_->lock);
      if (--shared_->threads == 0) shared_->idle.notify_all();
    } else {
      fd.Release();  // the connection thread owns it now
    }
  }
}

void TcpListener::Stop() {
  if (!active_) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t w = ::write(wakeFd_.Get(), &one, sizeof one);
  for (std::thread& t : acceptThreads_) t.join();
  acceptThreads_.clear();
  acceptThreadIds_.clear();
  listenFds_.clear();
  wakeFd_.Reset();
  {
    std::unique_lock<std::mutex> lock(shared_->lock);
    shared_->stopping = true;
    for (NetConnection* c : shared_->live) c->Shutdown();
    shared_->idle.wait(lock, [this] { return shared_->threads == 0; });
  }
  shared_.reset();
  active_ = false;
}

}  // namespace platform
