#include "base/TGUIUpdate.h"

#include <memory>

#include "base/LogSink.h"
#include "base/UnicodeText.h"

bool TGUIUpdate::HasRoom(bool& firstDrop) {
  if (Queue.size() < kMaxNotices) return true;
  ++dropped_;
  firstDrop = !dropping_;
  dropping_ = true;
  return false;
}

void TGUIUpdate::LogFirstDrop() {
  LogError("Live view queue full (" + std::to_string(kMaxNotices) + " limit); notices are being dropped");
}

void TGUIUpdate::QueueAdd(const std::string& command, const std::string& key) {
  const bool ref = command == "Ref";
  bool firstDrop = false;
  {
    std::lock_guard<std::mutex> guard(Lock);
    if (ref && pendingRefs_.count(key)) return;
    if (HasRoom(firstDrop)) {
      Queue.push_back(command + "=" + key);
      ++added_;
      if (ref) {
        if (spareRefs_.empty()) {
          pendingRefs_.insert(key);
        } else {
          RefSet::node_type node = std::move(spareRefs_.back());
          spareRefs_.pop_back();
          node.value() = key;
          pendingRefs_.insert(std::move(node));
        }
      }
    }
  }
  if (firstDrop) LogFirstDrop();
}

void TGUIUpdate::QueueRef(const std::string& key, RefMark& mark) {
  // The notice with place p is taken when taken_ reaches p (the queue is first in, first out).
  // Both loads are ordered after the caller's change (seq_cst): a "Ref" seen waiting here is
  // taken afterwards, and its broadcast reads the change.
  if (mark.seq.load() > taken_.load()) return;
  bool firstDrop = false;
  {
    std::lock_guard<std::mutex> guard(Lock);
    if (HasRoom(firstDrop)) {
      std::string notice;
      notice.reserve(4 + key.size());
      notice.append("Ref=").append(key);
      Queue.push_back(std::move(notice));
      mark.seq.store(++added_);
    }
  }
  if (firstDrop) LogFirstDrop();
}

int TGUIUpdate::QueueCount() {
  std::lock_guard<std::mutex> guard(Lock);
  return static_cast<int>(Queue.size());
}

bool TGUIUpdate::QueueNext(std::string& command, std::string& key) {
  std::lock_guard<std::mutex> guard(Lock);
  if (Queue.empty()) {
    command.clear();
    key.clear();
    return false;
  }
  std::string notice = std::move(Queue.front());
  Queue.pop_front();
  taken_.store(taken_.load(std::memory_order_relaxed) + 1);
  dropping_ = false;
  size_t eq = notice.find('=');
  if (eq == std::string::npos) {
    command = notice;
    key.clear();
  } else {
    command.assign(notice, 0, eq);
    key.assign(notice, eq + 1);
  }
  // A marked "Ref" is not in the set; with the set empty (a queue whose keys all have marks)
  // there is nothing to look up.
  if (!pendingRefs_.empty() && command == "Ref") {
    RefSet::node_type node = pendingRefs_.extract(key);
    if (!node.empty() && spareRefs_.size() < kMaxSpareRefs) spareRefs_.push_back(std::move(node));
  }
  return true;
}

uint64_t TGUIUpdate::Dropped() {
  std::lock_guard<std::mutex> guard(Lock);
  return dropped_;
}

namespace {
// Created when the program loads, freed when it ends.
struct LiveViewQueues {
  std::unique_ptr<TGUIUpdate> accounts{new TGUIUpdate}, sessions{new TGUIUpdate}, admins{new TGUIUpdate},
      rings{new TGUIUpdate}, tourneys{new TGUIUpdate};
  LiveViewQueues() {
    AccountUpdates = accounts.get();
    SessionUpdates = sessions.get();
    AdminSessionUpdates = admins.get();
    RingGameUpdates = rings.get();
    TournamentUpdates = tourneys.get();
  }
  ~LiveViewQueues() {
    AccountUpdates = SessionUpdates = AdminSessionUpdates = RingGameUpdates = TournamentUpdates = nullptr;
  }
};
}  // namespace

TGUIUpdate* AccountUpdates = nullptr;
TGUIUpdate* SessionUpdates = nullptr;
TGUIUpdate* AdminSessionUpdates = nullptr;
TGUIUpdate* RingGameUpdates = nullptr;
TGUIUpdate* TournamentUpdates = nullptr;

static LiveViewQueues g_liveViewQueues;
