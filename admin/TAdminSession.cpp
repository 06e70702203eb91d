/*
 * Carries one console's traffic in both directions. An incoming command passes the login and
 * session checks, runs its handler and leaves its answers in the queue, which ReleasePacket
 * empties one frame at a time. Other threads reach the same queue, directly or through Gate, which
 * holds back a view's updates while that view's full reply is being built. Locks nest in one
 * order, the view's lock, then heldLock_, then Lock; taking them in another order could deadlock.
 */
#include "admin/TAdminSession.h"

#include "accounts/StoredChanges.h"
#include "accounts/TAdminRights.h"
#include "admin/AdminCommands.h"
#include "admin/StoredTextCheck.h"
#include "base/Clock.h"
#include "base/LogSink.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "net/WebSocketFrames.h"
#include "platform/NetError.h"

DXObjectList* AdminSessions = nullptr;
namespace {
DXGlobalList adminSessionsOwner(AdminSessions);
}  // namespace

// Members are initialised in the order the class declares them, so FCreated is ready when
// FLastAction copies it. FPing starts at the current tick, so the first ping waits a full interval
// after the session's creation.
TAdminSession::TAdminSession(platform::NetConnection* AConnection, const std::string& AID, const std::string& AIP,
                             const std::string& AProxyIP)
    : FID(AID), FIP(AIP), FProxyIP(AProxyIP), FCreated(Now()), FConnection(AConnection), FLastAction(FCreated),
      FPing(TickCount32()) {}

// ---------------------------------------------------------------- properties

platform::NetConnection* TAdminSession::Connection() {
  TReadGuard g(Lock);
  return FConnection;
}
void TAdminSession::SetConnection(platform::NetConnection* v) {
  TWriteGuard g(Lock);
  FConnection = v;
}
TDateTime TAdminSession::Created() { return FCreated; }
std::string TAdminSession::Download() {
  TReadGuard g(Lock);
  return FDownload;
}
void TAdminSession::SetDownload(const std::string& v) {
  TWriteGuard g(Lock);
  FDownload = v;
  FDownloadMs = ClockMs();
}
// A wrong key changes nothing, but the right key removes the entry even when it is too old, and
// File is then left untouched. With nothing pending the search gives npos, which cannot equal the
// key's length. An age of exactly 600000 ms still counts as fresh.
bool TAdminSession::TakeDownload(const std::string& Key, std::string& File) {
  TWriteGuard g(Lock);
  const size_t eq = FDownload.find('=');
  if (Key.empty() || eq != Key.size() || FDownload.compare(0, eq, Key) != 0) return false;
  const bool fresh = ClockMs() - FDownloadMs <= kDownloadLifeMs;
  if (fresh) File = FDownload.substr(eq + 1);
  FDownload.clear();
  return fresh;
}
std::string TAdminSession::IP() { return FIP; }
TDateTime TAdminSession::LastAction() {
  TReadGuard g(Lock);
  return FLastAction;
}
void TAdminSession::SetLastAction(TDateTime v) {
  TWriteGuard g(Lock);
  FLastAction = v;
}
TDateTime TAdminSession::LoggedIn() {
  TReadGuard g(Lock);
  return FLoggedIn;
}
void TAdminSession::SetLoggedIn(TDateTime v) {
  TWriteGuard g(Lock);
  FLoggedIn = v;
}
std::string TAdminSession::ProxyIP() { return FProxyIP; }
std::string TAdminSession::RingView() {
  TReadGuard g(Lock);
  return FRingView;
}
void TAdminSession::SetRingView(const std::string& v) {
  TWriteGuard g(Lock);
  FRingView = v;
}
std::string TAdminSession::TrnyView() {
  TReadGuard g(Lock);
  return FTrnyView;
}
void TAdminSession::SetTrnyView(const std::string& v) {
  TWriteGuard g(Lock);
  FTrnyView = v;
}
std::string TAdminSession::UserName() {
  TReadGuard g(Lock);
  return FUserName;
}
void TAdminSession::SetUserName(const std::string& v) {
  TWriteGuard g(Lock);
  FUserName = v;
}

// Opening a view does not bypass its rights: where a view names one, Gate still asks for it on
// each packet.
void TAdminSession::OpenAllViews() {
  for (std::atomic<bool>* flag : {&AccountsOk, &AdminConnectionsOk, &BlacklistOk, &ConnectionsOk, &EMailListsOk,
                                  &ErrorsOk, &EventsOk, &RingGamesOk, &TournamentsOk})
    flag->store(true);
}

// ---------------------------------------------------------------- queue

void TAdminSession::QueueAdd(const std::string& ACommand) {
  // ending_ is tested under the same lock that QueueLast sets it under, so no packet can slip in
  // behind the last one. When the queue is full the new packet is lost, not the oldest.
  TWriteGuard g(Lock);
  if (ending_.load()) return;
  if (FQueue.size() >= kQueueMax) {
    ++dropped_;
    return;
  }
  FQueue.push_back(ACommand);
  queued_.store(FQueue.size(), std::memory_order_relaxed);
  // Woken under the lock, so SetConnection cannot replace the pointer between the test and the
  // call.
  if (FConnection) FConnection->Wake();
}

void TAdminSession::QueueLast(const std::string& ACommand) {
  TWriteGuard g(Lock);
  if (ending_.load()) return;
  // Past the bound too: it is what closes the connection.
  FQueue.push_back(ACommand);
  queued_.store(FQueue.size(), std::memory_order_relaxed);
  ending_.store(true);
  if (FConnection) FConnection->Wake();
}

void TAdminSession::QueueClear() {
  TWriteGuard g(Lock);
  std::deque<std::string>().swap(FQueue);
  queued_.store(0, std::memory_order_relaxed);
}

std::string TAdminSession::QueueNext() {
  TWriteGuard g(Lock);
  if (FQueue.empty()) return {};
  std::string text = std::move(FQueue.front());
  FQueue.pop_front();
  queued_.store(FQueue.size(), std::memory_order_relaxed);
  return text;
}

size_t TAdminSession::QueueCount() {
  TReadGuard g(Lock);
  return FQueue.size();
}

uint64_t TAdminSession::QueueDropped() {
  TReadGuard g(Lock);
  return dropped_;
}

void TAdminSession::SendPacket(const TPacket& Packet) {
  if (Packet.empty()) return;
  QueueAdd(Packet.Json());
}

void TAdminSession::AdminMessage(const std::string& Msg) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A CR LF pair counts as one break, so a, CR LF, b gives two lines. Because the test is <=, an
  // empty message still yields one empty line, and a trailing break adds one.
  while (start <= Msg.size()) {
    size_t end = Msg.find_first_of("\r\n", start);
    if (end == std::string::npos) end = Msg.size();
    lines.push_back(Msg.substr(start, end - start));
    if (end + 1 < Msg.size() && Msg[end] == '\r' && Msg[end + 1] == '\n') ++end;
    start = end + 1;
  }
  TPacket packet;
  packet.AddText("Command", "AdminMessage");
  packet.Add("Message", JsonArray(lines, true));
  SendPacket(packet);
}

bool TAdminSession::ReleasePacket(platform::NetConnection& IO) {
  const uint32_t now = TickCount32();
  std::string text = QueueNext();
  if (text.empty()) {
    // Unsigned subtraction stays right when the tick counter wraps: now 5 and FPing 4294967290
    // give 11. A session that is ending sends no more pings.
    if (ending_.load() || static_cast<uint32_t>(now - FPing.load()) <= kPingMs) return false;
    text = R"({"Command":"Ping"})";
  }
  FPing.store(now);
  try {
    IO.Write(WebSocketFrames::TextFrame(text), WebSocketFrames::kWriteStallMs);
    return true;
  } catch (const platform::NetError&) {
    IO.Shutdown();
    return false;
  }
}

uint32_t TAdminSession::MsUntilNextWrite() {
  if (queued_.load(std::memory_order_relaxed) > 0) return 0;
  const uint32_t idle = static_cast<uint32_t>(TickCount32() - FPing.load());
  // The extra millisecond matches ReleasePacket, which pings only when more than kPingMs has
  // passed: after 15000 ms idle the wait is 5001, ending at 20001.
  return idle > kPingMs ? 0 : kPingMs - idle + 1;
}

// ---------------------------------------------------------------- dispatch

void TAdminSession::ProcessPacket(const TPacket& Packet) {
  const std::string command = Packet.Value("Command");
  const std::string sessionID = Packet.Value("SessionID");
  const std::string user = UserName();
  // Without a user name, or with a session ID other than this one's, only these three commands go
  // on; others are dropped without an answer.
  if (user.empty() || sessionID != FID) {
    if (command != "AdminLoginRequest" && command != "AdminLogin" && command != "AdminReconnect") return;
  }
  TAdminHandler handler = FindAdminCommand(command);
  if (!handler) {
    // Logged without what could steer a terminal or a reader of the log (escapes, overrides).
    LogError(user + " (" + FID + ") unknown command: " + WithoutFormatControls(LineBreaksToDashes(command)));
    return;
  }
  LogEvent("Admin", command + " from " + FID + (user.empty() ? std::string() : " (" + user + ")"));
  SetLastAction(Now());
  // What a command stores, logs or answers is read again by people and programs.
  if (const std::string fault = PacketTextFault(Packet); !fault.empty()) {
    AdminMessage(fault);
  } else {
    handler(*this, Packet);
    // This connection's thread alone sends its packets, after this returns: the answers go once the
    // command's changes are stored (a kill after the answer must not undo what it says was done).
    if (!WaitThreadChangesStored()) AdminMessage(kChangesNotStored);
  }
  if (AdminSessionUpdates) AdminSessionUpdates->QueueAdd("Ref", FID);
}

void TAdminSession::KillDuplicates() {
  const std::string user = UserName();
  if (user.empty()) return;
  // The loop works on a list of keys taken beforehand; a key that no longer gives an object is
  // passed over.
  for (const std::string& key : AdminSessions->GetKeys()) {
    DXHold<TAdminSession> other(AdminSessions->GetKeyObject(key));
    if (!other || other.get() == this) continue;
    bool killed = false;
    {
      // Testing and clearing the name under one write lock lets only one caller claim the session.
      // The block ends before QueueLast, which takes the same Lock itself.
      TWriteGuard g(other->Lock);
      if (other->FUserName == user) {
        other->FUserName.clear();
        killed = true;
      }
    }
    if (!killed) continue;
    TPacket packet;
    packet.AddText("Command", "AdminLogout");
    packet.AddText("Message", "Your session has been terminated. Another user with this ID (" + user +
                                  ") has logged in from another location.");
    // Its last packet: the server closes the connection after it, as for a terminated console.
    other->QueueLast(packet.Json());
  }
}

// ---------------------------------------------------------------- rights

bool TAdminSession::HasRight(const std::string& Key, bool write) {
  TWriteGuard g(Lock);
  if (FUserName == kAdministrator) return true;
  auto it = FRights.find(Key);
  if (it == FRights.end()) return false;
  // Read allows reading only and ReadWrite allows both; an absent key allows neither.
  return write ? it->second == "ReadWrite" : !it->second.empty();
}

bool TAdminSession::AdminRead(const std::string& Key) { return HasRight(Key, false); }
bool TAdminSession::AdminWrite(const std::string& Key) { return HasRight(Key, true); }

bool TAdminSession::CreatorTest(const std::string& Creator, const char* key, bool write) {
  if (Creator == UserName()) return true;
  return HasRight(key, write);
}

void TAdminSession::SetRightsJson(const std::string& RightsJson) {
  // Parsed into a local map first, so the lock is held only for the exchange and no rights test
  // sees a half-filled set.
  std::map<std::string, std::string, TextLess> rights;
  for (const std::string& line : ParseJsonObject(RightsJson))
    rights[std::string(LineName(line))] = std::string(LineValue(line));
  TWriteGuard g(Lock);
  FRights = std::move(rights);
}

void TAdminSession::LoadRights(const std::string& Profile) {
  SetRightsJson(AdminRights ? AdminRights->GetRights(Profile) : std::string());
}

void TAdminSession::Gate(std::mutex& view, std::atomic<bool>& open, const char* right1, const char* right2,
                         const std::string& Json) {
  std::lock_guard<std::mutex> g(view);
  if (right1 && !AdminRead(right1)) return;
  if (right2 && !AdminRead(right2)) return;
  {
    std::lock_guard<std::mutex> h(heldLock_);
    // The key's presence marks a build in progress, even with no updates waiting. It is tested
    // before the open flag, so updates are kept during a first build, when the view is still
    // closed.
    if (auto it = held_.find(&view); it != held_.end()) {
      if (it->second.size() < kQueueMax) {
        it->second.push_back(Json);
      } else {
        TWriteGuard q(Lock);
        ++dropped_;
      }
      return;
    }
  }
  if (!open.load()) return;
  QueueAdd(Json);
}

TAdminSession::ViewBuild::ViewBuild(TAdminSession& Session, std::mutex& View) : session_(Session), view_(View) {
  std::lock_guard<std::mutex> g(view_);
  std::lock_guard<std::mutex> h(session_.heldLock_);
  session_.held_[&view_].clear();
}

TAdminSession::ViewBuild::~ViewBuild() {
  // After End the mark is gone, and erasing again could remove that of a newer build of the same
  // view.
  if (ended_) return;
  std::lock_guard<std::mutex> g(view_);
  std::lock_guard<std::mutex> h(session_.heldLock_);
  session_.held_.erase(&view_);
}

void TAdminSession::ViewBuild::End(std::atomic<bool>& Open, const TPacket& Reply) {
  // Holding the view's lock to the end fixes the order: the reply, the waiting updates, then
  // whatever Gate brings next. Released earlier, a fresh update could overtake older ones.
  std::lock_guard<std::mutex> g(view_);
  session_.SendPacket(Reply);
  std::vector<std::string> waiting;
  {
    std::lock_guard<std::mutex> h(session_.heldLock_);
    auto it = session_.held_.find(&view_);
    if (it != session_.held_.end()) {
      waiting = std::move(it->second);
      session_.held_.erase(it);
    }
  }
  for (const std::string& json : waiting) session_.QueueAdd(json);
  Open = true;
  ended_ = true;
}
