#pragma once
// The list of logged-in players for the lobby's tab. Logins and logouts of many threads are
// collected in two queues; the thread "DX_Logins" (TLoginsThread) turns them once a second into
// one "Logins" changes packet for every listening session, while a session that has just logged
// in gets the whole list once. While both queues are empty the thread sleeps; the first login or
// logout queued wakes it to start its second (accounts/WriterSleep.h). A client whose list went wrong asks again (at most once a minute).
//
// The manager exists only while the game server runs (LoginsManager() is null otherwise): the
// game server makes it before it sets the running flag and drops it after the thread has ended.
//
// Lock order: the manager's Lock, then the session list's lock, then a session's Lock. Accounts
// are opened only after the manager's Lock is released.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accounts/WriterSleep.h"
#include "base/Clock.h"
#include "base/Json.h"
#include "base/TMREWLock.h"

class TEvent;
class TPlayerSession;

class TLoginsManager {
 public:
  static constexpr double kRefreshSeconds = 60;

  TLoginsManager();
  TLoginsManager(const TLoginsManager&) = delete;
  TLoginsManager& operator=(const TLoginsManager&) = delete;

  // A successful login of the session: its LogStage becomes 1 and its login is queued. Nothing for
  // a nil session or one without a player.
  void NewLogin(TPlayerSession* PS);
  // The end of the session's login: its Player and LogStage are cleared together, so a session is
  // logged out once however many threads end it; the name is queued and the account's LoggedIn
  // cleared. Returns the name that was logged out, empty when the session was not logged in.
  std::string NewLogout(TPlayerSession* PS);
  // Either queue holds an entry.
  bool QueueReady();
  // One pass: rebuilds the full list, sends it to the sessions that just logged in and the
  // changes to the others that listen.
  void BroadcastLogins();
  // The full list as of the last pass (Command, Clear, Total 0 before the first).
  TPacket GetLoginList();
  // Sends the session the full list unless it had it less than kRefreshSeconds ago.
  void RefreshLogins(TPlayerSession* PS);
  // The running count of logged-in players the changes packets carry.
  int32_t InOutTotal();

  // The thread's questions: before its wait, whether both queues are empty (it then sleeps until a
  // login or logout sets `wake`); at its pass, whether the pass broadcasts. ForgetThread: the
  // thread has ended, nothing wakes it any more.
  bool ThreadMaySleep(TEvent& wake);
  bool ThreadPassDue();
  void ForgetThread();

 private:
  struct LoginRecord {
    std::string Player, RealName, Location, Login;
  };
  // The real name the list shows (empty unless ClientRealNames) and the UTC login time.
  static LoginRecord RecordOf(TPlayerSession& PS);

  TMREWLock Lock;
  // Structured, not joined at "|": a "|" in a real name or a location never shifts a field.
  std::vector<LoginRecord> LoginQueue;
  std::vector<std::string> LogoutQueue;
  TPacket LogAllPacket;
  int32_t FInOutTotal = 0;
  TEvent* threadWake_ = nullptr;  // under Lock
  WriterSleep threadSleep_;       // under Lock
  // Under Lock, after a queue grew.
  void WakeThread();
};

// The list while the game server runs; null while it is stopped.
std::shared_ptr<TLoginsManager> LoginsManager();
// The game server's start makes a fresh list before it sets the running flag; its stop drops the
// list after the thread has ended. A caller holding the list keeps it alive until it lets go.
void CreateLoginsManager();
void FreeLoginsManager();
