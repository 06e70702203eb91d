/*
 * Buffers event records between the threads that report them and the poster that takes them out,
 * and tests chat text against the configured expression. QueueAdd stamps a record, may log it,
 * then queues it; QueueNext removes the oldest with its afterPost. Both deques and the drop
 * counters change under Lock, while error lines and afterPost calls wait until it is released. The
 * compiled expression has its own mutex, so matching does not hold up the queue.
 */
#include "log/TCallbackManager.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "base/Clock.h"
#include "base/DateText.h"
#include "base/LogSink.h"
#include "base/TextHelpers.h"
#include "log/TLogData.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

TCallbackManager* CallbackManager = new TCallbackManager;

namespace {

// A lobby-chat expression that backtracks without end must not hold up the caller (a chat line of
// a player): the match gives up after this many steps and counts as no match.
constexpr uint32_t kMatchLimit = 1000000;
constexpr uint32_t kDepthLimit = 10000;

}  // namespace

// One compiled expression with the setting text it came from; Code is null when it did not compile.
struct TCallbackManager::Pattern {
  std::string Source;
  pcre2_code* Code = nullptr;
  pcre2_match_context* Context = nullptr;
  // Both PCRE2 free functions accept null, so a pattern that did not compile is destroyed the same
  // way.
  ~Pattern() {
    pcre2_match_context_free(Context);
    pcre2_code_free(Code);
  }
};

TCallbackManager::TCallbackManager() : PauseEvent(false, false) {}

TCallbackManager::~TCallbackManager() = default;

void TCallbackManager::QueueAdd(const std::string& event) { QueueAdd(event, {}); }

void TCallbackManager::QueueAdd(const std::string& event, std::function<void()> afterPost) {
  bool firstDrop = false;
  try {
    const TDateTime now = Now();
    std::string record = event + "\rTime=" + DateTimeText(19, now);
    TWriteGuard guard(Lock);
    // Logging comes before the bound check, so a record dropped from the queue still reaches the
    // log. The logged text lacks Index, which is known only once AddCallback returns.
    if (SysVars::CallbackFileSave->bValue() && LogData)
      record += "\rIndex=" + IntText(LogData->AddCallback(DateTimeText(10, now), record));
    if (!Trim(SysVars::CallbackURL->sValue()).empty()) {
      if (Queue.size() >= kMaxQueued) {
        ++dropped_;
        ++droppedSinceRecovery_;
        // True only for the first drop of a run; the next accepted record clears dropping_, so a
        // later run logs its own line.
        firstDrop = !dropping_;
        dropping_ = true;
      } else {
        Queue.push_back(std::move(record));
        AfterPost.push_back(std::move(afterPost));
        // A moved-from std::function has an unspecified value; clearing it keeps the call at the
        // end from running for a queued record.
        afterPost = nullptr;
        dropping_ = false;
        PauseEvent.SetEvent();
      }
    }
  } catch (...) {
    // Out of memory at worst; the caller's action must not fail for its callback.
  }
  if (firstDrop) LogError(kQueueFullText);
  // Not queued for posting: nothing will post it.
  if (afterPost) afterPost();
}

std::shared_ptr<const TCallbackManager::Pattern> TCallbackManager::CurrentPattern(const std::string& source) {
  std::lock_guard<std::mutex> lk(patternLock_);
  // A failed compile is cached too, so a bad expression is not compiled again for each chat line.
  // The shared pointer keeps a replaced pattern alive while another thread still matches with it.
  if (pattern_ && pattern_->Source == source) return pattern_;
  auto p = std::make_shared<Pattern>();
  p->Source = source;
  int error = 0;
  PCRE2_SIZE offset = 0;
  p->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                          PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
  if (p->Code) {
    p->Context = pcre2_match_context_create(nullptr);
    if (p->Context) {
      pcre2_set_match_limit(p->Context, kMatchLimit);
      pcre2_set_depth_limit(p->Context, kDepthLimit);
    }
  }
  pattern_ = p;
  return p;
}

bool TCallbackManager::LobbyChatMatch(const std::string& chat) {
  const std::string source = SysVars::CallbackLobbyChatRegEx->sValue();
  if (source.empty()) return true;
  try {
    std::shared_ptr<const Pattern> p = CurrentPattern(source);
    if (!p->Code || !p->Context) return false;
    // Match data is written during a match, so each call makes its own and threads can share the
    // pattern.
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(p->Code, nullptr);
    if (!md) return false;
    const int rc = pcre2_match(p->Code, reinterpret_cast<PCRE2_SPTR>(chat.data()), chat.size(), 0, 0, md, p->Context);
    pcre2_match_data_free(md);
    // PCRE2 reports no match and errors, a reached limit included, as negative numbers.
    return rc >= 0;
  } catch (...) {
    return false;
  }
}

bool TCallbackManager::Reset() {
  TReadGuard guard(Lock);
  return reset_;
}

void TCallbackManager::SetReset(bool value) {
  TWriteGuard guard(Lock);
  reset_ = value;
}

bool TCallbackManager::QueueNext(std::string& record, std::function<void()>* afterPost) {
  uint64_t recovered = 0;
  std::function<void()> after;
  {
    TWriteGuard guard(Lock);
    if (Queue.empty()) {
      record.clear();
      return false;
    }
    record = std::move(Queue.front());
    Queue.pop_front();
    after = std::move(AfterPost.front());
    AfterPost.pop_front();
    // Drops are reported when the backlog is gone: if 3 records were dropped at the bound, the
    // call that takes the last waiting one logs 3 and restarts this count. dropped_ keeps its
    // total.
    if (Queue.empty() && droppedSinceRecovery_ > 0) {
      recovered = droppedSinceRecovery_;
      droppedSinceRecovery_ = 0;
    }
  }
  if (recovered > 0) LogError("Callback queue recovered; " + IntText(static_cast<int64_t>(recovered)) + " events were dropped");
  if (afterPost) *afterPost = std::move(after);
  else if (after) after();
  return true;
}

int TCallbackManager::QueueCount() {
  TReadGuard guard(Lock);
  return static_cast<int>(Queue.size());
}

uint64_t TCallbackManager::Dropped() {
  TReadGuard guard(Lock);
  return dropped_;
}

void TCallbackManager::Clear() {
  TWriteGuard guard(Lock);
  Queue.clear();
  AfterPost.clear();
  dropping_ = false;
  droppedSinceRecovery_ = 0;
}

std::string CallbackRecord(const std::string& event,
                           std::initializer_list<std::pair<std::string_view, std::string>> fields) {
  // Event and field values lose their line breaks, but field names are appended as given, so
  // callers must pass names without any. Event "Login" with field Player "Ann" gives
  // "Event=Login", a carriage return, then "Player=Ann".
  std::string record = "Event=" + LineBreaksToDashes(event);
  for (const auto& [name, value] : fields) {
    record += '\r';
    record.append(name);
    record += '=';
    record += LineBreaksToDashes(value);
  }
  return record;
}
