#pragma once
// The callback queue: event records for the operator's callback URL. Accounts, sessions and tables
// queue records while the game server runs; the poster thread "DX_Callback" takes them and posts
// them. Every record is also written to the day's callback log when CallbackFileSave is Yes.
//
// A record is "Event=" + name, then Name=Value lines, lines separated by a single carriage return
// (CallbackRecord builds one). The queue is bounded: with kMaxQueued records waiting, a new record
// is dropped and counted, and the first drop since the last accepted record logs one error line.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/TEvent.h"
#include "base/TMREWLock.h"

class TCallbackManager {
 public:
  static constexpr size_t kMaxQueued = 10000;
  static constexpr const char* kQueueFullText = "Callback queue full (10000 limit); events are being dropped";

  TCallbackManager();
  ~TCallbackManager();
  TCallbackManager(const TCallbackManager&) = delete;
  TCallbackManager& operator=(const TCallbackManager&) = delete;

  // Appends CR + "Time=" + the local date-time "YYYY-MM-DD HH:MM:SS"; with CallbackFileSave Yes
  // writes the record to the day's callback log and appends CR + "Index=" + its line there; then,
  // when CallbackURL is not blank, queues it for posting and wakes the poster (or drops it at the
  // bound). Callers check CallbackEnable and the event's own switch first. Never throws.
  void QueueAdd(const std::string& event);
  // The same, and afterPost runs once the poster is done with the record (posted, or given up), or
  // at once when the record is not queued for posting (no CallbackURL, the queue full). Clear drops
  // a record with its afterPost unrun.
  void QueueAdd(const std::string& event, std::function<void()> afterPost);
  // True when CallbackLobbyChatRegEx is empty, else whether the chat text matches it. An expression
  // that does not compile, or a match that fails (the match limit included), gives false. The
  // expression is compiled again only when the setting changed.
  bool LobbyChatMatch(const std::string& chat);

  // The poster's flag to recreate its HTTP client; set it, then PauseEvent, to make it go on at once.
  bool Reset();
  void SetReset(bool value);
  // Wakes the poster: a new record, a reset, or its end.
  TEvent PauseEvent;

  // The poster's side: the oldest record, removed; false when none waits. The record that empties
  // a queue that dropped records writes "Callback queue recovered; " + the count + " events were
  // dropped". With afterPost the record's own (empty for most) is handed over for the poster to run
  // once done with it; without, it runs now.
  bool QueueNext(std::string& record, std::function<void()>* afterPost = nullptr);
  int QueueCount();
  // Records dropped at the bound since the manager was made.
  uint64_t Dropped();
  // Forgets every waiting record (the game server's start makes the queue ready afresh).
  void Clear();

 private:
  struct Pattern;
  std::shared_ptr<const Pattern> CurrentPattern(const std::string& source);

  TMREWLock Lock;
  std::deque<std::string> Queue;
  std::deque<std::function<void()>> AfterPost;  // beside Queue, one for each record
  uint64_t dropped_ = 0;
  uint64_t droppedSinceRecovery_ = 0;  // reported by QueueNext once the queue drains
  bool dropping_ = false;
  bool reset_ = false;

  std::mutex patternLock_;
  std::shared_ptr<const Pattern> pattern_;
};

// Created when the program loads; never freed (threads may queue until the process ends).
extern TCallbackManager* CallbackManager;

// "Event=" + event, then CR + name + "=" + value for each field. A line break inside a value
// becomes " - ", so nothing a player or an API caller typed can add a line of its own.
std::string CallbackRecord(const std::string& event,
                           std::initializer_list<std::pair<std::string_view, std::string>> fields);
