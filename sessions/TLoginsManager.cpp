/*
 * Turns single logins and logouts into broadcasts of the logged-in players. NewLogin and NewLogout
 * append to two queues under Lock and wake the thread; BroadcastLogins builds a full list from the
 * open sessions and a changes packet from the queues, and sends both after the lock is released.
 * GetLoginList and RefreshLogins serve the stored full packet between passes. Callers hold the
 * manager through a shared pointer, so one still in use outlives FreeLoginsManager.
 */
#include "sessions/TLoginsManager.h"

#include <mutex>

#include "accounts/TAccountData.h"
#include "base/DateText.h"
#include "base/TGUIUpdate.h"
#include "sessions/PacketCatalogue.h"
#include "sessions/SessionWalk.h"
#include "sessions/TPlayerSession.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

std::mutex g_managerLock;
std::shared_ptr<TLoginsManager> g_manager;

// The packets carry the list as four parallel arrays. Add appends to all four together, so one
// index means the same player in each.
struct Columns {
  std::vector<std::string> Player, RealName, Location, Login;
  void Add(std::string player, std::string realName, std::string location, std::string login) {
    Player.push_back(std::move(player));
    RealName.push_back(std::move(realName));
    Location.push_back(std::move(location));
    Login.push_back(std::move(login));
  }
  void Put(PacketBuilder& b) const {
    b.Raw("Player", JsonArray(Player, true))
        .Raw("RealName", JsonArray(RealName, true))
        .Raw("Location", JsonArray(Location, true))
        .Raw("Login", JsonArray(Login, true));
  }
};

}  // namespace

std::shared_ptr<TLoginsManager> LoginsManager() {
  std::lock_guard<std::mutex> guard(g_managerLock);
  return g_manager;
}

void CreateLoginsManager() {
  auto fresh = std::make_shared<TLoginsManager>();
  std::lock_guard<std::mutex> guard(g_managerLock);
  g_manager = std::move(fresh);
}

void FreeLoginsManager() {
  // Swapped out under the mutex but released after it, so a destructor that runs here does not
  // hold up callers of LoginsManager.
  std::shared_ptr<TLoginsManager> old;
  {
    std::lock_guard<std::mutex> guard(g_managerLock);
    old.swap(g_manager);
  }
}

TLoginsManager::TLoginsManager() { LogAllPacket = PacketBuilder("LoginsFull").Number("Total", 0).Packet(); }

// A snapshot: the queued record keeps these values even if the session changes before the next
// pass.
TLoginsManager::LoginRecord TLoginsManager::RecordOf(TPlayerSession& PS) {
  const bool realNames = SysVars::ClientRealNames->bValue();
  return {PS.Player(), realNames ? PS.RealName() : std::string(), PS.Location(),
          LocalToUTCText(DateTimeText(19, PS.LoggedIn()), 19)};
}

void TLoginsManager::NewLogin(TPlayerSession* PS) {
  if (!PS) return;
  LoginRecord record = RecordOf(*PS);
  if (record.Player.empty()) return;
  TWriteGuard guard(Lock);
  // Stage and queue entry are set under one write lock, so a pass sees both or neither: stage 1
  // earns this session the full list, the record tells the others.
  PS->SetLogStage(1);
  LoginQueue.push_back(std::move(record));
  WakeThread();
}

std::string TLoginsManager::NewLogout(TPlayerSession* PS) {
  if (!PS) return {};
  std::string player;
  {
    TWriteGuard guard(Lock);
    player = PS->EndLogin();
    if (player.empty()) return {};
    LogoutQueue.push_back(player);
    WakeThread();
  }
  if (AccountList) {
    DXHold<TAccountData> account(AccountList->GetKeyObject(player));
    if (account) {
      account->SetLoggedIn(false);
      account.reset();
      if (AccountUpdates) AccountUpdates->QueueAdd("Ref", player);
    }
  }
  return player;
}

// threadWake_ is null until the thread first asks whether it may sleep; what is queued before that
// waits for an ordinary pass.
void TLoginsManager::WakeThread() {
  if (threadWake_) threadSleep_.Queued(*threadWake_);
}

// Shares the write lock with the queueing methods: an entry comes either before this look and is
// seen, or after it and finds the event to set.
bool TLoginsManager::ThreadMaySleep(TEvent& wake) {
  TWriteGuard guard(Lock);
  threadWake_ = &wake;
  return threadSleep_.MaySleep(LoginQueue.empty() && LogoutQueue.empty());
}

bool TLoginsManager::ThreadPassDue() {
  TWriteGuard guard(Lock);
  return threadSleep_.PassDue();
}

void TLoginsManager::ForgetThread() {
  TWriteGuard guard(Lock);
  threadWake_ = nullptr;
  threadSleep_.Forget();
}

bool TLoginsManager::QueueReady() {
  TReadGuard guard(Lock);
  return !LoginQueue.empty() || !LogoutQueue.empty();
}

void TLoginsManager::BroadcastLogins() {
  SessionHolds fullTo, changesTo;
  std::string fullJson, changesJson;
  {
    TWriteGuard guard(Lock);
    const bool realNames = SysVars::ClientRealNames->bValue();
    Columns listed;
    // One walk does two jobs: the lambda lists the players of sessions above stage 0, and its
    // return value picks the sessions that get a packet. A visitor without a player at stage 2
    // receives but is not listed.
    SessionHolds listening = OpenSessionsWhere([&](TPlayerSession& s) {
      const int stage = s.LogStage();
      if (stage <= 0) return false;
      std::string player = s.Player();
      if (!player.empty())
        listed.Add(std::move(player), realNames ? s.RealName() : std::string(), s.Location(),
                   LocalToUTCText(DateTimeText(19, s.LoggedIn()), 19));
      return stage == 1 || stage == 2;
    });

    PacketBuilder full("LoginsFull");
    full.Number("Total", static_cast<int64_t>(listed.Player.size()));
    listed.Put(full);
    TPacket fullPacket = full.Packet();

    // The total moves by the queues, not by the size of the full list: 10 before, 3 logouts and 2
    // logins give 10 - 3 + 2 = 9.
    int32_t total = FInOutTotal - static_cast<int32_t>(LogoutQueue.size());
    Columns joined;
    for (const LoginRecord& r : LoginQueue) joined.Add(r.Player, r.RealName, r.Location, r.Login);
    total += static_cast<int32_t>(LoginQueue.size());
    PacketBuilder changes("LoginsChanges");
    changes.Raw("Remove", JsonArray(LogoutQueue, true)).Number("Total", total);
    joined.Put(changes);
    changesJson = changes.Json();
    fullJson = fullPacket.Json();

    // Only a build that went through changes anything: a failed pass leaves the queues, the total
    // and the sessions' stages for the next one.
    const TDateTime now = Now();
    // The stage is read again because SetLogStage can change it without the manager's Lock; a
    // session now at 0 gets neither packet.
    for (DXHold<TPlayerSession>& s : listening) {
      const int stage = s->LogStage();
      if (stage == 1) {
        s->SetLoginsRefresh(now);
        s->SetLogStage(2);
        fullTo.push_back(std::move(s));
      } else if (stage == 2) {
        changesTo.push_back(std::move(s));
      }
    }
    LogAllPacket = std::move(fullPacket);
    FInOutTotal = total;
    LoginQueue.clear();
    LogoutQueue.clear();
  }
  for (DXHold<TPlayerSession>& s : fullTo) s->SendPacketJson(fullJson);
  for (DXHold<TPlayerSession>& s : changesTo) s->SendPacketJson(changesJson);
}

TPacket TLoginsManager::GetLoginList() {
  TReadGuard guard(Lock);
  return LogAllPacket;
}

void TLoginsManager::RefreshLogins(TPlayerSession* PS) {
  if (!PS) return;
  // Times count in days, so the difference is scaled to seconds: 59.9995 passes the test below,
  // 59.9 returns without a packet. A stored time of 0 lies so far back that the list is sent.
  const TDateTime now = Now();
  // A millisecond of slack for the rounding of the day fractions.
  if ((now - PS->LoginsRefresh()) * kSecondsPerDay < kRefreshSeconds - 0.001) return;
  PS->SetLoginsRefresh(now);
  PS->SendPacket(GetLoginList());
}

int32_t TLoginsManager::InOutTotal() {
  TReadGuard guard(Lock);
  return FInOutTotal;
}
