#include "platform/TcpListener.h"

#include "platform/ThreadFrame.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstring>
#include <limits.h>
#include <mutex>
#include <set>
#include <utility>

#include "platform/EndedThreads.h"
#include "platform/NetError.h"
#include "platform/ThreadName.h"

namespace platform {

// One connection thread. Its own lock guards what it serves and whether it is called, so that the
// threads of a busy listener do not queue on one lock for every connection. The records outlive
// their threads (the listener keeps them for the next threads), so that a parked thread can be
// woken after its lock is released: woken under it, it would only wait for it at once.
struct Worker {
  std::mutex lock;
  std::condition_variable wake;
  // The connection being served (for Stop's shutdown); held, as a taker may hand it on.
  std::shared_ptr<NetConnection> current;
  bool called = false;               // parked: woken to take a waiting socket
  bool quit = false;
};

// What an event of the lead poll carries in its data: the binding's number, or this.
constexpr uint64_t kStopEvent = UINT64_MAX;

struct TcpListener::Taken {
  int fd = -1;
  size_t binding = 0;
  sockaddr_storage peer{};
};

struct TcpListener::Shared {
  // The listening sockets, in binding order; they close when the last thread is gone, so that no
  // thread ever accepts on a descriptor number that was reused.
  std::vector<UniqueFd> listenFds;
  // What every connection of a binding shares: the listening address (empty for every local
  // address, where only the socket knows which) and port.
  std::vector<AcceptedSocket> local;
  // Where one idle connection thread, the leader, waits for the next arrival on every binding and
  // takes it in itself (no accept thread wakes, nothing is handed over). The listening sockets are
  // in it edge-triggered and exclusive, registered before any accept thread's, so that an arrival
  // wakes the leader, and an accept thread only when no thread leads.
  UniqueFd leadPoll;
  UniqueFd stopFd;  // readable once the listener stops
  // Readable when a connection thread left sockets waiting that no thread was called to: the
  // accept threads then watch that the threads serving take them (they may block).
  UniqueFd watchFd;
  std::atomic<bool> watchAsked{false};
  std::atomic<bool> leading{false};
  // The threads: registered while they live (for Stop), counted, waited for, and joined.
  std::mutex threadsLock;
  std::condition_variable idle;
  std::set<Worker*> workers;
  size_t threads = 0;
  EndedThreads ended;
  std::vector<std::unique_ptr<Worker>> records;  // every Worker record, kept till the listener goes
  std::vector<Worker*> spare;                    // the records no thread uses now
  // The other idle threads, most recently parked last (it is the one most likely still in the
  // caches); they are called for what arrives while no thread leads.
  std::mutex parkedLock;
  std::vector<Worker*> parked;
  // Sockets an accept thread took in, oldest first. They wait for a thread on its way (called from
  // the parked ones or started; there is one while any waits) or one whose connection ended. The
  // accept thread calls only the first thread of a burst and goes back to accepting; each thread
  // called calls two more while more sockets wait than threads are on their way, so that the pool
  // wakes and grows as a tree, in parallel, while the system's queue of arrivals is kept from
  // filling (a full queue drops an arrival, and its client tries again only a second later).
  std::mutex pendingLock;
  std::deque<Taken> pending;
  size_t coming = 0;                    // threads called or started that have not looked at pending yet
  std::atomic<size_t> pendingCount{0};  // pending.size(), read without the lock
  // Threads serving a connection now (a thread asleep in a wait for its peer is not counted
  // meanwhile), and how many the processors of the process can run at once: no more are called
  // or take arrivals while that many serve, since they would only take turns on the processors
  // (a socket then waits behind every other one instead of in order). Threads that block otherwise
  // are made up for: once the waiting sockets have seen no thread take one for kStallMs, more are
  // called.
  std::atomic<size_t> busy{0};
  size_t runCap = 1;
  // Connections the connection threads took (from the system's queues or the waiting sockets):
  // while it moves on, they keep up with the arrivals.
  std::atomic<uint64_t> selfTaken{0};
  NetClock::time_point pendingSince{};  // when pending last became non-empty (under pendingLock)
  NetClock::time_point lastTake{};      // when a thread last took a waiting socket (likewise)
  size_t stackSize = 0;
  std::atomic<size_t> serving{0};  // connections taken in (pending ones too) and not ended yet
  std::atomic<bool> stopping{false};
  Handler handler;
  Taker taker;
  std::shared_ptr<TlsContext> tls;
  int idleThreadMs = 30000;
  std::string parkedName;  // ParkedThreadName
};

namespace {

using Taken = TcpListener::Taken;

struct ConnStart {
  std::shared_ptr<TcpListener::Shared> shared;
  ThreadCreator creator;
};

// The most sockets taken in from a queue of arrivals in one go.
constexpr size_t kAcceptBatch = 1024;

// A thread called calls as many more as this while sockets wait for one.
constexpr size_t kCallsPerThread = 2;

// How long waiting sockets may see no thread take one before a thread more is called beyond the
// processors' count.
constexpr int kStallMs = 5;

// Under pendingLock: how many more threads may be called to the waiting sockets now.
size_t CallRoomLocked(const TcpListener::Shared& shared) {
  const size_t active = shared.busy.load() + shared.coming;
  if (active < shared.runCap) return shared.runCap - active;
  const auto since = std::max(shared.pendingSince, shared.lastTake);
  // Stalled sockets: threads that block are likely alike (a burst of slow peers), so up to as many
  // more as the processors at once.
  return !shared.pending.empty() && NetClock::now() - since >= std::chrono::milliseconds(kStallMs) ? shared.runCap : 0;
}

// Under pendingLock: sockets join the waiting ones.
void AddPendingLocked(TcpListener::Shared& shared, const std::vector<TcpListener::Taken>& got) {
  if (shared.pending.empty()) shared.pendingSince = NetClock::now();
  shared.pending.insert(shared.pending.end(), got.begin(), got.end());
  shared.pendingCount = shared.pending.size();
}

// Under pendingLock: the oldest waiting socket goes to the calling thread.
TcpListener::Taken TakeFrontLocked(TcpListener::Shared& shared) {
  TcpListener::Taken taken = shared.pending.front();
  shared.pending.pop_front();
  shared.pendingCount = shared.pending.size();
  shared.lastTake = NetClock::now();
  shared.selfTaken.fetch_add(1, std::memory_order_relaxed);
  return taken;
}

void* ConnectionMain(void* arg);

// Closes waiting sockets that no thread on its way will take (after a thread could not be
// started); the connections that end take the rest.
void DropUncovered(TcpListener::Shared& shared) {
  std::vector<int> drop;
  {
    std::lock_guard<std::mutex> lock(shared.pendingLock);
    while (shared.pending.size() > shared.coming) {
      drop.push_back(shared.pending.back().fd);
      shared.pending.pop_back();
    }
    shared.pendingCount = shared.pending.size();
  }
  for (int fd : drop) {
    ::close(fd);
    --shared.serving;
  }
}

// Starts n connection threads, each counted in shared.coming already; one that the system will
// not give is uncounted again.
void StartThreads(const std::shared_ptr<TcpListener::Shared>& shared, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    {
      std::lock_guard<std::mutex> lock(shared->threadsLock);
      ++shared->threads;
    }
    auto* start = new ConnStart{shared, CreatorHere()};
    start->creator.Name = shared->parkedName;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, shared->stackSize);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, ConnectionMain, start);
    pthread_attr_destroy(&attr);
    if (rc == 0) continue;
    delete start;
    {
      std::lock_guard<std::mutex> lock(shared->threadsLock);
      if (--shared->threads == 0) shared->idle.notify_all();
    }
    {
      std::lock_guard<std::mutex> lock(shared->pendingLock);
      shared->coming -= n - i;
    }
    DropUncovered(*shared);
    return;
  }
}

// Calls n threads to the waiting sockets (each counted in shared.coming already): the ones parked
// last first, new ones for the rest.
void CallThreads(const std::shared_ptr<TcpListener::Shared>& shared, size_t n) {
  Worker* called[kCallsPerThread];
  size_t woken = 0;
  {
    std::lock_guard<std::mutex> lock(shared->parkedLock);
    auto& parked = shared->parked;
    while (woken < n && woken < kCallsPerThread && !parked.empty()) {
      called[woken++] = parked.back();
      parked.pop_back();
    }
  }
  for (size_t i = 0; i < woken; ++i) {
    {
      std::lock_guard<std::mutex> lock(called[i]->lock);
      called[i]->called = true;
    }
    called[i]->wake.notify_one();
  }
  if (woken < n) StartThreads(shared, n - woken);
}

// Takes the oldest waiting socket, if any (it was counted as served when it was accepted).
bool TakePending(TcpListener::Shared& shared, Taken* taken) {
  if (shared.pendingCount.load() == 0) return false;
  std::lock_guard<std::mutex> lock(shared.pendingLock);
  if (shared.pending.empty()) return false;
  *taken = TakeFrontLocked(shared);
  return true;
}

// Takes in what waits in the system's queues of arrivals, into the waiting sockets. Every thread
// called does, so that during a burst the queues are emptied by whichever of the listener's threads
// has a processor: the accept thread, woken while new threads crowd the processors, would
// otherwise wait behind them and the queues overflow meanwhile.
bool AcceptWaiting(const TcpListener::Shared& shared, size_t binding, Taken* taken);

void TakeArrivals(TcpListener::Shared& shared) {
  std::vector<Taken> got;
  for (size_t b = 0; b < shared.listenFds.size(); ++b) {
    Taken taken;
    while (got.size() < kAcceptBatch && AcceptWaiting(shared, b, &taken)) got.push_back(taken);
  }
  if (got.empty()) return;
  shared.serving += got.size();
  std::lock_guard<std::mutex> lock(shared.pendingLock);
  AddPendingLocked(shared, got);
}

// A thread called (or just started) takes a waiting socket, and calls more threads first while
// more sockets wait than threads are on their way.
bool AnswerCall(const std::shared_ptr<TcpListener::Shared>& shared, Taken* taken) {
  if (!shared->stopping.load()) TakeArrivals(*shared);
  size_t more = 0;
  bool got = false, watch = false;
  {
    std::lock_guard<std::mutex> lock(shared->pendingLock);
    --shared->coming;
    if (!shared->pending.empty()) {
      *taken = TakeFrontLocked(*shared);
      got = true;
      ++shared->busy;  // counted before the room for more is reckoned
    }
    if (!shared->stopping.load() && shared->pending.size() > shared->coming)
      more = std::min({kCallsPerThread, shared->pending.size() - shared->coming, CallRoomLocked(*shared)});
    shared->coming += more;
    watch = shared->pending.size() > shared->coming;
  }
  if (more > 0) CallThreads(shared, more);
  if (watch && shared->watchFd && !shared->watchAsked.exchange(true)) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(shared->watchFd.Get(), &one, sizeof one);
  }
  return got;
}

// Takes a connection that waits on the binding's socket now (false when none does). A thread that
// has just ended its connection takes the next one itself: no hand-over, no sleep and wake-up.
bool AcceptWaiting(const TcpListener::Shared& shared, size_t binding, Taken* taken) {
  socklen_t len = sizeof taken->peer;
  taken->fd = ::accept4(shared.listenFds[binding].Get(), reinterpret_cast<sockaddr*>(&taken->peer), &len,
                        SOCK_NONBLOCK | SOCK_CLOEXEC);
  taken->binding = binding;
  return taken->fd >= 0;
}

void ServeOne(TcpListener::Shared& shared, Worker& self, const Taken& taken) {
  AcceptedSocket accepted = shared.local[taken.binding];
  accepted.peer = taken.peer;
  auto conn = std::make_shared<NetConnection>(taken.fd, shared.tls, accepted);
  bool run;
  {
    std::lock_guard<std::mutex> lock(self.lock);
    run = !shared.stopping.load();
    if (run) self.current = conn;
  }
  // The thread counts as serving (see busy) except while it sleeps waiting for its peer.
  NetConnection::CountThreadIn(&shared.busy);
  if (run) {
    try {
      if (shared.taker)
        shared.taker(conn);
      else
        shared.handler(*conn);
    } catch (...) {
      // The handler's layer reports what it must; here the connection just ends.
    }
  }
  if (!run || !shared.taker) {
    conn->Data.reset();
    conn->Close();  // a Shutdown from Stop meanwhile finds the socket closed and does nothing
  }
  NetConnection::CountThreadIn(nullptr);
  std::shared_ptr<NetConnection> last;  // a taken connection may end with this hold, after the lock
  std::lock_guard<std::mutex> lock(self.lock);
  last.swap(self.current);
}

enum class Led { Taken, Follow, End };

// Leads: waits for an arrival on any binding and takes it in (Taken, into *taken). Follow: another
// thread leads already. End: the listener stops, or the thread has been idle too long.
Led Lead(TcpListener::Shared& shared, Taken* taken) {
  if (shared.leading.exchange(true)) return Led::Follow;
  // Given up however the lead ends, an exception too (the frame reports it): else no thread would
  // ever lead again.
  struct GiveUp {
    std::atomic<bool>& leading;
    ~GiveUp() { leading = false; }
  } giveUp{shared.leading};
  SetThreadName(CurrentThreadId(), TcpListener::kParkedThreadName);
  const Deadline deadline = DeadlineAfter(shared.idleThreadMs);
  for (;;) {
    if (shared.stopping.load()) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - NetClock::now()).count();
    if (left <= 0) break;
    epoll_event event{};
    const int n = ::epoll_wait(shared.leadPoll.Get(), &event, 1, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || event.data.u64 == kStopEvent) break;
    // Another thread (one that ended its connection, or an accept thread for an arrival while
    // this one was not waiting yet) may have taken it already: then wait on.
    if (AcceptWaiting(shared, static_cast<size_t>(event.data.u64), taken)) {
      shared.selfTaken.fetch_add(1, std::memory_order_relaxed);
      return Led::Taken;
    }
  }
  return Led::End;
}

// Whether a parked thread was called; a call goes before a stop, so that the thread on its way is
// counted off (it serves what it takes, which a stopping listener closes at once).
bool TakeCall(Worker& self) { return std::exchange(self.called, false); }

// Parks the thread while another one leads, until it is called to the waiting sockets (true), the
// listener stops or the thread has been idle too long (false for both).
bool Park(TcpListener::Shared& shared, Worker& self) {
  // The name of the connection it served would mislead whoever lists the threads.
  SetThreadName(CurrentThreadId(), TcpListener::kParkedThreadName);
  {
    std::lock_guard<std::mutex> lock(shared.parkedLock);
    shared.parked.push_back(&self);
  }
  std::unique_lock<std::mutex> lock(self.lock);
  if (self.wake.wait_for(lock, std::chrono::milliseconds(shared.idleThreadMs),
                         [&self] { return self.called || self.quit; })) {
    return TakeCall(self);
  }
  lock.unlock();
  {
    // Idle too long: leave the stack, unless a thread called this one meanwhile.
    std::lock_guard<std::mutex> parkedLock(shared.parkedLock);
    auto& p = shared.parked;
    auto it = std::find(p.begin(), p.end(), &self);
    if (it != p.end()) {
      p.erase(it);
      return false;
    }
  }
  lock.lock();
  self.wake.wait(lock, [&self] { return self.called || self.quit; });
  return TakeCall(self);
}

// A Worker record for a new thread, registered for Stop.
Worker* AcquireWorker(TcpListener::Shared& shared) {
  std::lock_guard<std::mutex> lock(shared.threadsLock);
  Worker* w;
  if (!shared.spare.empty()) {
    w = shared.spare.back();
    shared.spare.pop_back();
  } else {
    shared.records.push_back(std::make_unique<Worker>());
    w = shared.records.back().get();
  }
  shared.workers.insert(w);
  return w;
}

void ConnectionBody(void* arg);

// Every connection thread runs in the one thread frame.
void* ConnectionMain(void* arg) {
  const ThreadCreator creator = static_cast<ConnStart*>(arg)->creator;  // the body takes the record
  RunInThreadFrame(&ConnectionBody, arg, creator);
  return nullptr;
}

void ConnectionBody(void* arg) {
  std::unique_ptr<ConnStart> start(static_cast<ConnStart*>(arg));
  std::shared_ptr<TcpListener::Shared> shared = std::move(start->shared);
  start.reset();
  // A new thread bears its creator's name (an accept thread's) until it names itself.
  SetThreadName(CurrentThreadId(), TcpListener::kParkedThreadName);
  Worker& self = *AcquireWorker(*shared);
  // The thread's end, also when an exception ends it (the frame reports it): its connection's
  // counts and its own go, as Stop waits for them.
  struct End {
    TcpListener::Shared& shared;
    Worker& self;
    bool serving = false;  // it counts in busy and serving for a connection
    ~End() {
      if (serving) {
        --shared.serving;
        --shared.busy;
      }
      // The thread's TLS error queue and other per-thread state of the crypto library go now; the
      // rest of its thread-local state at its end, which Stop waits for (it joins the thread).
      OPENSSL_thread_stop();
      std::shared_ptr<NetConnection> last;  // a connection an exception left, after the locks
      EndedThreads earlier;
      {
        std::lock_guard<std::mutex> lock(shared.threadsLock);
        shared.workers.erase(&self);
        {
          std::lock_guard<std::mutex> workerLock(self.lock);
          self.called = false;
          self.quit = false;
          last.swap(self.current);
        }
        try {
          shared.spare.push_back(&self);
        } catch (...) {
          // Out of memory: the record stays unused among the records.
        }
        try {
          earlier = shared.ended.AddSelf();
        } catch (...) {
          // Out of memory: this thread is left unjoined (its stack not given back).
        }
        if (--shared.threads == 0) shared.idle.notify_all();
      }
      earlier.JoinAll();
    }
  } end{*shared, self};
  Taken taken;
  bool have = AnswerCall(shared, &taken);
  end.serving = have;
  for (;;) {
    if (have) {
      ServeOne(*shared, self, taken);
      // The connection counts as ended once the thread can take the next one.
      --shared->serving;
      --shared->busy;
      end.serving = false;
    }
    if (shared->stopping.load()) break;
    // Sockets taken in already go first, then one that waits on the binding's socket. That one
    // only while a processor is free: with a thread serving on every processor a thread more would
    // only take turns with them, and a connection it took could wait out their time slices (the
    // others take the arrivals as they end theirs). The waiting sockets are there because the
    // threads serving were stalled or a burst came: they are taken regardless.
    const bool room = shared->busy.load() < shared->runCap;
    if (TakePending(*shared, &taken)) {
      ++shared->busy;
      have = end.serving = true;
      continue;
    }
    if (room && have && AcceptWaiting(*shared, taken.binding, &taken)) {
      shared->selfTaken.fetch_add(1, std::memory_order_relaxed);
      ++shared->serving;
      ++shared->busy;
      end.serving = true;
      continue;
    }
    const Led led = room ? Lead(*shared, &taken) : Led::Follow;
    if (led == Led::Taken) {
      ++shared->serving;
      ++shared->busy;
      have = end.serving = true;
      continue;
    }
    if (led == Led::End || !Park(*shared, self)) break;
    have = AnswerCall(shared, &taken);
    end.serving = have;
  }
}

std::string BindingText(const std::string& address, uint16_t port) {
  if (address.empty()) return "*:" + std::to_string(port);
  if (address.find(':') != std::string::npos && address.front() != '[') return "[" + address + "]:" + std::to_string(port);
  return address + ":" + std::to_string(port);
}

// A listening socket for one binding, or none with the reason in *error.
UniqueFd OpenListenSocket(const std::string& address, uint16_t port, int deferSeconds, std::string* error,
                          uint16_t* boundPort) {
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
  // Accepted sockets inherit it: one call here instead of one for every connection.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (deferSeconds > 0) setsockopt(fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &deferSeconds, sizeof deferSeconds);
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
  // The longest queue of arrivals the system allows (it cuts the figure down to its own limit): a
  // burst of connections that overflows it waits a second for the clients to try again.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(fd, INT_MAX) != 0) {
    *error = std::strerror(errno);
    return UniqueFd();
  }
  len = sizeof ss;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) == 0) SocketAddressText(&ss, boundPort);
  return sock;
}

// Grows the process's table of descriptors now to the size a burst of connections needs (up to the
// process's limit). The system grows it on demand, doubling it, and with more than one thread each
// step waits until every processor has passed a quiescent point: tens of milliseconds on a busy
// machine, in which the accept thread takes nothing in. The table never shrinks; growing it costs
// 8 bytes a descriptor.
void GrowDescriptorTable(int anyFd) {
  constexpr rlim_t kMost = 65536;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 2) return;
  const rlim_t size = std::min(limit.rlim_cur, kMost);
  // The lowest free descriptor from there on: one in use is left alone.
  const int high = ::fcntl(anyFd, F_DUPFD_CLOEXEC, static_cast<int>(size - 1));
  if (high >= 0) ::close(high);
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
    UniqueFd fd = OpenListenSocket(b.Address, b.Port, DeferAcceptSeconds, &error, &bound);
    if (!fd) throw NetError(NetError::Kind::Failed, "Cannot listen on " + BindingText(b.Address, b.Port) + ": " + error);
    fds.push_back(std::move(fd));
    ports.push_back(bound);
  }
  auto shared = std::make_shared<Shared>();
  shared->stopFd.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (shared->stopFd) GrowDescriptorTable(shared->stopFd.Get());
  // Without it the accept threads look at stalled sockets only at their next arrival.
  shared->watchFd.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  shared->leadPoll.Reset(::epoll_create1(EPOLL_CLOEXEC));
  bool ok = shared->stopFd && shared->leadPoll;
  // The lead poll's interest in the listening sockets comes before the accept threads' own (see
  // Shared): the system offers an arrival to the waiters of a socket in the order they came.
  auto add = [&](int fd, uint32_t events, uint64_t data) {
    epoll_event e{};
    e.events = events;
    e.data.u64 = data;
    ok = ok && ::epoll_ctl(shared->leadPoll.Get(), EPOLL_CTL_ADD, fd, &e) == 0;
  };
  for (size_t i = 0; i < fds.size(); ++i) add(fds[i].Get(), EPOLLIN | EPOLLET | EPOLLEXCLUSIVE, i);
  add(shared->stopFd.Get(), EPOLLIN, kStopEvent);
  if (!ok) throw NetError(NetError::Kind::Failed, std::string("Cannot start listening: ") + std::strerror(errno));
  shared->handler = OnConnection;
  shared->taker = OnTake;
  shared->tls = Tls;
  shared->idleThreadMs = IdleThreadMs > 0 ? IdleThreadMs : 1;
  shared->parkedName = ParkedThreadName;
  shared->stackSize = ConnectionStackSize;
  {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int count = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    shared->runCap = count > 0 ? static_cast<size_t>(count) : std::max(1u, std::thread::hardware_concurrency());
  }
#ifdef CARDHALL_SANITIZED
  shared->stackSize *= 4;  // the sanitizers' own frames need room
#endif
  if (shared->stackSize < static_cast<size_t>(PTHREAD_STACK_MIN)) shared->stackSize = PTHREAD_STACK_MIN;
  for (size_t i = 0; i < fds.size(); ++i) {
    AcceptedSocket local;
    local.localPort = ports[i];
    // The address as the system reads it back (one form for every way of writing it).
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (!bindings[i].Address.empty() && getsockname(fds[i].Get(), reinterpret_cast<sockaddr*>(&ss), &len) == 0)
      local.localIP = SocketAddressText(&ss, nullptr);
    shared->local.push_back(local);
  }
  shared->listenFds = std::move(fds);
  shared_ = std::move(shared);
  ports_ = std::move(ports);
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
      // Run again after an exception that the frame reported (arrivals wait on it); it reports its
      // id only the first time, while this frame's lock is still there.
      acceptThreads_.push_back(FramedThread(
          [this, i, perBinding, &idLock, &idsReady, &reported, first = true]() mutable {
            UniqueFd epoll = AcceptPoll(i / perBinding);
            if (first) {
              std::lock_guard<std::mutex> lock(idLock);
              acceptThreadIds_[i] = CurrentThreadId();
              ++reported;
              idsReady.notify_all();
              first = false;
            }
            // Run again after an exception: a stop meanwhile ends it (its wait may throw each time).
            if (shared_->stopping.load()) return;
            AcceptLoop(i / perBinding, std::move(epoll));
          },
          ThreadCreator(), AfterException::RunAgain));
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

// Waits until a connection may be waiting on listenFd (true) or the listener stops (false). The
// accept threads of one binding wait exclusively: an arrival wakes one of them, not all.
// With timeoutMs at 0 or more, it returns true after that long as well, and when the watch is
// asked for (watchFd, which it empties).
bool WaitForArrival(int epollFd, int listenFd, int stopFd, int watchFd, int timeoutMs) {
  for (;;) {
    if (epollFd >= 0) {
      epoll_event events[3];
      int n = ::epoll_wait(epollFd, events, 3, timeoutMs);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      for (int i = 0; i < n; ++i) {
        if (events[i].data.fd == stopFd) return false;
        if (events[i].data.fd == watchFd) {
          uint64_t count;
          [[maybe_unused]] ssize_t r = ::read(watchFd, &count, sizeof count);
        }
      }
      if (n > 0 || timeoutMs >= 0) return true;
      continue;
    }
    pollfd p[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    int r = ::poll(p, 2, timeoutMs);
    if (r < 0 && errno != EINTR) return false;
    if (p[1].revents) return false;
    if (p[0].revents & POLLIN || (r == 0 && timeoutMs >= 0)) return true;
  }
}

// Whether the system's queue of arrivals has room for a while yet: under a quarter full.
bool QueueRoomy(int listenFd) {
  tcp_info info{};
  socklen_t len = sizeof info;
  // On a listening socket the system reports its queue's length and bound in these two fields.
  if (::getsockopt(listenFd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0 || info.tcpi_sacked == 0) return true;
  return info.tcpi_unacked < info.tcpi_sacked / 4;
}

// An arrival while a thread serves on every processor: those threads take the next arrivals
// themselves as they end their connections, so the accept thread takes nothing in (its hand-over
// would cost two thread switches a connection, and a thread more taking turns on a processor). It
// looks again after kStallMs, and leaves the arrivals to the threads while they took some meanwhile
// and the system's queue has room; else (they block, a processor came free, or a burst fills the
// queue) it takes them in. True when it left them (or the listener stops).
bool LeaveToServingThreads(TcpListener::Shared& shared, int listenFd, int stopFd) {
  // A leader woken for an arrival counts as serving: it is on its way to take it, and the rest after.
  const auto occupied = [&shared] { return shared.busy.load() + (shared.leading.load() ? 1 : 0); };
  while (!shared.stopping.load() && occupied() >= shared.runCap && QueueRoomy(listenFd)) {
    const uint64_t before = shared.selfTaken.load(std::memory_order_relaxed);
    pollfd stop{stopFd, POLLIN, 0};
    if (::poll(&stop, 1, kStallMs) > 0) return true;
    if (shared.selfTaken.load(std::memory_order_relaxed) == before) return false;  // stalled
    // Arrivals still waiting wake the accept thread's poll at once; none: it waits for the next.
    pollfd arrival{listenFd, POLLIN, 0};
    if (::poll(&arrival, 1, 0) <= 0) return true;
  }
  return false;
}

// Calls threads more to the waiting sockets when the threads serving have not taken one for a
// while (they block); true while sockets still wait.
bool RelieveStall(const std::shared_ptr<TcpListener::Shared>& shared) {
  size_t call = 0;
  bool waiting;
  {
    std::lock_guard<std::mutex> lock(shared->pendingLock);
    waiting = !shared->pending.empty();
    if (!shared->stopping.load() && shared->pending.size() > shared->coming) {
      call = std::min(shared->pending.size() - shared->coming, CallRoomLocked(*shared));
      shared->coming += call;
      if (call) shared->lastTake = NetClock::now();  // more only after another stall
    }
  }
  // In calls of at most kCallsPerThread, as CallThreads takes them.
  for (size_t left = call; left > 0;) {
    const size_t n = std::min(left, kCallsPerThread);
    CallThreads(shared, n);
    left -= n;
  }
  return waiting;
}

}  // namespace

// An accept thread is woken only by what arrives while no connection thread leads (all of them
// serve, or the others are parked): it takes the waiting connections in and hands them over.
UniqueFd TcpListener::AcceptPoll(size_t binding) {
  const int listenFd = shared_->listenFds[binding].Get();
  const int stopFd = shared_->stopFd.Get();
  // Without epoll (or its exclusive wake-up) the plain poll serves as well, only less thriftily.
  UniqueFd epoll(::epoll_create1(EPOLL_CLOEXEC));
  if (epoll) {
    auto add = [&](int fd, uint32_t events) {
      epoll_event e{};
      e.events = events;
      e.data.fd = fd;
      return ::epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, fd, &e) == 0;
    };
    if (!add(listenFd, EPOLLIN | EPOLLEXCLUSIVE) || !add(stopFd, EPOLLIN) ||
        (shared_->watchFd && !add(shared_->watchFd.Get(), EPOLLIN | EPOLLEXCLUSIVE)))
      epoll.Reset();
  }
  return epoll;
}

void TcpListener::AcceptLoop(size_t binding, UniqueFd epoll) {
  const int listenFd = shared_->listenFds[binding].Get();
  const int stopFd = shared_->stopFd.Get();
  bool waiting = false;
  // Kept between rounds: no allocation for each arrival (a burst's large one is let go).
  std::vector<Taken> batch;
  constexpr size_t kKeptBatch = 64;
  for (;;) {
    // While sockets wait for a thread, they are looked at again soon (the threads may block).
    if (!WaitForArrival(epoll.Get(), listenFd, stopFd, shared_->watchFd.Get(), waiting ? kStallMs : -1)) return;
    shared_->watchAsked = false;
    if (LeaveToServingThreads(*shared_, listenFd, stopFd)) {
      if (shared_->stopping.load()) return;
      continue;
    }
    // Take every connection that waits before polling again (another thread may have taken it
    // first: EAGAIN ends the round). They are taken in a batch first and handed over after, and
    // the accept thread starts no more than one thread for them (see Dispatch): a burst that
    // waited in the system's short queue meanwhile would overflow it.
    for (;;) {
      batch.clear();
      bool pause = false;
      while (batch.size() < kAcceptBatch) {
        Taken taken;
        if (!AcceptWaiting(*shared_, binding, &taken)) {
          pause = errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
          break;
        }
        batch.push_back(taken);
      }
      if (!batch.empty()) Dispatch(batch);
      if (pause) {
        // Out of descriptors or memory: pause instead of spinning on a connection we cannot take.
        pollfd w{stopFd, POLLIN, 0};
        if (::poll(&w, 1, 100) > 0) return;
      }
      if (batch.size() < kAcceptBatch) break;
    }
    if (batch.capacity() > kKeptBatch) std::vector<Taken>().swap(batch);
    waiting = RelieveStall(shared_);
  }
}

// Queues accepted sockets for the connection threads and calls one thread to them unless one is on
// its way already (see Shared::pending): the accept thread is back at the listening socket at once.
void TcpListener::Dispatch(std::vector<Taken>& batch) {
  if (shared_->stopping.load()) {
    for (const Taken& taken : batch) ::close(taken.fd);
    return;
  }
  shared_->serving += batch.size();
  bool call = false;
  {
    std::lock_guard<std::mutex> lock(shared_->pendingLock);
    AddPendingLocked(*shared_, batch);
    if (shared_->coming == 0 && CallRoomLocked(*shared_) > 0) {
      shared_->coming = 1;
      call = true;
    }
  }
  if (call) CallThreads(shared_, 1);
}

void TcpListener::Stop() {
  if (!active_) return;
  // The accept threads and the leader see the stop at once; the parked threads below.
  shared_->stopping = true;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t w = ::write(shared_->stopFd.Get(), &one, sizeof one);
  for (std::thread& t : acceptThreads_) t.join();
  acceptThreads_.clear();
  acceptThreadIds_.clear();
  {
    // No accept thread is left to take a parked thread; they all go.
    std::lock_guard<std::mutex> lock(shared_->parkedLock);
    shared_->parked.clear();
  }
  EndedThreads ended;
  {
    std::unique_lock<std::mutex> lock(shared_->threadsLock);
    for (Worker* worker : shared_->workers) {
      std::lock_guard<std::mutex> workerLock(worker->lock);
      if (worker->current) worker->current->Shutdown();
      worker->quit = true;
      worker->wake.notify_one();
    }
    shared_->idle.wait(lock, [this] { return shared_->threads == 0; });
    ended = shared_->ended.TakeAll();
  }
  ended.JoinAll();
  {
    // Sockets no thread took before the stop: no thread is left to take them.
    std::lock_guard<std::mutex> lock(shared_->pendingLock);
    for (const Taken& taken : shared_->pending) ::close(taken.fd);
    shared_->pending.clear();
  }
  // No thread accepts any more: the ports are free when Stop returns. The polls close now too: the
  // last thread may still hold the shared state for a moment after it was counted off.
  shared_->listenFds.clear();
  shared_->leadPoll.Reset();
  shared_->stopFd.Reset();
  shared_->watchFd.Reset();
  shared_.reset();
  active_ = false;
}

}  // namespace platform
