/*
 * Ends player sessions and takes their players out of the games. The sweep and the logout of all
 * walk the keys of PlayerSessions, open each session with a hold and work on it under its
 * PlayerLock: end its commands, queue the player's removal on tables and tournaments, tell
 * SessionUpdates, then either remove the session or send it a notice. A failure with one session
 * is logged and the walk goes on. The in-play sums walk the same game lists but only read.
 */
#include "sessions/SessionSweeps.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/Clock.h"
#include "base/ExceptionLog.h"
#include "base/LogSink.h"
#include "base/NetHelpers.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "games/CommandRecord.h"
#include "games/RingGameBase.h"
#include "games/RingGameList.h"
#include "games/TournamentBase.h"
#include "games/TournamentList.h"
#include "log/TCallbackManager.h"
#include "sessions/TPlayerSession.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

std::atomic<uint32_t> clockSpeed{1};

void LogoutCallback(const std::string& player) {
  if (SysVars::CallbackOn(SysVars::CallbackLogout) && CallbackManager)
    CallbackManager->QueueAdd(CallbackRecord("Logout", {{"Player", player}}));
}

// A minute count as a day fraction on the periodic threads' clock.
double Minutes(int minutes) { return minutes / 1440.0 / static_cast<double>(clockSpeed.load()); }

}  // namespace

// Minutes divides by the speed, so 0 is stored as 1. At speed 60 a limit of 30 minutes becomes 30
// / 1440 / 60 of a day, half a minute.
void SetSessionClockSpeed(uint32_t speed) { clockSpeed.store(speed == 0 ? 1 : speed); }

void RemoveFromRingGames(const std::string& Player) {
  if (!RingGameList || Player.empty()) return;
  for (const std::string& key : RingGameList->GetKeys()) {
    DXHold<RingGameBase> game(RingGameList->GetKeyObject(key));
    // The key list is a copy, so a table may be gone by now and give an empty hold.
    if (!game) continue;
    // A command of a player's session running at the table now may be his, queued before his login
    // ended, and may still put him on the list or in a seat: the records go after it whatever the
    // table shows now (they change nothing when it did neither).
    const bool running = game->SessionCommandRuns();
    if (running || game->WaitPosition(Player) > 0)
      game->QueueAdd("Command=Unregister|Player=" + Player + "|Lang=" + IntText(game->WaitLanguage(Player)));
    if (running || game->PlayerToSeat(Player) > 0) game->QueueAdd("Command=UnseatPlayer|Player=" + Player);
  }
}

void UnregisterFromTournaments(const std::string& Player, bool Force) {
  if (!TournamentList || Player.empty()) return;
  for (const std::string& key : TournamentList->GetKeys()) {
    DXHold<TournamentBase> t(TournamentList->GetKeyObject(key));
    // A player who is not on the list still counts while a session command runs, as that command
    // may be registering him.
    if (!t || (t->WaitPosition(Player) <= 0 && !t->SessionCommandRuns())) continue;
    if (!Force && !t->UnregLogout()) continue;
    // A name that could change the record's shape (no account has one) queues nothing.
    const CommandRecord record =
        CommandRecord("Unregister").Text("Player", Player).Int("Lang", t->WaitLanguage(Player));
    if (record.Ok()) t->QueueAdd(record.Text());
  }
}

TMoney RingGameInPlay(const std::string& Player, bool Primary) {
  TMoney sum;
  if (!RingGameList || Player.empty()) return sum;
  for (const std::string& key : RingGameList->GetKeys()) {
    DXHold<RingGameBase> game(RingGameList->GetKeyObject(key));
    if (!game || game->PrimaryCurrency() != Primary || game->GameStatus() == rsClosed) continue;
    // The balance packet is read as lines with the player's name as the key.
    sum += TextToMoney(TPacket::FromLines(game->GetBalancePacket()).Value(Player), TMoney());
  }
  return sum;
}

TMoney TournamentInPlay(const std::string& Player, bool Primary) {
  TMoney sum;
  if (!TournamentList || Player.empty()) return sum;
  for (const std::string& key : TournamentList->GetKeys()) {
    DXHold<TournamentBase> t(TournamentList->GetKeyObject(key));
    if (!t || t->PrimaryCurrency() != Primary || t->WaitPosition(Player) <= 0 || !t->PlayerPaid(Player)) continue;
    // Counts each tournament once: a paid buy-in of 100 with a fee of 10 adds 110, and an unpaid
    // registration adds nothing.
    sum += t->BuyIn() + t->EntryFee();
  }
  return sum;
}

void KillInactiveSessions() {
  if (!PlayerSessions) return;
  const TDateTime now = Now();
  const TDateTime disconCutoff = now - Minutes(SysVars::MaxDisconMinutes->iValue());
  const int idleMinutes = SysVars::MaxIdleMinutes->iValue();
  // A cutoff of 0 turns the idle check off, as real action times lie after it.
  const TDateTime idleCutoff = idleMinutes != 0 ? now - Minutes(idleMinutes) : 0;
  for (const std::string& key : PlayerSessions->GetKeys()) {
    DXHold<TPlayerSession> ps(PlayerSessions->GetKeyObject(key));
    if (!ps) continue;
    // Declared after ps so that it unlocks first: the mutex belongs to the session, and after
    // RemoveObject this hold may be the last thing keeping the object alive.
    std::lock_guard<std::recursive_mutex> guard(ps->PlayerLock);
    try {
      const TDateTime disconnected = ps->Disconnected();
      const bool idle = ps->LastAction() < idleCutoff;
      // Idle sessions end whether connected or not; the other limit applies only once a disconnect
      // time is set, as 0 means none.
      if (!idle && !(disconnected != 0 && disconnected < disconCutoff)) continue;
      const std::string id = ps->ID();
      const std::string player = ps->Player();
      ps->EndCommands();
      if (!player.empty()) {
        RemoveFromRingGames(player);
        UnregisterFromTournaments(player, false);
      }
      if (SessionUpdates) SessionUpdates->QueueAdd("Del", id);
      const std::string text = "Connection " + id + " expired" + (idle ? " (max idle)" : "") + " for " +
                               (player.empty() ? "IP " + ps->IP() : player) + ", PC " + ps->PC();
      if (!player.empty()) LogoutCallback(player);
      LogEvent("Connect", text);
      RefreshDirectory();
      // A session without a live connection goes at once; a connected one gets its notice first.
      if (disconnected != 0 || !ps->Connection())
        PlayerSessions->RemoveObject(ps.get());
      else
        ps->SendKillMessage(LangVars::MessageSessionExpired->Value(ps->Language()));
      EndSessionLogin(*ps);
    } catch (...) {
      LogExceptionLines("KillInactiveSessions", CurrentExceptionMessage());
    }
  }
}

// The caller must hold ps open through the call, since RemoveObject may run while PlayerLock, a
// member of ps, is still locked. PlayerSessions must be set as well.
bool LogoutSession(TPlayerSession& ps, LogoutCause cause) {
  std::lock_guard<std::recursive_mutex> guard(ps.PlayerLock);
  const std::string id = ps.ID();
  const std::string player = ps.Player();
  std::string name;
  // Commands end before the removal records are queued, so the records come after what the session
  // queued earlier.
  ps.EndCommands();
  if (!player.empty()) {
    RemoveFromRingGames(player);
    UnregisterFromTournaments(player, false);
    EndSessionLogin(ps);
    LogoutCallback(player);
    name = player;
  } else {
    name = IPWithProxyText(ps.IP(), ps.ProxyIP());
  }
  if (SessionUpdates) SessionUpdates->QueueAdd("Del", id);
  LogEvent("Logout", name + " logged out session " + id + ", PC " + ps.PC());
  RefreshDirectory();
  if (ps.Disconnected() != 0 || !ps.Connection()) {
    PlayerSessions->RemoveObject(&ps);
    return false;
  }
  ps.SendKillMessage(cause == LogoutCause::ServiceStop ? std::string(kServiceStopNotice)
                                                      : LangVars::MessageTerminated->Value(ps.Language()));
  return true;
}

void LogoutAllSessions(LogoutCause cause) {
  if (!PlayerSessions) return;
  bool noticesSent = false;
  for (const std::string& key : PlayerSessions->GetKeys()) {
    DXHold<TPlayerSession> ps(PlayerSessions->GetKeyObject(key));
    if (!ps) continue;
    // One session's failure must not leave the others logged in.
    try {
      // The call stands left of the "or", so it runs for every session; the other way round, the
      // first true would skip the remaining logouts.
      noticesSent = LogoutSession(*ps, cause) || noticesSent;
    } catch (...) {
      LogExceptionLines("LogoutAllSessions", CurrentExceptionMessage());
    }
  }
  // Every notice was handed to its connection's thread; one grace for all of them.
  if (noticesSent) std::this_thread::sleep_for(std::chrono::milliseconds(kLogoutGraceMs));
}
