#include "platform/ConnectionLoop.h"

#include <openssl/crypto.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/NetError.h"
#include "platform/ThreadFrame.h"
#include "platform/ThreadName.h"

namespace platform {

namespace {

constexpr uint32_t kArmedEvents = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
constexpr int kLoopEventBatch = 256;

// The loop's sleep until `at`, in whole milliseconds rounded up (never a busy turn before it).
int MillisecondsUntil(Deadline at) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(at - NetClock::now()).count();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<int64_t>((left + 999) / 1000, INT_MAX));
}

}  // namespace

void ConnectionLoop::Start(StepRunner runner) {
  if (active_) return;
  runner_ = std::move(runner);
  epoll_.Reset(::epoll_create1(EPOLL_CLOEXEC));
  wakeFd_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!epoll_ || !wakeFd_)
    throw NetError(NetError::Kind::Failed, std::string("Cannot start the connection loop: ") + std::strerror(errno));
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.ptr = nullptr;  // the loop's own wake-up
  if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, wakeFd_.Get(), &e) != 0)
    throw NetError(NetError::Kind::Failed, std::string("Cannot start the connection loop: ") + std::strerror(errno));
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = false;
  }
  {
    std::lock_guard<std::mutex> lock(poolLock_);
    poolQuit_ = false;
  }
  try {
    thread_ = FramedThread([this] { Run(); });
  } catch (const std::exception& ex) {
    throw NetError(NetError::Kind::Failed, std::string("Cannot start the connection loop: ") + ex.what());
  }
  active_ = true;
}

void ConnectionLoop::Stop() {
  if (!active_) return;
  std::vector<std::shared_ptr<NetConnection>> live;
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = true;
    for (LoopEntry* e : entries_) live.push_back(e->Connection);
  }
  // Outside the loop's lock: a wake holds the connection's lock while it takes the loop's.
  for (auto& c : live) c->Shutdown();
  live.clear();
  SignalLoop();
  if (thread_.joinable()) thread_.join();
  {
    std::unique_lock<std::mutex> lock(poolLock_);
    poolQuit_ = true;
    poolWake_.notify_all();
    poolDone_.wait(lock, [this] { return workers_ == 0 && leaving_ == 0; });
  }
  timers_.clear();
  epoll_.Reset();
  wakeFd_.Reset();
  active_ = false;
}

void ConnectionLoop::Attach(const std::shared_ptr<NetConnection>& connection) {
  auto entry = std::make_unique<LoopEntry>();
  entry->Connection = connection;
  epoll_event e{};
  e.events = EPOLLONESHOT;  // watched from its first park on
  e.data.ptr = entry.get();
  if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, connection->fd_, &e) != 0)
    throw NetError(NetError::Kind::Failed, std::string("Cannot watch a connection: ") + std::strerror(errno));
  LoopEntry* raw = entry.get();
  connection->loopEntry_ = std::move(entry);
  connection->loop_ = this;
  bool stopping;
  {
    std::lock_guard<std::mutex> lock(lock_);
    entries_.insert(raw);
    stopping = stopping_;
  }
  if (stopping) connection->Shutdown();
}

bool ConnectionLoop::Park(NetConnection& connection, Deadline deadline) {
  LoopEntry* e = connection.loopEntry_.get();
  const uint64_t gen = e->gen.fetch_add(1) + 1;
  // Taken while this thread still owns the connection: once it is marked parked, another thread
  // may run its last step before the note below is read, and the note keeps the record alive.
  std::shared_ptr<NetConnection> hold = e->Connection;
  {
    std::lock_guard<std::mutex> lock(connection.fdLock_);
    connection.hasOwner_.store(false);
  }
  // Armed while this thread still owns the socket; an event that comes before the mark below is
  // noted as missed by the loop and found here.
  epoll_event ev{};
  ev.events = kArmedEvents;
  ev.data.ptr = e;
  const bool armed = ::epoll_ctl(epoll_.Get(), EPOLL_CTL_MOD, connection.fd_, &ev) == 0;
  if (!armed) connection.Shutdown();  // never to be woken by its socket: its next step ends it
  e->state.store(LoopEntry::Parked);
  if (!armed || connection.woken_.load() || connection.shut_.load() || e->missed.exchange(false)) {
    int expected = LoopEntry::Parked;
    // Lost to the loop: it runs the next step.
    return e->state.compare_exchange_strong(expected, LoopEntry::Running);
  }
  Post(Note{Note::Park, e, gen, deadline, std::move(hold)}, false);
  return false;
}

void ConnectionLoop::Retire(NetConnection& connection) {
  // Its memory goes at once, not at the loop's next wake for something else.
  Post(Note{Note::Retire, connection.loopEntry_.get(), 0, Deadline{}, nullptr}, true);
}

void ConnectionLoop::Notify(LoopEntry* entry) {
  // The waker hands the step to a worker itself: no turn through the loop thread. The deadline
  // it leaves behind in the loop is stale from now on (its park's count moves on, or the step runs).
  int expected = LoopEntry::Parked;
  if (!entry->state.compare_exchange_strong(expected, LoopEntry::Running)) return;
  entry->timedOut = false;
  Schedule(entry);
}

void ConnectionLoop::Post(Note note, bool wakeLoop) {
  bool signal = false;
  {
    std::lock_guard<std::mutex> lock(lock_);
    const bool park = note.kind == Note::Park;
    const Deadline deadline = note.deadline;
    notes_.push_back(std::move(note));
    // A loop that is awake looks at the notes before it sleeps again; a sleeping one is woken
    // for an end, and for a deadline before its own.
    if (sleepUntil_ != Deadline::min()) {
      if (park)
        signal = deadline < sleepUntil_;
      else
        signal = wakeLoop;
      if (signal) sleepUntil_ = Deadline::min();
    }
  }
  if (signal) SignalLoop();
}

void ConnectionLoop::SignalLoop() {
  const uint64_t one = 1;
  if (wakeFd_) [[maybe_unused]] ssize_t n = ::write(wakeFd_.Get(), &one, sizeof one);
}

void ConnectionLoop::DropTimer(LoopEntry* e) {
  if (!e->hasTimer) return;
  timers_.erase(e->timer);
  e->hasTimer = false;
}

void ConnectionLoop::Resume(LoopEntry* e, bool timedOut) {
  int expected = LoopEntry::Parked;
  if (!e->state.compare_exchange_strong(expected, LoopEntry::Running)) return;
  DropTimer(e);
  e->timedOut = timedOut;
  Schedule(e);
}

void ConnectionLoop::Run() {
  loopThreadId_ = CurrentThreadId();
  SetThreadName(CurrentThreadId(), LoopThreadName);
  std::vector<epoll_event> events(kLoopEventBatch);
  std::vector<Note> notes;
  for (;;) {
    int timeoutMs = 0;
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (stopping_ && entries_.empty()) break;
      if (notes_.empty()) {
        // Deadlines within the slack of the first are served with it, in one wake.
        sleepUntil_ = timers_.empty() ? Deadline::max()
                                      : timers_.begin()->first + std::chrono::milliseconds(kTimerSlackMs);
        timeoutMs = timers_.empty() ? -1 : MillisecondsUntil(sleepUntil_);
      }
    }
    const int n = ::epoll_wait(epoll_.Get(), events.data(), kLoopEventBatch, timeoutMs);
    {
      std::lock_guard<std::mutex> lock(lock_);
      sleepUntil_ = Deadline::min();
      notes.swap(notes_);
    }
    for (int i = 0; i < n; ++i) {
      auto* e = static_cast<LoopEntry*>(events[i].data.ptr);
      if (!e) {
        uint64_t count;
        [[maybe_unused]] ssize_t r = ::read(wakeFd_.Get(), &count, sizeof count);
        continue;
      }
      // Noted before the look at its state: a step that parks meanwhile finds one or the other.
      e->missed.store(true);
      int expected = LoopEntry::Parked;
      if (!e->state.compare_exchange_strong(expected, LoopEntry::Running)) continue;
      e->missed.store(false);
      DropTimer(e);
      e->timedOut = false;
      Schedule(e);
    }
    for (Note& note : notes) {
      LoopEntry* e = note.entry;
      switch (note.kind) {
        case Note::Park:
          if (e->gen.load() == note.gen && e->state.load() == LoopEntry::Parked) {
            DropTimer(e);
            e->timer = timers_.emplace(note.deadline, std::make_pair(e, note.gen));
            e->hasTimer = true;
          }
          break;
        case Note::Retire: {
          DropTimer(e);
          {
            std::lock_guard<std::mutex> lock(lock_);
            entries_.erase(e);
          }
          // The record belongs to the connection: nothing of it is touched after this.
          std::shared_ptr<NetConnection> last = std::move(e->Connection);
          break;
        }
      }
    }
    notes.clear();
    const Deadline now = NetClock::now();
    while (!timers_.empty() && timers_.begin()->first <= now) {
      auto [e, gen] = timers_.begin()->second;
      timers_.erase(timers_.begin());
      e->hasTimer = false;
      if (e->gen.load() == gen) Resume(e, true);
    }
  }
  SetThreadName(CurrentThreadId(), "");
}

// ---- workers ----

void ConnectionLoop::Schedule(LoopEntry* e) {
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(poolLock_);
    tasks_.push_back(e);
    if (tasks_.size() > idle_ && workers_ < std::max(MaxWorkers, kMinWorkers)) {
      ++workers_;
      start = true;
    }
  }
  if (!start) {
    poolWake_.notify_one();
    return;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void* self) -> void* {
        RunInThreadFrame([](void* loop) { static_cast<ConnectionLoop*>(loop)->WorkerMain(); }, self);
        return nullptr;
      },
      this);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // The workers there are take the task in turn.
    std::lock_guard<std::mutex> lock(poolLock_);
    --workers_;
    if (workers_ == 0 && leaving_ == 0) poolDone_.notify_all();
  }
  poolWake_.notify_one();
}

void ConnectionLoop::WorkerMain() {
  SetThreadName(CurrentThreadId(), WorkerThreadName);
  std::unique_lock<std::mutex> lock(poolLock_);
  for (;;) {
    if (tasks_.empty()) {
      if (poolQuit_) break;
      ++idle_;
      const bool got = poolWake_.wait_for(lock, std::chrono::milliseconds(kWorkerIdleMs),
                                          [this] { return !tasks_.empty() || poolQuit_; });
      --idle_;
      if (!got && workers_ > kMinWorkers) break;
      continue;
    }
    LoopEntry* e = tasks_.front();
    tasks_.pop_front();
    lock.unlock();
    {
      std::shared_ptr<NetConnection> connection = e->Connection;
      // Resumed by its deadline: the socket was found empty up to it. A wake stays noted for
      // the step's wait, which answers it (Woken) as a blocking wait would.
      connection->quietAfterWait_ = e->timedOut;
      try {
        runner_(connection);
      } catch (...) {
        // The runner ends the connection; nothing more to do here.
      }
      if (OnStepDone) OnStepDone();
    }
    lock.lock();
  }
  // Counted out here, still under the lock, so no other idle worker ends on the same count; the
  // thread's TLS state goes first, as Stop may return once the count is 0.
  --workers_;
  ++leaving_;
  lock.unlock();
  OPENSSL_thread_stop();
  std::lock_guard<std::mutex> last(poolLock_);
  --leaving_;
  if (workers_ == 0 && leaving_ == 0) poolDone_.notify_all();
}

size_t ConnectionLoop::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(lock_);
  return entries_.size();
}

size_t ConnectionLoop::WorkerCount() const {
  std::lock_guard<std::mutex> lock(poolLock_);
  return workers_;
}

}  // namespace platform
