/*
 * Drives the tournament start clock, the traffic report and the connection sweeps. A tournament
 * whose start time equals the current minute gets a count-down, and each pass, the loading one
 * included, takes one off it. The pass that finds enough players waiting, or the count at 0,
 * decides between starting and cancelling. The count is kept in the tournament between passes, so
 * its length in minutes holds only with one call of TourneyMinuteJobs per minute.
 */
#include "service/TimerJobs.h"

#include <chrono>
#include <thread>

#include "base/DXObject.h"
#include "base/DateText.h"
#include "base/LogSink.h"
#include "base/Money.h"
#include "base/TextHelpers.h"
#include "games/TournamentBase.h"
#include "games/TournamentList.h"
#include "log/TCallbackManager.h"
#include "net/TConnectData.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

namespace {

void TourneyMinute(TournamentBase& t, const std::string& now) {
  using namespace SysVars;
  // 1. Pre-registration has ended.
  if (t.PreRegPeriod() && !t.PreRegistration()) {
    t.SetPreRegPeriod(false);
    t.SetLobbyPacket();
    if (CallbackOn(CallbackTourneyTimer)) t.TimerCallback("RegOpens", t.RegMinutes());
  }
  // 2. The start time is reached.
  if (t.StartTime() == now) {
    // One more than the hold, because this same pass takes one off below: a hold of 5 is loaded as
    // 6 and stored as 5, and a hold of 0 brings the decision in this very minute.
    t.SetStartMinutes(t.StartTimeHold() + 1);
    // A tournament still resetting is told to stop; the short wait gives its status time to change
    // before the check below, which drops the count-down for any status but tsRegistering.
    if (t.GameStatus() == tsResetting) {
      t.SetStopReset(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // 3. The count-down to the start decision.
  if (t.StartMinutes() <= 0) return;
  const int minutes = t.StartMinutes() - 1;
  t.SetStartMinutes(minutes);
  if (t.GameStatus() != tsRegistering) {
    t.SetStartMinutes(0);
    t.SetNextStartTime();
    return;
  }
  // Read before UnregisterPlayers, so that the log line and the callback report the count that
  // fell short, such as 3/6.
  const int players = t.WaitCount();
  const int minPlayers = t.MinPlayers();
  // Enough players end the count-down early; too few wait until it reaches 0.
  if (players < minPlayers && minutes != 0) return;
  t.SetNextStartTime();
  t.SetPreRegPeriod(t.PreRegistration());
  if (players >= minPlayers) {
    // The tournament's own thread starts it.
    t.SetStartMinutes(0);
    t.SetStartReason(srTimer);
    return;
  }
  if (t.RecurMinutes() > 0) t.UnregisterPlayers();
  const std::string id = t.GameID();
  const std::string count = IntText(players) + "/" + IntText(minPlayers);
  LogEvent("Table", id + " did not meet min player requirement (" + count + ")");
  if (CallbackOn(CallbackTourneyCancel))
    CallbackManager->QueueAdd(CallbackRecord("TourneyCancel", {{"Name", id}, {"Players", count}}));
}

}  // namespace

void TourneyMinuteJobs() {
  if (!TournamentList) return;
  // Taken once, so that each tournament of the pass is compared with the same minute even when the
  // pass runs on into the next.
  const std::string now = DateTimeText(16, Now());
  try {
    for (const std::string& key : TournamentList->GetKeys()) {
      DXHold<TournamentBase> t(TournamentList->GetKeyObject(key));
      if (t) TourneyMinute(*t, now);
    }
  } catch (...) {
    // The clock tries again at the next minute.
  }
}

void LogTraffic() {
  // The seconds in the line are the configured interval, not a measured time.
  const int64_t in = GlobalVar->ResetBytesIn();
  const int64_t out = GlobalVar->ResetBytesOut();
  LogEvent("System", "Traffic - Seconds: " + SysVars::TrafficInterval->sValue() + ", Bytes in: " + IntText(in) +
                         ", Bytes out: " + IntText(out) + ", Total: " + IntText(in + out) +
                         ", Threads: " + IntText(GlobalVar->Threads()) +
                         ", CPU: " + FixedDecimalText(1, GlobalVar->CPUPercent()) + "%" +
                         ", Memory: " + IntText(GlobalVar->Memory()) + " kb");
}

void SweepConnections() {
  const int httpSweeps = ConnectData->KillIdleHTTP();
  const int wsSweeps = ConnectData->KillIdleTCP();
  const int httpRejects = ConnectData->ClearHTTPRejects();
  const int wsRejects = ConnectData->ClearTCPRejects();
  if (httpSweeps) LogEvent("Connect", "HTTP port sweeps: " + IntText(httpSweeps));
  if (wsSweeps) LogEvent("Connect", "WS port sweeps: " + IntText(wsSweeps));
  if (httpRejects) LogEvent("Connect", "HTTP port rejections: " + IntText(httpRejects));
  if (wsRejects) LogEvent("Connect", "WS port rejections: " + IntText(wsRejects));
}
