#pragma once
// Where the connections of a TcpServer wait between their steps: one loop thread watches every
// parked connection's socket (epoll) and deadline, and a bounded pool of worker threads runs the
// step of each connection that has input, was woken or whose deadline came. A parked connection
// holds no thread and no descriptor besides its socket; a step that blocks (a slow peer, a store)
// holds one worker, never the loop.
//
// One connection's steps never run at once: a connection is parked, or in exactly one thread's
// step. A wake (NetConnection::Wake from any thread) of a parked connection hands its next step
// to a worker at once; the loop's one wake-up descriptor serves the deadlines and the ends.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/EndedThreads.h"
#include "platform/NetConnection.h"
#include "platform/UniqueFd.h"

namespace platform {

// The loop's record of one connection (touched by the loop thread, and by the thread in its step).
struct LoopEntry {
  enum State : int { Running = 0, Parked = 1 };
  // Owned by its connection (so a late wake never reads a freed record); it holds the connection
  // while the loop knows it.
  std::shared_ptr<NetConnection> Connection;
  std::atomic<int> state{Running};
  // Readiness the loop saw while the connection was in a step (its poll is armed before it is
  // marked parked): the parking step then runs on at once.
  std::atomic<bool> missed{false};
  std::atomic<uint64_t> gen{0};  // counts the parks: a note about an older one is stale
  // The loop saw the peer's end (hang-up, half-close or error) on the socket. Its edge comes once:
  // when it came with the last input, the read that took that input did not meet the end, and
  // nothing more will tell of it.
  std::atomic<bool> peerEnded{false};
  bool timedOut = false;         // resumed by its deadline (the loop sets it before the step)
  // Its socket is in the loop's poll: from its first park on (a connection served and closed in
  // its first step, as most HTTP connections are, costs the loop nothing). The step's thread's.
  bool watched = false;
  // The loop thread's own: its place among the deadlines (the near or the far ones), while it
  // has one.
  bool hasTimer = false;
  bool farTimer = false;
  std::multimap<Deadline, std::pair<LoopEntry*, uint64_t>>::iterator timer;
};

class ConnectionLoop {
 public:
  // Runs the connection's steps on the calling thread until it parks again (Park returned false)
  // or ends (then it calls Retire).
  using StepRunner = std::function<void(const std::shared_ptr<NetConnection>&)>;

  // Deadlines that fall due within this much of each other are served in one wake.
  static constexpr int kTimerSlackMs = 20;
  // The steps that deadlines bring in one wake go to the workers in runs of this many, one wake
  // of a worker each: a worker runs a run back to back instead of a thread switch per step.
  static constexpr size_t kDeadlineStepsPerWorker = 32;
  // Workers kept however idle; more are started while every worker is busy, up to MaxWorkers,
  // and end after WorkerIdleMs without work.
  static constexpr size_t kMinWorkers = 2;
  // Steps run by at most as many workers at once as the process has processors: more would only
  // take turns on them (a queued step then waits behind every other one, not in order). A step
  // that blocks is made up for: once the steps waiting have seen no worker take one for
  // kStallMs, more workers start (up to the processors' count at once, and MaxWorkers in all).
  static constexpr int kStallMs = 5;

  ConnectionLoop() = default;
  ~ConnectionLoop() { Stop(); }
  ConnectionLoop(const ConnectionLoop&) = delete;
  ConnectionLoop& operator=(const ConnectionLoop&) = delete;

  size_t MaxWorkers = 256;
  // How long a worker past kMinWorkers stays without a step before it ends.
  int WorkerIdleMs = 10000;
  // A wait of FarWaitMs or more (an idle session's keep-alive, an idle time-out) may end up to
  // FarSlackMs late: ten thousand idle connections then cost the loop a few wakes a second, not
  // one per keep-alive.
  int FarWaitMs = 5000;
  int FarSlackMs = 250;
  // The system names of the loop thread and of the workers (by role).
  std::string LoopThreadName = "Loop";
  std::string WorkerThreadName = "Worker";
  // Called on a worker as it starts and after each step it ran, to give the thread its role
  // (again) (role null: a worker; else the loop thread's name, after the steps it ran itself).
  std::function<void(const char* role)> OnStepDone;

  // Starts the loop thread. Throws NetError when the system gives no poll or thread.
  void Start(StepRunner runner);
  // Shuts every connection down, lets each run its last step, then ends every thread.
  void Stop();
  bool Active() const { return active_; }

  // Makes the connection loop-driven (before its first wait): its waits park from now on. Its
  // socket is watched from its first park. Throws NetError when the loop is out of room.
  void Attach(const std::shared_ptr<NetConnection>& connection);
  // After a step whose wait asked to park (the step's thread): gives up the step. True when the
  // connection was woken meanwhile and the caller runs its next step at once. Throws NetError
  // when its socket cannot be watched (out of watches or memory); the connection is still the
  // caller's then.
  bool Park(NetConnection& connection, Deadline deadline);
  // After the connection's last step, once it is closed (the step's thread).
  void Retire(NetConnection& connection);
  // The connection's close, just before its socket closes: no event comes for it afterwards,
  // even while a copy of the socket lives on in another process.
  void Unwatch(LoopEntry* entry, int fd);

  // NetConnection::Wake's part: whether the connection is parked, and its resumption.
  static bool IsParked(const LoopEntry* entry) { return entry && entry->state.load() == LoopEntry::Parked; }
  void Notify(LoopEntry* entry);

  // The room the loop keeps for its notes of parks and ends (its two buffers), and the most notes
  // one pass of the loop has taken so far.
  size_t NoteRoom() const;
  size_t PeakNotes() const { return peakNotes_.load(); }
  // Notes a pass keeps room for once handled; a larger buffer is let go.
  static constexpr size_t kKeptNotes = 1024;

  // Connections attached and not retired; worker threads alive; system id of the loop thread.
  size_t ConnectionCount() const;
  size_t WorkerCount() const;
  // Threads listed as the loop's: the one that runs it, and those the stop has yet to join.
  size_t LoopThreadCount() const;
  uint32_t LoopThreadId() const { return loopThreadId_.load(); }
  uint32_t WatchThreadId() const { return watchThreadId_.load(); }

 private:
  struct Note {
    enum Kind { Park, Retire } kind;
    LoopEntry* entry;
    uint64_t gen;
    Deadline deadline;
    std::shared_ptr<NetConnection> hold;  // a park's: the record outlives the note
  };

  // The loop thread's work; incarnation counts the threads that took the loop over.
  void Run(uint64_t incarnation);
  // Input steps the loop thread runs itself (no hand-over to a worker for one packet or request):
  // false when one took so long that another thread took the loop over meanwhile.
  bool RunInline(uint64_t incarnation, const std::vector<LoopEntry*>& steps);
  // Watches the loop thread's own steps: one that runs kStallMs or more (it blocks) gets the loop
  // taken over by a new thread, so that the loop never waits on a step.
  void WatchInline();
  // The loop thread's: moves the notes posted into taken_, then handles them (the parks' deadlines,
  // the ends).
  void TakeNotes();
  void HandleNotes();
  void Post(Note note, bool wakeLoop);
  void DropTimer(LoopEntry* entry);
  void Schedule(LoopEntry* entry);
  // Hands many steps to the workers at once, waking one worker for each perWorker of them (and
  // one for each step still waiting from an earlier hand-over, in case a run's worker is stuck in
  // a slow step).
  void ScheduleMany(const std::vector<LoopEntry*>& entries, size_t perWorker);
  void StartWorkers(size_t count);
  // Under poolLock_: wakes idle workers (the one idle last first) or counts new ones in, count in
  // all, within MaxWorkers; with now, only while tasks wait for them and one more may run. The
  // new ones to start (after the lock).
  size_t CallWorkersLocked(size_t count, const Deadline* now);
  // Under poolLock_: whether one more worker may run steps now (below the processors' count, or
  // the waiting steps are stalled behind workers that block).
  bool MayAddWorkerLocked(Deadline now) const;
  // The loop's look at the waiting steps while any wait: a worker more when they are stalled. True
  // while steps still wait (the loop then wakes again within kStallMs).
  bool RelieveStall();
  // own: the std::thread of a loop thread that joined the pool (a worker started as one has none).
  void WorkerMain(std::thread* own = nullptr);
  // Counts the calling thread out of the pool (it was counted as leaving), adds it to the ended
  // threads and joins the ones that ended before it.
  void EndPoolThread(std::thread* own);
  void SignalLoop();

  bool active_ = false;
  StepRunner runner_;
  UniqueFd epoll_;
  UniqueFd wakeFd_;
  mutable std::mutex threadsLock_;
  std::vector<std::thread> loopThreads_;  // the loop thread and any it handed the loop to
  std::thread watcher_;
  std::atomic<uint32_t> loopThreadId_{0};
  std::atomic<uint32_t> watchThreadId_{0};
  // The loop thread's own steps: (incarnation << 1) | 1 while one runs; the watcher moves the
  // incarnation on when it takes the loop over.
  std::atomic<uint64_t> inline_{0};
  std::atomic<uint64_t> inlineCount_{0};
  static constexpr int kWatchQuietLooks = 200;  // a second of looks without a step: the watcher sleeps
  std::mutex watchLock_;
  std::condition_variable watchWake_;
  bool watchKick_ = false;
  bool watchQuit_ = false;
  std::atomic<bool> watchAsleep_{false};

  mutable std::mutex lock_;  // notes_, entries_, sleepUntil_, stopping_
  std::vector<Note> notes_;
  // The loop thread's own buffer's room after its last pass, and the largest pass.
  std::atomic<size_t> takenRoom_{0};
  std::atomic<size_t> peakNotes_{0};
  std::unordered_set<LoopEntry*> entries_;
  Deadline sleepUntil_ = Deadline::max();  // when the loop wakes by itself (it sleeps without notes)
  bool stopping_ = false;

  // The loop thread's own. The notes it took from notes_ and has not handled yet (from takenDone_
  // on) stay here when an exception ends its pass: the loop, run again, handles them first.
  std::vector<Note> taken_;
  size_t takenDone_ = 0;
  using Timers = std::multimap<Deadline, std::pair<LoopEntry*, uint64_t>>;
  Timers timers_;
  Timers farTimers_;

  // An idle worker's own wake (on its stack, listed in idle_ while it waits).
  struct IdleWorker {
    std::condition_variable wake;
    bool woken = false;
  };
  // Under poolLock_: wakes the worker that went idle last (its stack and caches are warm; the
  // ones idle longest run out their idle time and end). False when none is idle.
  bool WakeOneLocked();

  mutable std::mutex poolLock_;
  std::condition_variable poolDone_;
  std::deque<LoopEntry*> tasks_;
  size_t workers_ = 0;
  std::vector<IdleWorker*> idle_;  // the last one went idle last
  size_t coming_ = 0;              // workers woken or started that have not looked at the tasks yet
  size_t leaving_ = 0;  // workers counted out that still end
  EndedThreads ended_;  // workers that ended, for the next one that ends or the stop to join
  size_t runCap_ = 1;   // the processors this process may run on
  Deadline queuedSince_{};  // when tasks_ last became non-empty
  Deadline lastTaken_{};    // when a worker last took a task
  std::atomic<bool> stallWatch_{false};  // the loop wakes within kStallMs to look at the tasks
  bool poolQuit_ = false;
};

}  // namespace platform
