/*
 * Collects the server's figures into GlobalVar and sends them out from there. RefreshStatus stores
 * them first and broadcasts last, because StatusMessage reads nothing but that global state. The
 * up-time is worked out from a base time kept between refreshes, so it survives a clock that is
 * set back.
 */
#include "service/StatusReport.h"

#include <cmath>

#include "admin/Broadcasts.h"
#include "base/Json.h"
#include "base/Money.h"
#include "base/NetHelpers.h"
#include "base/ProcessCpuUsage.h"
#include "games/OpenGameCounts.h"
#include "service/GameServer.h"
#include "service/NamedPipeEvents.h"
#include "sessions/PlayerPackets.h"
#include "settings/TGlobalVar.h"

namespace {

// The base of the up-time: the game server's last start, moved to now when the clock went back
// since. Only the console-update thread uses them.
TDateTime UpTimeBase = 0;
TDateTime UpTimeStart = 0;

std::string Counted(int64_t n, const char* unit) {
  return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

}  // namespace

int64_t UpTimeSeconds(TDateTime nowUtc, TDateTime& startUtc) {
  // Moving the caller's start makes the count restart at 0 from the new time instead of standing
  // still until the clock catches up.
  if (nowUtc < startUtc) startUtc = nowUtc;
  // Through whole milliseconds, so that a day count's rounding never loses the last second.
  const int64_t ms = std::llround((nowUtc - startUtc) * kMsPerDay);
  return ms / 1000;
}

// Seconds left over are dropped, not rounded: 90061 gives 1 day, 1 hr, 1 min and loses the last
// second.
std::string UpTimeText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  return Counted(seconds / 86400, "day") + "  " + Counted(seconds / 3600 % 24, "hr") + "  " +
         Counted(seconds / 60 % 60, "min");
}

std::string StatusMessage() {
  TPacket p;
  p.Add("Command", "\"Status\"");
  p.AddText("Running", GlobalVar->Running() ? "Yes" : "No");
  p.AddInt("Memory", GlobalVar->Memory());
  p.AddInt("Threads", GlobalVar->Threads());
  // Added unquoted, as a JSON number; AddText is for the quoted values.
  p.Add("CPU", FixedDecimalText(1, GlobalVar->CPUPercent()));
  p.AddText("UpTime", GlobalVar->UpTime());
  return p.Json();
}

void BroadcastStatus() {
  TPipeServer* server = PipeServer.load();
  if (!server) return;
  server->Broadcast(StatusMessage());
}

void RefreshStatus() {
  GlobalVar->SetLogins(CountLoggedInPlayers());
  int seats = 0, ring = 0, trny = 0;
  CountStatus(seats, ring, trny);
  GlobalVar->SetFilledSeats(seats);
  GlobalVar->SetRunningRing(ring);
  GlobalVar->SetRunningTrny(trny);
  GlobalVar->SetMemory(static_cast<uint32_t>(ProcessWorkingSet() / 1024));
  GlobalVar->SetThreads(ProcessThreadCount());
  GlobalVar->SetCPUPercent(CurrentCpuPercent());
  if (GlobalVar->Running()) {
    // The base is reloaded only when the start time differs from the one last seen; reloading it
    // on each refresh would undo a correction made by UpTimeSeconds.
    if (ServerStartTime() != UpTimeStart) UpTimeBase = UpTimeStart = ServerStartTime();
    const int64_t seconds = UpTimeSeconds(UtcNowDateTime(), UpTimeBase);
    GlobalVar->SetUpSeconds(static_cast<int>(seconds));
    GlobalVar->SetUpTime(UpTimeText(seconds));
  } else {
    GlobalVar->SetUpTime("");
  }
  BroadcastStatusUpdatePacket();
  BroadcastStatus();
}
