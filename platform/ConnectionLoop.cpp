#include "platform/ConnectionLoop.h"

#include <openssl/crypto.h>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <iterator>

#include "platform/NetError.h"
#include "platform/ThreadFrame.h"
#include "platform/ThreadName.h"

namespace platform {

namespace {

// Edge-triggered, watched from the connection's attach to its close: a park costs no system call.
// Input that comes while the connection is in a step is noted as missed, and its park finds it.
constexpr uint32_t kWatchedEvents = EPOLLIN | EPOLLRDHUP | EPOLLET;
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
  {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int count = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    std::lock_guard<std::mutex> lock(poolLock_);
    // One more than the processors: a worker between its steps (taking the next, parking the
    // last) would otherwise leave its processor idle meanwhile.
    runCap_ = 1 + (count > 0 ? static_cast<size_t>(count) : std::max(1u, std::thread::hardware_concurrency()));
  }
  loopThreadId_.store(0);
  watchThreadId_.store(0);
  inline_.store(0);
  {
    std::lock_guard<std::mutex> lock(watchLock_);
    watchQuit_ = false;
    watchKick_ = false;
  }
  try {
    std::lock_guard<std::mutex> lock(threadsLock_);
    // Both run again after an exception that the frame reported: the connections wait on them.
    loopThreads_.push_back(FramedThread([this] { Run(0); }, ThreadCreator(), AfterException::RunAgain));
    watcher_ = FramedThread([this] { WatchInline(); }, ThreadCreator(), AfterException::RunAgain);
  } catch (const std::exception& ex) {
    throw NetError(NetError::Kind::Failed, std::string("Cannot start the connection loop: ") + ex.what());
  }
  // Started means the loop's threads are known: the owner names them right after (the thread list).
  loopThreadId_.wait(0);
  watchThreadId_.wait(0);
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
  // Outside the loop's lock: a wake holds the connection's lock while it takes the loop's. A
  // parked connection's last step goes to a worker at once, not through the poll (which may fail
  // at every turn: the loop then still ends).
  for (auto& c : live) {
    c->Shutdown();
    Notify(c->loopEntry_.get());
  }
  live.clear();
  // No loop takes over from here on: the one there is ends once every connection has left.
  {
    std::lock_guard<std::mutex> lock(watchLock_);
    watchQuit_ = true;
  }
  watchWake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  SignalLoop();
  {
    // Every loop thread there was: the one that ends the loop, and any that gave it up.
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(threadsLock_);
      threads.swap(loopThreads_);
    }
    for (std::thread& t : threads)
      if (t.joinable()) t.join();
  }
  EndedThreads ended;
  {
    std::unique_lock<std::mutex> lock(poolLock_);
    poolQuit_ = true;
    while (WakeOneLocked()) {
    }
    poolDone_.wait(lock, [this] { return workers_ == 0 && leaving_ == 0; });
    ended = ended_.TakeAll();
  }
  ended.JoinAll();
  timers_.clear();
  farTimers_.clear();
  taken_.clear();
  takenDone_ = 0;
  epoll_.Reset();
  wakeFd_.Reset();
  active_ = false;
}

void ConnectionLoop::Attach(const std::shared_ptr<NetConnection>& connection) {
  auto entry = std::make_unique<LoopEntry>();
  entry->Connection = connection;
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
  if (!e->watched) {
    // Input that is there already is reported at once (edge-triggered, it counts as new) and is
    // noted as missed below, as any that comes during a step.
    epoll_event ev{};
    ev.events = kWatchedEvents;
    ev.data.ptr = e;
    if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, connection.fd_, &ev) != 0)
      throw NetError(NetError::Kind::Failed, std::string("Cannot watch a connection: ") + std::strerror(errno));
    e->watched = true;
  }
  const uint64_t gen = e->gen.fetch_add(1) + 1;
  // Taken while this thread still owns the connection: once it is marked parked, another thread
  // may run its last step before the note below is read, and the note keeps the record alive.
  std::shared_ptr<NetConnection> hold = e->Connection;
  {
    std::lock_guard<std::mutex> lock(connection.fdLock_);
    connection.hasOwner_.store(false);
  }
  // Input that came since the step's last read was seen by the loop (its socket is watched all
  // along), which either resumes the connection after the mark below or leaves it noted as missed.
  e->state.store(LoopEntry::Parked);
  if (connection.woken_.load() || connection.shut_.load() || e->missed.exchange(false)) {
    int expected = LoopEntry::Parked;
    // Taken back, unless the loop took it first: then the loop runs the next step, and nothing of
    // the connection is this thread's to touch any more.
    if (!e->state.compare_exchange_strong(expected, LoopEntry::Running)) return false;
    connection.drained_ = false;  // input may have come since its last read
    return true;
  }
  Post(Note{Note::Park, e, gen, deadline, std::move(hold)}, false);
  return false;
}

void ConnectionLoop::Unwatch(LoopEntry* entry, int fd) {
  if (epoll_ && entry && entry->watched) ::epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, fd, nullptr);
}

void ConnectionLoop::Retire(NetConnection& connection) {
  LoopEntry* e = connection.loopEntry_.get();
  if (!e->watched) {
    // Never parked: the loop holds no deadline and no note of it, so it leaves here, without
    // waking the loop. The caller holds the connection still.
    std::shared_ptr<NetConnection> last;
    std::lock_guard<std::mutex> lock(lock_);
    entries_.erase(e);
    last = std::move(e->Connection);
    // A stopping loop ends once every connection has left: it may be asleep.
    if (stopping_ && entries_.empty()) SignalLoop();
    return;
  }
  // Its memory goes at once, not at the loop's next wake for something else.
  Post(Note{Note::Retire, e, 0, Deadline{}, nullptr}, true);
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
  (e->farTimer ? farTimers_ : timers_).erase(e->timer);
  e->hasTimer = false;
}

void ConnectionLoop::TakeNotes() {
  std::lock_guard<std::mutex> lock(lock_);
  sleepUntil_ = Deadline::min();
  if (taken_.empty()) {
    taken_.swap(notes_);
  } else {
    // Notes a pass left when an exception ended it come first.
    taken_.insert(taken_.end(), std::make_move_iterator(notes_.begin()), std::make_move_iterator(notes_.end()));
    notes_.clear();
  }
}

void ConnectionLoop::HandleNotes() {
  const Deadline noted = NetClock::now();
  for (; takenDone_ < taken_.size(); ++takenDone_) {
    Note& note = taken_[takenDone_];
    LoopEntry* e = note.entry;
    switch (note.kind) {
      case Note::Park:
        if (e->gen.load() == note.gen && e->state.load() == LoopEntry::Parked) {
          DropTimer(e);
          e->farTimer = note.deadline - noted >= std::chrono::milliseconds(FarWaitMs);
          e->timer = (e->farTimer ? farTimers_ : timers_).emplace(note.deadline, std::make_pair(e, note.gen));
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
  if (taken_.size() > peakNotes_.load(std::memory_order_relaxed)) peakNotes_.store(taken_.size());
  taken_.clear();
  takenDone_ = 0;
  // A pass after a hold-up (a loop thread kept off its processor while thousands of steps parked)
  // leaves its buffer at the burst's size, and the two buffers change places every pass: without
  // this, each new peak of a long run stayed (a soak: 0.5 MB of notes after ten minutes, 3.5 MB
  // after twenty).
  if (taken_.capacity() > kKeptNotes) std::vector<Note>().swap(taken_);
  takenRoom_.store(taken_.capacity(), std::memory_order_relaxed);
}

void ConnectionLoop::Run(uint64_t incarnation) {
  {
    // Run again after an exception (the frame reported it): only while this thread still leads,
    // and with no step of its own under way, so that the watcher takes the loop over from no one.
    uint64_t state = inline_.load();
    if (state >> 1 != incarnation) return;
    if ((state & 1) && !inline_.compare_exchange_strong(state, state & ~uint64_t{1})) return;
  }
  loopThreadId_.store(CurrentThreadId());
  loopThreadId_.notify_all();
  SetThreadName(CurrentThreadId(), LoopThreadName);
  // One that took over is named by role in the owner's list at once.
  if (incarnation > 0 && OnStepDone) OnStepDone(LoopThreadName.c_str());
  std::vector<epoll_event> events(kLoopEventBatch);
  std::vector<LoopEntry*> ready;
  std::vector<LoopEntry*> mine;
  // Room for a poll's worth: between the poll's events and their hand-over nothing allocates, so
  // that no exception strands a step taken from the poll.
  ready.reserve(kLoopEventBatch);
  mine.reserve(kLoopEventBatch);
  size_t processors;
  {
    std::lock_guard<std::mutex> lock(poolLock_);
    processors = runCap_ > 1 ? runCap_ - 1 : 1;
  }
  for (;;) {
    // A stop's ends are handled before the poll too: a loop whose poll throws every time (the
    // frame runs it again) still sees its connections leave, and ends.
    bool stopping;
    {
      std::lock_guard<std::mutex> lock(lock_);
      stopping = stopping_;
    }
    if (stopping) {
      TakeNotes();
      HandleNotes();
    }
    int timeoutMs = 0;
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (stopping_ && entries_.empty()) break;
      if (notes_.empty() && taken_.empty()) {
        // Deadlines within the slack of the first are served with it, in one wake.
        Deadline until = Deadline::max();
        if (!timers_.empty()) until = timers_.begin()->first + std::chrono::milliseconds(kTimerSlackMs);
        if (!farTimers_.empty())
          until = std::min(until, farTimers_.begin()->first + std::chrono::milliseconds(FarSlackMs));
        sleepUntil_ = until;
        timeoutMs = until == Deadline::max() ? -1 : MillisecondsUntil(until);
      }
    }
    // Steps waiting for a worker are looked at again soon: one may block the ones that run.
    if (stallWatch_.load() && (timeoutMs < 0 || timeoutMs > kStallMs)) timeoutMs = kStallMs;
    const int n = ::epoll_wait(epoll_.Get(), events.data(), kLoopEventBatch, timeoutMs);
    TakeNotes();
    ready.clear();
    for (int i = 0; i < n; ++i) {
      auto* e = static_cast<LoopEntry*>(events[i].data.ptr);
      if (!e) {
        uint64_t count;
        [[maybe_unused]] ssize_t r = ::read(wakeFd_.Get(), &count, sizeof count);
        continue;
      }
      if (events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) e->peerEnded.store(true);
      // Noted before the look at its state: a step that parks meanwhile finds one or the other.
      e->missed.store(true);
      int expected = LoopEntry::Parked;
      if (!e->state.compare_exchange_strong(expected, LoopEntry::Running)) continue;
      e->missed.store(false);
      DropTimer(e);
      e->timedOut = false;
      ready.push_back(e);
    }
    // Input is answered at once: this thread's share here, after the loop's own work below (a
    // thread's worth of the processors), a worker for each of the rest.
    mine.clear();
    if (!ready.empty()) {
      const size_t keep = (ready.size() + processors - 1) / processors;
      mine.assign(ready.begin(), ready.begin() + keep);
      ready.erase(ready.begin(), ready.begin() + keep);
      ScheduleMany(ready, 1);
    }
    HandleNotes();
    const Deadline now = NetClock::now();
    ready.clear();
    for (Timers* timers : {&timers_, &farTimers_}) {
      while (!timers->empty() && timers->begin()->first <= now) {
        auto [e, gen] = timers->begin()->second;
        ready.push_back(e);  // first: when it throws, the deadline is still there for the next pass
        timers->erase(timers->begin());
        e->hasTimer = false;
        int expected = LoopEntry::Parked;
        if (e->gen.load() != gen || !e->state.compare_exchange_strong(expected, LoopEntry::Running)) {
          ready.pop_back();
          continue;
        }
        e->timedOut = true;
      }
    }
    // Nothing waits on a deadline's step to the millisecond: they go in runs.
    ScheduleMany(ready, kDeadlineStepsPerWorker);
    stallWatch_.store(RelieveStall());
    if (!mine.empty() && !RunInline(incarnation, mine)) return;  // another thread is the loop now
  }
  SetThreadName(CurrentThreadId(), "");
}

bool ConnectionLoop::RunInline(uint64_t incarnation, const std::vector<LoopEntry*>& steps) {
  const uint64_t idle = incarnation << 1, busy = idle | 1;
  for (size_t i = 0; i < steps.size(); ++i) {
    inlineCount_.fetch_add(1, std::memory_order_relaxed);
    inline_.store(busy);
    if (watchAsleep_.load(std::memory_order_relaxed)) {
      {
        std::lock_guard<std::mutex> lock(watchLock_);
        watchKick_ = true;
      }
      watchWake_.notify_one();
    }
    {
      std::shared_ptr<NetConnection> connection = steps[i]->Connection;
      connection->quietAfterWait_ = false;
      connection->drained_ = false;  // brought by input since its last read
      try {
        runner_(connection);
      } catch (...) {
        // The runner ends the connection; nothing more to do here.
      }
    }
    uint64_t expected = busy;
    if (!inline_.compare_exchange_strong(expected, idle)) {
      // The step took so long that another thread took the loop over: the steps left go to the
      // workers, and this thread becomes one of them (it touches nothing of the loop's any more).
      for (size_t j = i + 1; j < steps.size(); ++j) Schedule(steps[j]);
      // It joins the pool while there is room, else it ends; either way it leaves the loop's list,
      // counted by the pool (as a worker, or as leaving) so that the stop waits for it. One that
      // ended listed kept its stack until the stop: with the pool full, every take-over left one
      // (a soak of a slowed server: 1700 stacks, 40 MB, in twenty minutes). Counted first, so that
      // no other worker is started for the room meanwhile.
      bool joins;
      {
        std::lock_guard<std::mutex> lock(poolLock_);
        if (poolQuit_) return false;
        joins = workers_ < std::max(MaxWorkers, kMinWorkers);
        if (joins) {
          ++workers_;
          ++coming_;
        } else {
          ++leaving_;
        }
      }
      // The pool's count waits for it from now on, and the pool joins it, as every worker.
      // (Detached should an exception leave this thread's pool work: a joinable one would end
      // the process.)
      struct Own {
        std::thread t;
        ~Own() {
          if (t.joinable()) t.detach();
        }
      } own;
      {
        std::lock_guard<std::mutex> lock(threadsLock_);
        for (auto it = loopThreads_.begin(); it != loopThreads_.end(); ++it) {
          if (it->get_id() != std::this_thread::get_id()) continue;
          own.t = std::move(*it);
          loopThreads_.erase(it);
          break;
        }
      }
      if (!own.t.joinable()) {
        // Not listed any more: the loop stops and joins it, so it ends instead.
        std::lock_guard<std::mutex> lock(poolLock_);
        if (joins) {
          --workers_;
          --coming_;
        } else {
          --leaving_;
        }
        if (workers_ == 0 && leaving_ == 0) poolDone_.notify_all();
        return false;
      }
      if (joins) {
        WorkerMain(&own.t);
        return false;
      }
      EndPoolThread(&own.t);
      return false;
    }
  }
  if (OnStepDone) OnStepDone(LoopThreadName.c_str());
  return true;
}

void ConnectionLoop::WatchInline() {
  watchThreadId_.store(CurrentThreadId());
  watchThreadId_.notify_all();
  SetThreadName(CurrentThreadId(), LoopThreadName + " Watch");
  std::unique_lock<std::mutex> lock(watchLock_);
  uint64_t lastCount = inlineCount_.load(), lastState = inline_.load();
  int quietLooks = 0;
  while (!watchQuit_) {
    if (quietLooks >= kWatchQuietLooks) {
      // No step ran in the loop thread for a while: sleep until the next one (an idle loop costs
      // no wake of this thread).
      watchAsleep_.store(true);
      watchWake_.wait(lock, [this] { return watchKick_ || watchQuit_; });
      watchAsleep_.store(false);
      watchKick_ = false;
      quietLooks = 0;
      lastCount = inlineCount_.load();
      lastState = inline_.load();
      continue;
    }
    watchWake_.wait_for(lock, std::chrono::milliseconds(kStallMs), [this] { return watchQuit_; });
    if (watchQuit_) break;
    const uint64_t count = inlineCount_.load(), state = inline_.load();
    if ((state & 1) && state == lastState && count == lastCount) {
      // One step has run in the loop thread since the last look at least: another thread takes
      // the loop over from it.
      uint64_t expected = state;
      const uint64_t next = ((state >> 1) + 1) << 1;
      if (inline_.compare_exchange_strong(expected, next)) {
        std::lock_guard<std::mutex> threads(threadsLock_);
        try {
          loopThreads_.push_back(
              FramedThread([this, next] { Run(next >> 1); }, ThreadCreator(), AfterException::RunAgain));
        } catch (...) {
          // No thread to be had: the loop goes on once the step ends.
          inline_.store(state & ~uint64_t{1});
        }
      }
    }
    quietLooks = count == lastCount && !(state & 1) ? quietLooks + 1 : 0;
    lastCount = count;
    lastState = inline_.load();
  }
}

// ---- workers ----

bool ConnectionLoop::MayAddWorkerLocked(Deadline now) const {
  if (workers_ - idle_.size() < runCap_) return true;
  return !tasks_.empty() && now - std::max(queuedSince_, lastTaken_) >= std::chrono::milliseconds(kStallMs);
}

bool ConnectionLoop::RelieveStall() {
  size_t start = 0;
  bool waiting;
  {
    std::lock_guard<std::mutex> lock(poolLock_);
    waiting = tasks_.size() > 0;
    if (tasks_.size() > coming_ && MayAddWorkerLocked(NetClock::now())) {
      // Stalled steps are likely alike (a burst of steps that block): up to as many workers more
      // as the processors at once. Counted as a take: more come only after another stall.
      lastTaken_ = NetClock::now();
      start = CallWorkersLocked(std::min(tasks_.size() - coming_, runCap_), nullptr);
    }
  }
  if (start) StartWorkers(start);
  return waiting;
}

void ConnectionLoop::Schedule(LoopEntry* e) {
  bool start = false, left = false;
  {
    std::lock_guard<std::mutex> lock(poolLock_);
    const Deadline now = NetClock::now();
    if (tasks_.empty()) queuedSince_ = now;
    tasks_.push_back(e);
    // A worker on its way takes it; else the one idle last, else a new one (while the workers
    // that run are fewer than the processors, or stalled).
    if (tasks_.size() > coming_) {
      if (!MayAddWorkerLocked(now))
        left = true;
      else
        start = CallWorkersLocked(1, nullptr) > 0;
    }
  }
  if (start) StartWorkers(1);
  // Left for the workers that run: the loop watches that they take it (they may block).
  if (left && !stallWatch_.exchange(true)) SignalLoop();
}

void ConnectionLoop::ScheduleMany(const std::vector<LoopEntry*>& entries, size_t perWorker) {
  if (entries.empty()) return;
  size_t start = 0;
  {
    std::lock_guard<std::mutex> lock(poolLock_);
    // Steps of an earlier run still waiting: its worker may be held by a slow step.
    const bool behind = perWorker > 1 && !tasks_.empty();
    const Deadline now = NetClock::now();
    if (tasks_.empty()) queuedSince_ = now;
    tasks_.insert(tasks_.end(), entries.begin(), entries.end());
    start = CallWorkersLocked((entries.size() + perWorker - 1) / perWorker + (behind ? 1 : 0), &now);
  }
  if (start) StartWorkers(start);
}

size_t ConnectionLoop::CallWorkersLocked(size_t count, const Deadline* now) {
  size_t start = 0;
  const size_t cap = std::max(MaxWorkers, kMinWorkers);
  for (; count > 0; --count) {
    if (now && (tasks_.size() <= coming_ || !MayAddWorkerLocked(*now))) break;
    if (WakeOneLocked()) continue;
    if (workers_ >= cap) break;
    ++workers_;
    ++coming_;
    ++start;
  }
  return start;
}

bool ConnectionLoop::WakeOneLocked() {
  if (idle_.empty()) return false;
  IdleWorker* w = idle_.back();
  idle_.pop_back();
  w->woken = true;
  ++coming_;
  // Under the lock: once it is unlocked the worker may wake, run and end, and its record with it.
  w->wake.notify_one();
  return true;
}

void ConnectionLoop::StartWorkers(size_t count) {
  size_t failed = 0;
  struct Start {
    ConnectionLoop* loop;
    ThreadCreator creator;
  };
  for (size_t i = 0; i < count; ++i) {
    pthread_t thread;
    auto* start = new Start{this, CreatorHere()};
    const int rc = pthread_create(
        &thread, nullptr,
        [](void* arg) -> void* {
          std::unique_ptr<Start> s(static_cast<Start*>(arg));
          RunInThreadFrame([](void* loop) { static_cast<ConnectionLoop*>(loop)->WorkerMain(); }, s->loop, s->creator);
          return nullptr;
        },
        start);
    if (rc != 0) {
      delete start;
      ++failed;
    }
  }
  if (failed) {
    // The workers there are take the tasks in turn.
    std::lock_guard<std::mutex> lock(poolLock_);
    workers_ -= failed;
    coming_ -= failed;
    if (workers_ == 0 && leaving_ == 0) poolDone_.notify_all();
  }
}

void ConnectionLoop::WorkerMain(std::thread* own) {
  // An exception that ends the worker (the frame reports it) counts it out as its end below does:
  // the stop waits for the count and joins the thread.
  struct CountOut {
    ConnectionLoop* loop;
    std::thread* own;
    int exceptions = std::uncaught_exceptions();
    ~CountOut() {
      if (std::uncaught_exceptions() == exceptions) return;
      {
        std::lock_guard<std::mutex> last(loop->poolLock_);
        --loop->workers_;
        ++loop->leaving_;
      }
      loop->EndPoolThread(own);
    }
  } countOut{this, own};
  SetThreadName(CurrentThreadId(), WorkerThreadName);
  if (OnStepDone) OnStepDone(nullptr);  // named by its role from its start, before any step
  IdleWorker self;
  // Idle time counts from the last step run, not from the last wake without work.
  auto idleSince = NetClock::now();
  std::unique_lock<std::mutex> lock(poolLock_);
  --coming_;  // started for a task: it looks now
  for (;;) {
    if (tasks_.empty()) {
      if (poolQuit_) break;
      self.woken = false;
      idle_.push_back(&self);
      const bool woken = self.wake.wait_until(lock, idleSince + std::chrono::milliseconds(WorkerIdleMs),
                                              [&] { return self.woken || poolQuit_; });
      if (self.woken)
        --coming_;
      else
        idle_.erase(std::find(idle_.begin(), idle_.end(), &self));
      if (!woken && tasks_.empty() && workers_ > kMinWorkers) break;
      if (!woken) idleSince = NetClock::now();  // one of the few kept: another idle spell
      continue;
    }
    LoopEntry* e = tasks_.front();
    tasks_.pop_front();
    lastTaken_ = NetClock::now();
    lock.unlock();
    {
      std::shared_ptr<NetConnection> connection = e->Connection;
      // Resumed by its deadline: the socket was found empty up to it. A wake stays noted for
      // the step's wait, which answers it (Woken) as a blocking wait would.
      connection->quietAfterWait_ = e->timedOut;
      connection->drained_ = false;  // brought by input, maybe, since its last read
      try {
        runner_(connection);
      } catch (...) {
        // The runner ends the connection; nothing more to do here.
      }
      if (OnStepDone) OnStepDone(nullptr);
    }
    idleSince = NetClock::now();
    lock.lock();
  }
  // Counted out here, still under the lock, so no other idle worker ends on the same count.
  --workers_;
  ++leaving_;
  lock.unlock();
  EndPoolThread(own);
}

void ConnectionLoop::EndPoolThread(std::thread* own) {
  // The thread's TLS state goes first (the crypto library's now; the rest once it is joined).
  OPENSSL_thread_stop();
  EndedThreads earlier;
  {
    std::lock_guard<std::mutex> last(poolLock_);
    try {
      earlier = ended_.AddSelf(own);
    } catch (...) {
      // Out of memory: this thread is left unjoined (its own std::thread, if any, detached).
    }
    --leaving_;
    if (workers_ == 0 && leaving_ == 0) poolDone_.notify_all();
  }
  earlier.JoinAll();
}

size_t ConnectionLoop::NoteRoom() const {
  std::lock_guard<std::mutex> lock(lock_);
  return notes_.capacity() + takenRoom_.load(std::memory_order_relaxed);
}

size_t ConnectionLoop::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(lock_);
  return entries_.size();
}

size_t ConnectionLoop::LoopThreadCount() const {
  std::lock_guard<std::mutex> lock(threadsLock_);
  return loopThreads_.size();
}

size_t ConnectionLoop::WorkerCount() const {
  std::lock_guard<std::mutex> lock(poolLock_);
  return workers_;
}

}  // namespace platform
