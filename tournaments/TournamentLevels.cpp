// Levels, blinds and breaks: the blind schedule, the level clock of the play passes, the rest
// break and the add-on synchronisation at the end of the rebuy period.
#include <algorithm>
#include <ctime>
#include <vector>

#include "base/DateText.h"
#include "base/TGUIUpdate.h"
#include "base/TMREWLock.h"
#include "base/TextHelpers.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tournaments/TTournament.h"
#include "tournaments/TourneyClock.h"

namespace {

// The local second of the hour on the game clock.
int SecondOfHour() {
  const TDateTime now = TourneyClock::LocalNow();
  const double seconds = (now - static_cast<double>(static_cast<int64_t>(now))) * kSecondsPerDay;
  return static_cast<int>(seconds + 1e-6) % 3600;
}

}  // namespace

void TTournament::LoadBlinds() {
  std::string rest = Blinds();
  std::vector<int> sb, bb, ante;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string item = comma == std::string::npos ? rest : rest.substr(0, comma);
    rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    // Small blind before the first "/", big blind up to the second, the ante after the last found.
    const size_t first = item.find('/');
    const size_t second = first == std::string::npos ? std::string::npos : item.find('/', first + 1);
    std::string s, b, a;
    if (first == std::string::npos) {
      s = item;
    } else if (second == std::string::npos) {
      s = item.substr(0, first);
      a = item.substr(first + 1);
    } else {
      s = item.substr(0, first);
      b = item.substr(first + 1, second - first - 1);
      a = item.substr(second + 1, 99);
    }
    sb.push_back(TextToInt(Trim(s), 0));
    bb.push_back(TextToInt(Trim(b), 0));
    ante.push_back(TextToInt(Trim(a), 0));
  }
  if (sb.empty()) {
    sb = {1};
    bb = {2};
    ante = {0};
  }
  TWriteGuard g(Lock);
  FSmallBlinds = std::move(sb);
  FBigBlinds = std::move(bb);
  FAntes = std::move(ante);
}

int TTournament::MaxLevel() {
  TReadGuard g(Lock);
  return static_cast<int>(FSmallBlinds.size());
}

void TTournament::GetCurrentBlinds(int& Lv, int& SB, int& BB, int& Ante, int& BI, std::string& CG) {
  {
    TReadGuard g(Lock);
    Lv = FLevel;
    const size_t i = static_cast<size_t>(std::clamp(FLevel, 1, std::max(1, static_cast<int>(FSmallBlinds.size())))) - 1;
    SB = i < FSmallBlinds.size() ? FSmallBlinds[i] : 1;
    BB = i < FBigBlinds.size() ? FBigBlinds[i] : 2;
    Ante = i < FAntes.size() ? FAntes[i] : 0;
    BI = static_cast<int>(static_cast<int64_t>(BB) * FBringInPercent / 100);
  }
  CG = CurrentGame();
}

void TTournament::GetNextBlinds(int& NextSB, int& NextBB, int& NextAnte) {
  TReadGuard g(Lock);
  const int max = static_cast<int>(FSmallBlinds.size());
  if (max == 0) {
    NextSB = 1;
    NextBB = 2;
    NextAnte = 0;
    return;
  }
  const size_t i = static_cast<size_t>(std::clamp(FLevel + 1, 1, max)) - 1;
  NextSB = FSmallBlinds[i];
  NextBB = FBigBlinds[i];
  NextAnte = FAntes[i];
}

std::string TTournament::CurrentGame() {
  TReadGuard g(Lock);
  if (FGameType != "Mixed") return FGameType;
  if (FGameListIndex < 0 || static_cast<size_t>(FGameListIndex) >= FGameList.size()) return std::string();
  return FGameList[static_cast<size_t>(FGameListIndex)];
}

void TTournament::NextMixedGame() {
  TWriteGuard g(Lock);
  ++FGameListIndex;
  if (static_cast<size_t>(FGameListIndex) >= FGameList.size()) FGameListIndex = 0;
}

int TTournament::TourneyLevelTimer() {
  uint32_t start, pause, duration;
  {
    TReadGuard g(Lock);
    // Before the first deal the whole first level is ahead.
    if (levelClockWaits_) return static_cast<int>(FLevelDuration * 60u);
    start = FLevelStart;
    // A pause in progress counts to this moment, so the timer stands exactly still while paused
    // (PauseTime itself grows only at the run's passes).
    pause = pausing_ ? TourneyClock::Since(pauseStart_) : FPauseTime;
    duration = FLevelDuration;
  }
  const int64_t left =
      static_cast<int64_t>(duration) * 60 - static_cast<int64_t>(TourneyClock::Since(start + pause) / 1000u);
  // A level start moved into the future (a break) gives a huge difference: the whole level is left.
  if (TourneyClock::Since(start + pause) >= 2000000000u) return static_cast<int>(static_cast<int64_t>(duration) * 60);
  return static_cast<int>(std::max<int64_t>(0, left));
}

void TTournament::LevelClock() {
  const uint32_t now = TourneyClock::Tick();
  int level, maxLevel, breakTime, breakInterval, rebuyLevels, addOnChips;
  uint32_t levelStart, durationMs;
  bool breakSync, rebuyPeriod;
  {
    TReadGuard g(Lock);
    level = FLevel;
    maxLevel = static_cast<int>(FSmallBlinds.size());
    levelStart = FLevelStart;
    durationMs = FLevelDuration * 60000u;
    breakTime = FBreakTime;
    breakInterval = FBreakInterval;
    breakSync = FBreakSync;
    rebuyPeriod = FRebuyPeriod;
    rebuyLevels = FRebuyLevels;
    addOnChips = FAddOnChips;
  }
  (void)addOnChips;
  const uint32_t e = now - levelStart;
  const bool levelEnds = e < 2000000000u && e >= durationMs && level < maxLevel;
  const bool rebuyEnds = rebuyPeriod && levelEnds && level == rebuyLevels;
  bool breakDue = false;
  if (breakTime > 0) {
    if (breakSync) {
      if (levelEnds || durationMs - e >= 30000u) {
        const int second = SecondOfHour();
        breakDue = second / 60 == breakInterval && now - lastBreakEnd_ > 60000u;
      }
      SetNextBreak(breakDue ? 3600 : (breakInterval * 60 - SecondOfHour() + 3600) % 3600);
    } else {
      breakDue = levelEnds && breakInterval > 0 && level % breakInterval == 0;
      if (breakDue)
        SetNextBreak((breakInterval * static_cast<int>(durationMs / 60000u) + breakTime) * 60);
      else
        SetNextBreak(breakInterval * static_cast<int>(durationMs / 60000u) * 60 -
                     static_cast<int>((now - lastBreakEnd_) / 1000u));
    }
  }
  breakPass_ = {now, true, breakDue, levelEnds};
  if (breakDue)
    RunBreak(rebuyEnds);
  else if (rebuyEnds)
    RunAddOnBreak();
  // A break left early (a stop, a pause from outside) has not run it yet.
  EndBreakClock();
}

void TTournament::EndBreakClock() {
  // The tables start their next hand the moment the status says play: the level clock must be
  // right by then, or the first hand and its level timer would read the level before the break
  // (or one the break had used up).
  if (!breakPass_.Pending) return;
  breakPass_.Pending = false;
  if (breakPass_.BreakDue) {
    const uint32_t after = TourneyClock::Tick();
    lastBreakEnd_ = after;
    // The break does not use up level time.
    TWriteGuard g(Lock);
    FLevelStart += after - breakPass_.From;
  }
  if (breakPass_.LevelEnds) {
    bool mixed;
    {
      TWriteGuard g(Lock);
      ++FLevel;
      FLevelStart = TourneyClock::Tick();
      mixed = FGameType == "Mixed";
    }
    playerPacketDue_ = true;  // the statistics name the new level at once
    if (mixed) NextMixedGame();
    SetLobbyPacket();
  }
}

void TTournament::RunBreak(bool RebuyEnds) {
  if (RebuyEnds) SystemChat(LangVars::DealerRebuyEnding);
  if (!ChangeGameStatus({tsPlaying}, tsBreak)) return;
  SetEndBreakEarly(false);
  const std::string minutes = IntText(BreakTime());
  SystemChat(TablesRemaining() < 2 ? LangVars::DealerBreakBegin : LangVars::DealerBreakBeginAll, {minutes});
  if (TournamentUpdates) TournamentUpdates->QueueAdd("Ref", GameID());
  // Every table finishes its hand and holds; the break's minutes count from the last one.
  while (GameStatus() == tsBreak && !AllTablesOnBreak()) RunWait(100);
  if (RebuyEnds) {
    SetRebuyPeriod(false);
    SystemChat(LangVars::DealerRebuyEnded);
    if (SysVars::CallbackOn(SysVars::CallbackTourneyTimer)) TimerCallback("RebuyEnds", RebuyCount());
    if (AddOnChips() > 0) {
      SetAddOnPeriod(true);
      OfferAddOns();
      SystemChat(LangVars::DealerAddOnBegin);
    }
  }
  for (int m = BreakTime(); m >= 1 && GameStatus() == tsBreak && !EndBreakEarly(); --m) {
    SystemChat(LangVars::DealerBreakMinutes, {IntText(m)});
    const uint32_t start = TourneyClock::Tick();
    while (TourneyClock::Since(start) < 60000u && GameStatus() == tsBreak && !EndBreakEarly()) RunWait(100);
  }
  if (AddOnPeriod()) {
    SetAddOnPeriod(false);
    if (SysVars::CallbackOn(SysVars::CallbackTourneyTimer)) TimerCallback("AddOnEnds", AddOnCount());
  }
  if (GameStatus() != tsBreak) return;
  SystemChat(LangVars::DealerTourneyResume);
  EndBreakClock();
  if (!ChangeGameStatus({tsBreak}, tsPlaying)) return;
  if (TournamentUpdates) TournamentUpdates->QueueAdd("Ref", GameID());
}

void TTournament::OfferAddOns() {
  std::vector<TTourneyTable*> tables;
  {
    TReadGuard g(Lock);
    tables = FActiveTables;
  }
  for (TTourneyTable* t : tables) t->SendAddOnMessages();
}

void TTournament::RunAddOnBreak() {
  SystemChat(LangVars::DealerRebuyEnding);
  const bool many = TablesRemaining() > 1;
  if (many) SystemChat(LangVars::DealerRebuySync);
  if (!ChangeGameStatus({tsPlaying}, tsSync)) return;
  while (GameStatus() == tsSync && !AllTablesOnSync()) RunWait(100);
  if (many) TourneyClock::Sleep(1000);
  SetRebuyPeriod(false);
  if (SysVars::CallbackOn(SysVars::CallbackTourneyTimer)) TimerCallback("RebuyEnds", RebuyCount());
  SystemChat(LangVars::DealerRebuyEnded);
  if (AddOnChips() > 0 && GameStatus() == tsSync) {
    SetAddOnPeriod(true);
    ChangeGameStatus({tsSync}, tsBreak);
    SetEndBreakEarly(false);
    OfferAddOns();
    SystemChat(LangVars::DealerAddOnBeginMin);
    const uint32_t start = TourneyClock::Tick();
    while (TourneyClock::Since(start) < 60000u && GameStatus() == tsBreak && !EndBreakEarly()) RunWait(100);
    SetAddOnPeriod(false);
    if (SysVars::CallbackOn(SysVars::CallbackTourneyTimer)) TimerCallback("AddOnEnds", AddOnCount());
  }
  EndBreakClock();
  ChangeGameStatus({tsSync, tsBreak}, tsPlaying);
}
