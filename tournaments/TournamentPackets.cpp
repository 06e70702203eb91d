// The tournament's prepared packets: rebuilt under the write lock by whoever changes what they show,
// read by any thread under the read lock.
#include <string>
#include <vector>

#include "base/DateText.h"
#include "base/Json.h"
#include "base/TGUIUpdate.h"
#include "base/TMREWLock.h"
#include "base/TextHelpers.h"
#include "sessions/PacketCatalogue.h"
#include "sessions/TGameListManager.h"
#include "settings/GameNames.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tournaments/TTournament.h"

namespace {

const char* kEol = "\r\n";

std::string Line(const std::string& name, const std::string& json) { return name + "=" + json + kEol; }
std::string Str(const std::string& text) { return JsonQuote(text); }
std::string YesNo(bool v) { return JsonQuote(v ? "Yes" : "No"); }

}  // namespace

void TTournament::UpdatePackets() {
  SetLobbyPacket();
  SetPlayerPacket();
  SetWaitPacket();
}

std::string TTournament::GetInfoPacket(const std::string& table, int lang) {
  std::string lines;
  {
    TReadGuard g(Lock);
    lines = InfoPacket_[static_cast<size_t>(ClampLang(lang))];
  }
  // An offline tournament (and one whose run has not built it yet) has none.
  if (lines.empty()) return lines;
  TPacket packet = TPacket::FromLines(lines);
  packet.SetValue("Table", JsonQuote(table));
  std::string text;
  for (const std::string& line : packet) text += line + kEol;
  return text;
}

std::string TTournament::GetLobbyPacket(int lang) {
  TReadGuard g(Lock);
  return LobbyPacket_[static_cast<size_t>(ClampLang(lang))];
}

std::string TTournament::GetPlayerPacket() {
  TReadGuard g(Lock);
  return PlayerPacket_;
}

std::string TTournament::GetWaitPacket() {
  TReadGuard g(Lock);
  return WaitPacket_;
}

std::string TTournament::GetPlayerInfo() {
  TReadGuard g(Lock);
  return PlayerInfo_;
}

std::string TTournament::GetStatusInfo() {
  TReadGuard g(Lock);
  return StatusInfo_;
}

std::string TTournament::StatusRowText(int lang, int remaining) {
  // Under the write lock (SetLobbyPacket).
  using namespace LangVars;
  switch (FGameStatus) {
    case tsClosed:
      return StatusOffline->Value(lang);
    case tsClosing:
      return StatusClosing->Value(lang) + "...";
    case tsRegistering:
      if (FStartTime != "0000-00-00 00:00") return "Time";
      if (FStartFull) return StatusStartsFull->Value(lang);
      if (FStartOnDemand) return StatusStartsOnDemand->Fill(lang, {IntText(FMinPlayers)});
      return StatusStartsManual->Value(lang);
    case tsStarting:
      return StatusStarting->Value(lang) + ": " + IntText(FEntrants) +
             (FLateRegPeriod ? " " + StatusLateReg->Value(lang) : std::string());
    case tsPaused:
      return StatusPaused->Value(lang);
    case tsSync:
    case tsBreak:
    case tsPlaying:
      return std::string(FLastGame ? "*" : "") + StatusPlaying->Value(lang) + ": " + IntText(remaining) + "/" +
             IntText(FEntrants) + (FLateRegPeriod ? " " + StatusLateReg->Value(lang) : std::string());
    case tsResetting:
      return StatusCompleteReset->Value(lang);
  }
  return std::string();
}

void TTournament::SetLobbyPacket() {
  const int remaining = PlayersRemaining();
  const int registered = WaitCount();
  const int tables = GetTableCount();
  const bool sngTab = SysVars::SitAndGoTab->bValue();
  std::string id;
  {
    TWriteGuard g(Lock);
    id = FGameID;
    std::string startTime = LocalToUTCText(FStartTime, 16);
    if (startTime == "0000-00-00 00:00") startTime = "No";
    std::string password;
    if (!FPassword.empty()) password = FPrivateGame ? "Yes+" : "Yes";
    else if (!FPermRegister.empty()) password = FPermObserve.empty() ? "Perm" : "Perm+";
    else password = "No";
    const bool running = FGameStatus == tsSync || FGameStatus == tsBreak || FGameStatus == tsPlaying;
    for (int lang = 0; lang < kLanguageSlotCount; ++lang) {
      const std::string starts = StatusRowText(lang, remaining);
      std::string sort = starts;
      if (FGameStatus == tsRegistering && FStartTime == "0000-00-00 00:00" && !FStartFull && FStartOnDemand)
        sort = LangVars::StatusStartsOnDemand->Fill(lang, {HexCodeText(FMinPlayers)});
      else if (FGameStatus == tsStarting)
        sort = LangVars::StatusStarting->Value(lang) + ": " + HexCodeText(FEntrants) +
               (FLateRegPeriod ? " " + LangVars::StatusLateReg->Value(lang) : std::string());
      else if (running)
        sort = std::string(FLastGame ? "*" : "") + LangVars::StatusPlaying->Value(lang) + ": " +
               HexCodeText(remaining) + "/" + HexCodeText(FEntrants) +
               (FLateRegPeriod ? " " + LangVars::StatusLateReg->Value(lang) : std::string());
      std::string ticket;
      if (!Trim(FTicket).empty()) ticket = (FTicketRequired ? "+" : ",") + LangVars::GameT->Value(lang);
      std::string r;
      r += Line("ID", Str(FGameID));
      r += Line("SnG", YesNo((FStartFull || FStartOnDemand) && sngTab));
      r += Line("Game", Str(GameTypeText(FGameType, lang)));
      r += Line("GameIndex", IntText(GameTypeIndex(FGameType)));
      r += Line("Primary", YesNo(FPrimaryCurrency));
      r += Line("Shootout", YesNo(FShootout));
      r += Line("Buyin", MoneyText(FBuyIn));
      r += Line("EntryFee", MoneyText(FEntryFee));
      r += Line("Rebuy", Str(FMaxRebuys != 0 ? "+" + LangVars::GameR->Value(lang) : std::string()));
      r += Line("Reentry", Str(FMaxReentries != 0 ? "+" + LangVars::GameRE->Value(lang) : std::string()));
      r += Line("Ticket", Str(ticket));
      r += Line("TS", IntText(FSeatsPerTable));
      r += Line("PreReg", YesNo(FPreRegPeriod));
      r += Line("Reg", IntText(registered));
      r += Line("Max", IntText(FMaxEntrants));
      r += Line("Starts", Str(starts));
      r += Line("StartsSort", Str(sort));
      r += Line("StartMin", IntText(FStartMin));
      r += Line("StartTime", Str(startTime));
      r += Line("StartCode", YesNo(FStartCode > 0));
      r += Line("Running", YesNo(running));
      r += Line("Tables", IntText(tables));
      r += Line("Password", Str(password));
      r += Line("VisPerm", Str(FPermVisible));
      LobbyPacket_[static_cast<size_t>(lang)] = r;
    }
  }
  if (TournamentUpdates) TournamentUpdates->QueueAdd("Ref", id);
  GameListManager->UpdateTournament(id);
}

void TTournament::SetPlayerPacket() {
  const bool sngTab = SysVars::SitAndGoTab->bValue();
  std::string id;
  {
    TWriteGuard g(Lock);
    id = FGameID;
    // The players of a run come with the run; until then the list is empty.
    PlayerPacket_ = PacketBuilder("TournamentPlayerInfo")
                        .Text("Table", FGameID)
                        .Text("Type", "T")
                        .YesNo("SnG", (FStartFull || FStartOnDemand) && sngTab)
                        .Text("Time", "")
                        .Number("Count", 0)
                        .Raw("Player", "[]")
                        .Raw("TNum", "[]")
                        .Raw("Chips", "[]")
                        .Raw("Rank", "[]")
                        .LinesText();
    PlayerInfo_ = std::string("Time=") + kEol + "Count=0" + kEol;
    FStackAverage = FStackLargest = FStackSmallest = 0;
    StatusInfo_ = std::string("Time=") + kEol + "LevelNumber=" + IntText(FLevel) + kEol + "LevelSeconds=0" + kEol +
                  "Entrants=" + IntText(FEntrants) + kEol + "LateRegs=" + IntText(FLateEntrants) + kEol +
                  "Playing=0" + kEol + "Removed=" + IntText(FNoShowCount) + kEol + "Rebuys=" +
                  IntText(FRebuyCount) + kEol + "AddOns=" + IntText(FAddOnCount) + kEol + "Smallest=0" + kEol +
                  "Average=0" + kEol + "Largest=0" + kEol + "Prizepool=0" + kEol + "Payouts=0" + kEol;
  }
  GameListManager->UpdateTournamentPlayers(id);
}

void TTournament::SetWaitPacket() {
  const bool sngTab = SysVars::SitAndGoTab->bValue();
  std::string id;
  {
    TWriteGuard g(Lock);
    id = FGameID;
    std::string names = "[";
    for (size_t i = 0; i < FWaiting.size(); ++i) {
      if (i) names += ",";
      const WaitEntry& e = FWaiting[i];
      AppendJsonQuoted(names, e.Vote.rfind("Yes", 0) == 0 ? e.Name + " *" : e.Name);
    }
    names += "]";
    WaitPacket_ = PacketBuilder("TournamentWaiting")
                      .Text("Table", FGameID)
                      .Text("Type", "T")
                      .YesNo("SnG", (FStartFull || FStartOnDemand) && sngTab)
                      .Number("Count", static_cast<int64_t>(FWaiting.size()))
                      .YesNo("LateReg", FLateRegPeriod)
                      .Raw("Wait", names)
                      .LinesText();
  }
  GameListManager->UpdateTournamentWaiters(id);
}
