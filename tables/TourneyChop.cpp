// What the players of a tournament table decide together: a chop of the remaining prizes by the
// Independent Chip Model (every seated player ticks the box, then accepts his share) and the early
// end of a break at the final table. All of it runs on the table's thread.
#include <algorithm>
#include <string>
#include <vector>

#include "base/TextHelpers.h"
#include "sessions/PlayerPackets.h"
#include "sessions/TablePackets.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tables/TTourneyTable.h"

namespace {
const std::string kChopKind = "T";

bool CheckedYes(const std::string& text) { return CompareText(text, "yes") == 0; }
}  // namespace

TTourneyPlayer* TTourneyTable::SeatedNamed(const std::string& Player) {
  for (int i = 1; i <= Seats(); ++i)
    if (player_[i] && player_[i]->Player() == Player) return player_[i];
  return nullptr;
}

void TTourneyTable::ProcessICMChop(const std::string& Player, const std::string& Checked) {
  if (TTourneyPlayer* p = SeatedNamed(Player)) {
    const bool checked = CheckedYes(Checked);
    // A tick the table already has, or one while no chop may be offered (the boxes are hidden),
    // tells it nothing: answering it would send every viewer a packet per request, and two clients
    // that tick on each box packet would flood the table's sessions.
    if (p->ICMChop == checked || (checked && !Tourney.ICMChopOK())) return;
    p->ICMChop = checked;
    ICMChopUpdate();
  }
}

void TTourneyTable::ProcessICMChopSelect(const std::string& Player, const std::string& Select) {
  if (TTourneyPlayer* p = SeatedNamed(Player)) p->ICMResponse = Select;
}

void TTourneyTable::ProcessEndBreak(const std::string& Player, const std::string& Checked) {
  if (TTourneyPlayer* p = SeatedNamed(Player)) {
    p->EndBreak = CheckedYes(Checked);
    CheckEndBreakVotes();
  }
}

void TTourneyTable::ICMChopUpdate() {
  const bool ok = Tourney.ICMChopOK();
  // Boxes hidden and nobody ticked since: the viewers have that already (a table far from a chop
  // sends nothing before its hands).
  if (!ok && !chopShown_ && !AnyICMChop()) return;
  chopShown_ = ok;
  const int seats = Seats();
  std::vector<std::string> boxes;
  int seated = 0, ticked = 0;
  for (int i = 1; i <= seats; ++i) {
    TTourneyPlayer* p = player_[i];
    if (p && !ok) p->ICMChop = false;
    if (p) ++seated;
    if (p && p->ICMChop) ++ticked;
    boxes.push_back(p && p->ICMChop ? "Yes" : "No");
  }
  TLangSlots captions;
  if (ok) LoadLanguageSlots(captions, LangVars::TableCaptionChop, {IntText(ticked), IntText(seated)});
  SendICMChopPacket(tableId_, kChopKind, JsonArray(boxes, true), captions);
  MirrorSeatExtras();
  SetTablePacket();
}

bool TTourneyTable::AnyICMChop() {
  for (int i = 1; i <= Seats(); ++i)
    if (player_[i] && player_[i]->ICMChop) return true;
  return false;
}

bool TTourneyTable::AllWantICMChop() {
  for (int i = 1; i <= Seats(); ++i)
    if (player_[i] && !player_[i]->ICMChop) return false;
  return true;
}

void TTourneyTable::HideICMChop(const std::vector<TTourneyPlayer*>& List) {
  for (const TTourneyPlayer* p : List) SendICMChopHidePacket(p->Player(), tableId_, kChopKind);
}

void TTourneyTable::RunICMChop() {
  std::vector<TTourneyPlayer*> list;
  for (int i = 1; i <= Seats(); ++i)
    if (player_[i]) list.push_back(player_[i]);
  // The offer pauses the whole tournament, and only a playing one: a pause, a stop or a close
  // already set is left alone.
  if (!Tourney.ChangeGameStatus({tsPlaying}, tsPaused)) return;
  if (!Tourney.ICMChopCalc(tableId_, list)) {
    Tourney.ChangeGameStatus({tsPaused}, tsPlaying);
    return;
  }
  TLangSlots texts;
  LoadLanguageSlots(texts, LangVars::DealerChopPause);
  SendLevelTimer(true);
  SystemChat(texts, true);
  const int players = static_cast<int>(list.size());
  const int steps = std::max(0, SysVars::ChopSeconds->iValue()) * 10;
  for (int step = 0; step < steps; ++step) {
    if (!Delay(100)) break;
    if (RealMsFor(100) == 0) WaitCommandReal(1);
    ProcessQueue();
    int accepted = 0, declined = 0;
    for (const TTourneyPlayer* p : list) {
      if (p->ICMResponse == "Accept") ++accepted;
      if (p->ICMResponse == "Decline") ++declined;
    }
    if (accepted == players) Tourney.SetICMChopAccepted(true);
    if (accepted + declined == players) break;
  }
  if (Tourney.ICMChopAccepted()) {
    LoadLanguageSlots(texts, LangVars::DealerChopAccepted);
    HistoryLine(texts);
  } else {
    HideICMChop(list);
    LoadLanguageSlots(texts, LangVars::DealerChopDeclined);
  }
  SystemChat(texts, true);
  // Back to playing only from the pause the offer set: a stop or a close meanwhile stays.
  Tourney.ChangeGameStatus({tsPaused}, tsPlaying);
  SendLevelTimer(false);
}

bool TTourneyTable::ChopStep() {
  Tourney.CheckICMChop();
  ICMChopUpdate();
  if (!Tourney.ICMChopOK() || !AllWantICMChop()) return false;
  RunICMChop();
  if (!Tourney.ICMChopAccepted()) return false;
  RemoveBustedPlayers();
  SendHistory();
  ClearLeftSeats();
  SetTablePacket();
  return true;
}

void TTourneyTable::ClearEndBreakVotes() {
  for (int i = 1; i <= Seats(); ++i)
    if (player_[i]) player_[i]->EndBreak = false;
}

void TTourneyTable::CheckEndBreakVotes() {
  const int remaining = Tourney.PlayersRemaining();
  TLangSlots captions;
  if (OnBreak() && Tourney.SeatsPerTable() >= remaining) {
    int votes = 0;
    for (int i = 1; i <= Seats(); ++i)
      if (player_[i] && player_[i]->EndBreak) ++votes;
    LoadLanguageSlots(captions, LangVars::TableCaptionEndBreak, {IntText(votes), IntText(remaining)});
    if (votes == remaining) {
      TLangSlots texts;
      LoadLanguageSlots(texts, LangVars::DealerEndBreak);
      SystemChat(texts, false);
      Tourney.SetEndBreakEarly(true);
    }
  } else {
    ClearEndBreakVotes();
  }
  SendEndBreakPacket(tableId_, kChopKind, captions);
}
