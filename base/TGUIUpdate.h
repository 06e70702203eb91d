#pragma once
// A queue of live-view change notices ("Add", "Ref", "Del", "Pause", "Resume" with a key) that the
// console-update thread drains into console broadcasts. Any thread adds; one thread drains.
//
// The queue is bounded: while nobody drains it (no console thread yet, or a stalled one) it holds at
// most kMaxNotices; later notices are dropped and counted, and the first drop since the last notice
// that was taken in logs one error line. A live view is only a view: a dropped notice leaves a
// console row stale, never data.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/UnicodeText.h"

class TGUIUpdate {
 public:
  static constexpr size_t kMaxNotices = 100000;
  static constexpr size_t kMaxSpareRefs = 4096;

  // Appends Command + "=" + Key, except that a "Ref" already waiting for the key (any case)
  // absorbs a new "Ref". Other commands are always appended (up to the bound).
  void QueueAdd(const std::string& command, const std::string& key);

  // A key's own record of its last "Ref", kept by whoever owns the key (a player session), so
  // that the test for a waiting "Ref" reads one number beside the owner's data instead of a
  // shared set of keys: every idle session's keep-alive queues one, and the set's buckets and
  // entries are cold in both the adding and the draining thread.
  struct RefMark {
    std::atomic<uint64_t> seq{0};  // the place of its last "Ref" in the queue; 0: none yet
  };
  // QueueAdd("Ref", key) for a key whose every "Ref" comes through the same mark: a "Ref" queued
  // through the mark and not taken yet absorbs the new one, without the lock.
  void QueueRef(const std::string& key, RefMark& mark);
  int QueueCount();
  // Takes the oldest notice, split at its first "="; false with both outputs empty when none.
  bool QueueNext(std::string& command, std::string& key);
  // Notices dropped at the bound since the queue was made.
  uint64_t Dropped();

 private:
  // A plain mutex: every player packet in and out passes here, from thousands of connection
  // threads, for a few instructions each.
  std::mutex Lock;
  std::deque<std::string> Queue;
  // The keys with a "Ref" waiting, so that a new "Ref" is absorbed without a walk of the queue
  // (every player packet in and out adds one).
  using RefSet = std::unordered_set<std::string, TextHash, TextEqual>;
  RefSet pendingRefs_;
  // Nodes of pendingRefs_ that were taken out, kept for the next "Ref": each idle session's
  // keep-alive adds one and the draining thread takes it, and memory that one thread allocates
  // and another frees is the allocator's slow path.
  std::vector<RefSet::node_type> spareRefs_;
  uint64_t dropped_ = 0;
  bool dropping_ = false;
  // Under Lock: true when a notice fits; else the drop is counted (firstDrop: the first since a
  // notice was taken, which LogFirstDrop reports once the lock is released).
  bool HasRoom(bool& firstDrop);
  static void LogFirstDrop();
  uint64_t added_ = 0;              // notices appended so far (under Lock)
  std::atomic<uint64_t> taken_{0};  // notices taken so far (written under Lock, read without)
};

// The five live-view queues: accounts (player names), player sessions (session IDs), console
// sessions (console session IDs), cash tables and tournaments (game IDs).
extern TGUIUpdate* AccountUpdates;
extern TGUIUpdate* SessionUpdates;
extern TGUIUpdate* AdminSessionUpdates;
extern TGUIUpdate* RingGameUpdates;
extern TGUIUpdate* TournamentUpdates;
