#include "net/TPipeServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/LogSink.h"
#include "crashreport/ThreadNames.h"
#include "net/TWriteQueue.h"
#include "platform/Folders.h"
#include "platform/MachineRoot.h"
#include "platform/PipeFrameReader.h"
#include "platform/ThreadFrame.h"

namespace {

using platform::UniqueFd;
using Clock = std::chrono::steady_clock;

// Handles are counted for the whole process, so a late event can never name a newer client.
std::atomic<TPipeHandle> NextPipeHandle{0};

// A client's messages that wait for the owner thread: past either figure its worker stops reading
// until the owner has caught up, so a client that floods cannot fill the server's memory.
constexpr int kBacklogMessages = 64;
constexpr size_t kBacklogBytes = platform::kPipeMessageLimit;
// Nor does a worker read new requests while this much of its replies is still unsent.
constexpr size_t kReadPauseQueuedBytes = 16u << 20;

UniqueFd MakeEvent() { return UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)); }

void Signal(const UniqueFd& ev) {
  uint64_t one = 1;
  if (ev) [[maybe_unused]] ssize_t n = ::write(ev.Get(), &one, sizeof one);
}

void Drain(const UniqueFd& ev) {
  uint64_t value;
  if (ev) [[maybe_unused]] ssize_t n = ::read(ev.Get(), &value, sizeof value);
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::string SystemText(int code) { return std::strerror(code); }

int ElapsedMs(Clock::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

}  // namespace

struct TPipeServer::Client {
  TPipeHandle Handle = 0;
  UniqueFd Socket;
  TWriteQueue Queue;
  UniqueFd Wake = MakeEvent();  // Disconnect, and room again for messages
  std::atomic<bool> Drop{false};
  std::atomic<bool> Ended{false};
  std::atomic<int> Backlog{0};
  std::atomic<size_t> BacklogBytes{0};
  // Bytes queued or being written: counted up before a write is queued and down once it is
  // written or dropped, so it never reads 0 while a write is on its way.
  std::atomic<size_t> Unsent{0};
  std::thread Worker;
};

TPipeServer::TPipeServer(platform::MessageQueue& owner) : owner_(owner) {
  if (!platform::IsPipeThread()) throw platform::EPipeException("Must be in main thread to create a TPipeServer.");
  live_ = std::make_shared<TPipeServer*>(this);
}

TPipeServer::~TPipeServer() {
  // A destructor cannot raise: the owner rule is reported instead, and the threads still end.
  if (!platform::IsPipeThread())
    LogError("Must be in main thread to destroy a TPipeServer  (Pipe:" + pipeName_ + ").");
  if (active_) DoShutdown();
  ReleaseAll();
  live_.reset();
}

std::string TPipeServer::PipeName() const { return pipeName_; }

void TPipeServer::SetPipeName(const std::string& name) {
  if (active_) throw platform::EPipeException("Cannot change property while server is active!");
  platform::CheckPipeName(name);
  pipeName_ = name;
}

void TPipeServer::SetActive(bool value) {
  if (value == active_) return;
  if (value)
    DoStartup();
  else
    DoShutdown();
}

std::string TPipeServer::StartError() const { return startError_; }

void TPipeServer::Post(std::function<void(TPipeServer&)> event) {
  std::weak_ptr<TPipeServer*> weak = live_;
  owner_.Post([weak, event = std::move(event)] {
    if (auto server = weak.lock()) event(**server);
  });
}

void TPipeServer::PostError(TPipeHandle Pipe, TPipeContext context, int code) {
  Post([Pipe, context, code](TPipeServer& s) {
    if (!s.inShutDown_ && s.OnPipeError) s.OnPipeError(s, Pipe, context, code);
  });
}

// ---- start and stop ----

void TPipeServer::DoStartup() {
  startError_.clear();
  ReleaseAll();  // what an earlier run that ended by itself left
  auto fail = [this](const std::string& why, int code) {
    startError_ = why;
    listenFd_.Reset();
    lockFd_.Reset();
    PostError(0, pcListener, code);
  };

  killEv_ = MakeEvent();
  reapEv_ = MakeEvent();
  if (!killEv_ || !reapEv_) return fail("Cannot create the pipe's events: " + SystemText(errno), errno);

  const std::string folder = platform::MachinePath("run/cardhall/");
  const std::string path = folder + pipeName_;
  std::string folderError = platform::MakeFolders(folder, 0755);
  if (!folderError.empty()) return fail("Cannot create the pipe's folder " + folderError, EACCES);

  // The lock decides who owns the name; the system lets it go when its holder ends in any way, so
  // a socket file that a crashed server left behind never keeps the name. Only the server's own
  // user may open it, so nobody else can hold the name by locking it.
  UniqueFd lock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return fail("Cannot open the pipe's lock file " + path + ".lock: " + SystemText(errno), errno);
  if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
    int code = errno;
    if (code == EWOULDBLOCK)
      return fail("The pipe " + pipeName_ + " is taken: another server holds " + path, EADDRINUSE);
    return fail("Cannot lock the pipe's lock file " + path + ".lock: " + SystemText(code), code);
  }

  // Bound inside a folder only this process can enter, given its mode there and then moved into
  // place, so no other user can connect in between and a stale file is replaced in one step.
  sockaddr_un addr{};
  std::string tmpl = folder + ".pXXXXXX";
  if (!FillAddress(path, addr) || !FillAddress(tmpl + "/s", addr))
    return fail("The pipe's path is too long for a socket: " + path, ENAMETOOLONG);
  std::vector<char> tmp(tmpl.begin(), tmpl.end());
  tmp.push_back('\0');
  if (!::mkdtemp(tmp.data())) return fail("Cannot create a folder in " + folder + ": " + SystemText(errno), errno);
  const std::string tmpFolder = tmp.data();
  const std::string tmpSocket = tmpFolder + "/s";
  FillAddress(tmpSocket, addr);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  int code = 0;
  if (!fd)
    code = errno;
  else if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
           ::chmod(tmpSocket.c_str(), 0660) != 0 || ::listen(fd.Get(), SOMAXCONN) != 0 ||
           ::rename(tmpSocket.c_str(), path.c_str()) != 0)
    code = errno;
  ::unlink(tmpSocket.c_str());
  ::rmdir(tmpFolder.c_str());
  if (code != 0) return fail("Cannot create the pipe " + path + ": " + SystemText(code), code);
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) socketFile_ = {st.st_dev, st.st_ino};

  listenFd_ = std::move(fd);
  lockFd_ = std::move(lock);
  {
    std::lock_guard<std::mutex> lk(critical_);
    fullName_ = path;
  }
  listenerRunning_ = true;
  try {
    listener_ = platform::FramedThread([this] { ListenLoop(); });
  } catch (...) {
    listenerRunning_ = false;
    ReleaseAll();
    throw;
  }
  active_ = true;
}

void TPipeServer::DoShutdown() {
  if (!active_) return;
  inShutDown_ = true;
  try {
    ReleaseAll();
  } catch (...) {
    inShutDown_ = false;
    active_ = false;
    throw;
  }
  inShutDown_ = false;
  active_ = false;
}

void TPipeServer::ReleaseAll() {
  Signal(killEv_);
  if (listener_.joinable()) listener_.join();
  std::vector<std::shared_ptr<Client>> workers;
  {
    std::lock_guard<std::mutex> lk(critical_);
    workers.swap(workers_);
  }
  for (auto& c : workers)
    if (c->Worker.joinable()) c->Worker.join();
  std::string path;
  {
    std::lock_guard<std::mutex> lk(critical_);
    clients_.clear();
    path.swap(fullName_);
  }
  if (listenFd_) {
    listenFd_.Reset();
    // Only the file this server made: never one that replaced it meanwhile.
    struct stat st{};
    if (!path.empty() && ::lstat(path.c_str(), &st) == 0 && st.st_dev == socketFile_.first &&
        st.st_ino == socketFile_.second)
      ::unlink(path.c_str());
  }
  socketFile_ = {};
  lockFd_.Reset();
  killEv_.Reset();
  reapEv_.Reset();
}

// ---- listener ----

void TPipeServer::ListenLoop() {
  const TThreadID id = CurrentThreadId();
  AssignThreadName(id, "DX_PipeListener");
  for (;;) {
    JoinEnded();
    const bool room = workerCount_.load() < static_cast<int>(kMaxClients);
    pollfd fds[3] = {{killEv_.Get(), POLLIN, 0}, {reapEv_.Get(), POLLIN, 0}, {room ? listenFd_.Get() : -1, POLLIN, 0}};
    int r = ::poll(fds, 3, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      PostError(0, pcListener, errno);
      break;
    }
    if (fds[0].revents) break;
    if (fds[1].revents) Drain(reapEv_);
    if (fds[2].revents & (POLLERR | POLLNVAL)) {
      PostError(0, pcListener, EIO);
      break;
    }
    if (!(fds[2].revents & POLLIN)) continue;
    int fd = ::accept4(listenFd_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      int code = errno;
      if (code == EAGAIN || code == EINTR || code == ECONNABORTED) continue;
      // Out of descriptors or memory: report it and give the system a moment rather than spin.
      PostError(0, pcListener, code);
      pollfd kill{killEv_.Get(), POLLIN, 0};
      ::poll(&kill, 1, 100);
      continue;
    }
    AddWorkerThread(UniqueFd(fd));
  }
  AssignThreadName(id, "");
  listenerRunning_ = false;
  Post([](TPipeServer& s) { s.ThreadEnded(); });
}

void TPipeServer::AddWorkerThread(UniqueFd socket) {
  std::shared_ptr<Client> c;
  try {
    c = std::make_shared<Client>();
  } catch (const std::system_error& e) {
    PostError(0, pcListener, e.code().value());
    return;
  }
  if (!c->Wake) {
    PostError(0, pcListener, errno);
    return;
  }
  c->Handle = ++NextPipeHandle;
  c->Socket = std::move(socket);
  {
    std::lock_guard<std::mutex> lk(critical_);
    clients_.push_back(c);
    workers_.push_back(c);
  }
  ++workerCount_;
  try {
    c->Worker = platform::FramedThread([this, c] { WorkerLoop(c); });
  } catch (const std::system_error& e) {
    {
      std::lock_guard<std::mutex> lk(critical_);
      clients_.erase(std::remove(clients_.begin(), clients_.end(), c), clients_.end());
      workers_.erase(std::remove(workers_.begin(), workers_.end(), c), workers_.end());
    }
    --workerCount_;
    PostError(c->Handle, pcListener, e.code().value());
  }
}

void TPipeServer::JoinEnded() {
  std::vector<std::shared_ptr<Client>> done;
  {
    std::lock_guard<std::mutex> lk(critical_);
    auto split = std::stable_partition(workers_.begin(), workers_.end(), [](auto& c) { return !c->Ended.load(); });
    done.assign(std::make_move_iterator(split), std::make_move_iterator(workers_.end()));
    workers_.erase(split, workers_.end());
  }
  for (auto& c : done)
    if (c->Worker.joinable()) c->Worker.join();
}

// ---- workers ----

namespace {

// Sends what the socket takes of header + payload from offset on; the bytes sent, 0 when it
// takes nothing now, -1 with errno on failure.
ssize_t SendSome(int fd, const std::string& header, const std::string& payload, size_t offset) {
  iovec iov[2];
  int n = 0;
  if (offset < header.size()) {
    iov[n++] = {const_cast<char*>(header.data()) + offset, header.size() - offset};
    if (!payload.empty()) iov[n++] = {const_cast<char*>(payload.data()), payload.size()};
  } else {
    size_t at = offset - header.size();
    iov[n++] = {const_cast<char*>(payload.data()) + at, payload.size() - at};
  }
  msghdr msg{};
  msg.msg_iov = iov;
  msg.msg_iovlen = static_cast<size_t>(n);
  for (;;) {
    ssize_t sent = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) return sent;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

bool PeerGone(int code) { return code == EPIPE || code == ECONNRESET; }

}  // namespace

void TPipeServer::WorkerLoop(const std::shared_ptr<Client>& c) {
  const TThreadID id = CurrentThreadId();
  AssignThreadName(id, "DX_Pipe (" + std::to_string(c->Handle) + ")");
  const TPipeHandle pipe = c->Handle;
  Post([pipe](TPipeServer& s) {
    if (s.OnPipeConnect) s.OnPipeConnect(s, pipe);
  });

  const int sock = c->Socket.Get();
  platform::PipeFrameReader reader;
  std::string header, payload;
  size_t offset = 0;
  bool writing = false;
  Clock::time_point lastProgress = Clock::now();
  int error = 0;  // 0: the end is not reported
  bool done = false;

  // Hands whole messages to the owner thread while it keeps up.
  auto deliver = [&] {
    std::string message;
    while (c->Backlog.load() < kBacklogMessages && c->BacklogBytes.load() < kBacklogBytes && reader.Next(message)) {
      if (message.empty()) continue;
      const size_t size = message.size();
      ++c->Backlog;
      c->BacklogBytes += size;
      std::weak_ptr<TPipeServer*> weak = live_;
      std::shared_ptr<Client> client = c;
      auto release = [client, size] {
        --client->Backlog;
        client->BacklogBytes -= size;
        Signal(client->Wake);
      };
      bool posted = owner_.Post([weak, client, release, message = std::move(message)] {
        struct Release {
          std::function<void()> fn;
          ~Release() { fn(); }
        } guard{release};
        if (auto server = weak.lock()) {
          TPipeServer& s = **server;
          if (s.OnPipeMessage) s.OnPipeMessage(s, client->Handle, message);
        }
      });
      if (!posted) release();
    }
  };

  while (!done) {
    if (c->Drop) break;
    // Write as much as the socket takes.
    while (!done) {
      if (!writing) {
        std::optional<TPipeWrite> w = c->Queue.Dequeue();
        if (!w) break;
        payload = std::move(w->Buffer);
        header = platform::PipeFrameHeader(static_cast<uint32_t>(payload.size()));
        offset = 0;
        writing = true;
        lastProgress = Clock::now();
      }
      ssize_t n = SendSome(sock, header, payload, offset);
      if (n < 0) {
        if (!PeerGone(errno)) error = errno;
        done = true;
        break;
      }
      if (n == 0) break;
      offset += static_cast<size_t>(n);
      lastProgress = Clock::now();
      if (offset == header.size() + payload.size()) {
        const uint32_t size = static_cast<uint32_t>(payload.size());
        Post([pipe, size](TPipeServer& s) {
          if (s.OnPipeSent) s.OnPipeSent(s, pipe, size);
        });
        writing = false;
        c->Unsent -= header.size() + payload.size();
        payload = std::string();
      }
    }
    if (done) break;

    deliver();
    const bool readPaused = reader.Pending() > 0 || c->Unsent.load() >= kReadPauseQueuedBytes;
    pollfd fds[4] = {{killEv_.Get(), POLLIN, 0},
                     {c->Wake.Get(), POLLIN, 0},
                     {sock, static_cast<short>((readPaused ? 0 : POLLIN) | (writing ? POLLOUT : 0)), 0},
                     {writing ? -1 : c->Queue.DataEvent(), POLLIN, 0}};
    int timeout = writing ? std::max(0, kStallMs - ElapsedMs(lastProgress)) : -1;
    int r = ::poll(fds, 4, timeout);
    if (r < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (fds[0].revents) break;  // the server stops
    if (fds[1].revents) Drain(c->Wake);
    if (r == 0) {
      if (writing && ElapsedMs(lastProgress) >= kStallMs) {
        error = ETIMEDOUT;  // the client stopped reading
        break;
      }
      continue;
    }
    const short ev = fds[2].revents;
    if (ev & (POLLERR | POLLNVAL)) {
      int code = 0;
      socklen_t len = sizeof code;
      ::getsockopt(sock, SOL_SOCKET, SO_ERROR, &code, &len);
      if (code != 0 && !PeerGone(code)) error = code;
      break;
    }
    if (readPaused) {
      // Gone while it still waits for replies: nothing more can reach it.
      if (ev & POLLHUP) break;
      continue;
    }
    if (!(ev & (POLLIN | POLLHUP))) continue;
    // Read what is there, up to the point where the owner must catch up first.
    for (int reads = 0; reads < 16; ++reads) {
      char buf[65536];
      ssize_t n = ::recv(sock, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        if (!PeerGone(errno)) error = errno;
        done = true;
        break;
      }
      if (n == 0) {  // the client closed its end
        done = true;
        break;
      }
      if (!reader.Feed(buf, static_cast<size_t>(n))) {
        error = EMSGSIZE;
        done = true;
        break;
      }
      if (reader.Pending() > 0) break;
    }
    // Messages that came whole before the end still go to the owner.
    deliver();
  }

  if (error != 0) PostError(pipe, pcWorker, error);
  ::shutdown(sock, SHUT_RDWR);
  c->Socket.Reset();
  c->Unsent -= c->Queue.Clear() + (writing ? header.size() + payload.size() : 0);
  WorkerEnded(c);
  AssignThreadName(id, "");
}

void TPipeServer::WorkerEnded(const std::shared_ptr<Client>& c) {
  RemoveClient(c->Handle);
  c->Ended = true;
  --workerCount_;
  Signal(reapEv_);
  Post([](TPipeServer& s) { s.ThreadEnded(); });
}

bool TPipeServer::RemoveClient(TPipeHandle Pipe) {
  std::shared_ptr<Client> removed;
  {
    std::lock_guard<std::mutex> lk(critical_);
    auto it = std::find_if(clients_.begin(), clients_.end(), [Pipe](auto& c) { return c->Handle == Pipe; });
    if (it == clients_.end()) return false;
    removed = *it;
    clients_.erase(it);
  }
  removed->Unsent -= removed->Queue.Clear();
  if (!inShutDown_)
    Post([Pipe](TPipeServer& s) {
      if (!s.inShutDown_ && s.OnPipeDisconnect) s.OnPipeDisconnect(s, Pipe);
    });
  return true;
}

void TPipeServer::ThreadEnded() {
  // A listener that died by itself, and no client left: the server has stopped.
  if (!active_ || inShutDown_ || listenerRunning_ || workerCount_.load() > 0) return;
  active_ = false;
  if (OnServerStopped) OnServerStopped(*this);
}

// ---- clients and writes ----

int TPipeServer::ClientCount() const {
  std::lock_guard<std::mutex> lk(critical_);
  return static_cast<int>(clients_.size());
}

TPipeHandle TPipeServer::GetClient(int Index) const {
  std::lock_guard<std::mutex> lk(critical_);
  if (Index < 0 || static_cast<size_t>(Index) >= clients_.size()) return 0;
  return clients_[static_cast<size_t>(Index)]->Handle;
}

int TPipeServer::FindClientNumForPipe(TPipeHandle Pipe) const {
  std::lock_guard<std::mutex> lk(critical_);
  for (size_t i = clients_.size(); i-- > 0;)
    if (clients_[i]->Handle == Pipe) return static_cast<int>(i);
  return -1;
}

bool TPipeServer::WriteLocked(size_t index, const void* Buffer, size_t Count) {
  if (Count > platform::kPipeMessageLimit) return false;
  TPipeWrite write;
  if (Count > 0) write.Buffer.assign(static_cast<const char*>(Buffer), Count);
  Client& c = *clients_[index];
  c.Unsent += write.FrameSize();
  c.Queue.Enqueue(std::move(write));
  return true;
}

bool TPipeServer::Write(TPipeHandle Pipe, const void* Buffer, size_t Count) {
  std::lock_guard<std::mutex> lk(critical_);
  for (size_t i = clients_.size(); i-- > 0;)
    if (clients_[i]->Handle == Pipe) return WriteLocked(i, Buffer, Count);
  return false;
}

bool TPipeServer::Broadcast(const void* Buffer, size_t Count) {
  std::lock_guard<std::mutex> lk(critical_);
  for (size_t i = clients_.size(); i-- > 0;) {
    try {
      if (!WriteLocked(i, Buffer, Count)) return false;
    } catch (...) {
      // One client's failed copy (memory) does not keep the message from the others.
    }
  }
  return true;
}

void TPipeServer::Disconnect(TPipeHandle Pipe) {
  std::shared_ptr<Client> c;
  {
    std::lock_guard<std::mutex> lk(critical_);
    for (auto& client : clients_)
      if (client->Handle == Pipe) c = client;
  }
  if (!c) return;
  c->Drop = true;
  RemoveClient(Pipe);
  Signal(c->Wake);
}

void TPipeServer::ClearWriteQueues() {
  std::lock_guard<std::mutex> lk(critical_);
  for (auto& c : clients_) c->Unsent -= c->Queue.Clear();
}

void TPipeServer::LimitWriteQueues(int Limit) {
  std::lock_guard<std::mutex> lk(critical_);
  for (auto& c : clients_) c->Unsent -= c->Queue.Limit(Limit);
}

bool TPipeServer::WaitUntilWriteQueuesEmpty(int MaxWaitSecs) {
  for (int i = 0;; ++i) {
    bool empty = true;
    {
      std::lock_guard<std::mutex> lk(critical_);
      for (auto& c : clients_)
        if (c->Unsent.load() > 0) empty = false;
    }
    if (empty) return true;
    if (i >= MaxWaitSecs * 20) return false;
    owner_.ProcessMessages(50);
  }
}

bool TPipeServer::WaitUntilActive(int Milliseconds) {
  for (int waited = 0;; waited += 50) {
    if (PipeCreatedOK()) return true;
    if (waited >= Milliseconds) return false;
    owner_.ProcessMessages(50);
  }
}

bool TPipeServer::PipeCreatedOK() const { return active_ && listenerRunning_ && listenFd_.Valid(); }

std::string TPipeServer::GetFullPipeName() const {
  std::lock_guard<std::mutex> lk(critical_);
  return listenerRunning_ ? fullName_ : std::string();
}

int TPipeServer::ThreadCount() const { return (listenerRunning_ ? 1 : 0) + workerCount_.load(); }
