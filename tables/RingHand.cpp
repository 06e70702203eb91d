// The cash table's hand: the flow of one hand (PlayHand and its own routines), the deal and the
// streets, and the small helpers every step of a hand shares (the game of the hand, its stakes,
// hand values, history and dealer lines).
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/Cards.h"
#include "base/Clock.h"
#include "base/Money.h"
#include "base/TextHelpers.h"
#include "sessions/PlayerPackets.h"
#include "sessions/TablePackets.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tables/Cards.h"
#include "tables/TRingGame.h"

// --- The game of the hand

void TRingGame::UpdateHandGame() {
  const std::string game = CurrentGame();
  THandGame g;
  g.Rules = SeatRules::GameRulesOf(game);
  g.Courchevel = game.find("Courchevel") != std::string::npos;
  g.Limit = game.rfind("Limit", 0) == 0;
  g.PotLimit = game.rfind("Pot Limit", 0) == 0;
  g.NoLimit = game.rfind("No Limit", 0) == 0;
  g.CapLimit = game.rfind("Cap Limit", 0) == 0;
  HandGame = g;
}

bool TRingGame::IsMixed() { return GameType().rfind("Mixed", 0) == 0; }

// --- Stakes

TMoney TRingGame::CurrentAnte() {
  if (AnteAll() || Is7Card() || IsHoldem6()) return Ante();
  return TMoney();
}

TMoney TRingGame::CurrentBigBlind() {
  if (IsHoldem6()) return TMoney();
  return IsLimitGame() ? SmallBet() : BigBlind();
}

TMoney TRingGame::CurrentSmallBlind() {
  if (IsHoldem6()) return TMoney();
  if (!IsLimitGame()) return SmallBlind();
  // Half the small bet, in whole chips (rounded to the nearest chip count first), never below one chip.
  const TMoney chip = SmallestChip();
  if (chip <= TMoney()) return TMoney::FromRaw(SmallBet().Raw() / 2);
  const int64_t chips = (SmallBet().Raw() + chip.Raw() / 2) / chip.Raw();
  const TMoney half = TMoney::FromRaw((chips / 2) * chip.Raw());
  return half < chip ? chip : half;
}

TMoney TRingGame::MinimumStake() {
  if (IsHoldem6()) return CurrentAnte() + CurrentAnte();
  if (Is7Card() && !IsMixed()) return CurrentAnte() + BringIn();
  return CurrentAnte() + CurrentBigBlind();
}

// --- Hand values

namespace {
TBoardCards RunBoard(const std::array<int, 10>& board, int run) {
  TBoardCards b{};
  const size_t first = run == 2 ? 5 : 0;
  for (size_t i = 0; i < 5; ++i) b[i] = board[first + i];
  return b;
}
}  // namespace

int TRingGame::HighHandValue(int seat, int run) {
  return SeatRules::HighHandValue(HandGame.Rules, Seat[seat].Cards, RunBoard(Board, run));
}

int TRingGame::LowHandValue(int seat, int run) {
  return SeatRules::LowHandValue(HandGame.Rules, Seat[seat].Cards, RunBoard(Board, run));
}

int TRingGame::DealCard() {
  const int size = IsHoldem6() ? 36 : 52;
  if (CardPtr <= 0 || CardPtr > size)
    throw std::runtime_error("CardPtr out of range (" + std::to_string(CardPtr) + ") in DealCard function");
  const int card = IsHoldem6() ? Deck6[static_cast<size_t>(CardPtr - 1)] : Deck[static_cast<size_t>(CardPtr - 1)];
  ++CardPtr;
  return card;
}

// --- History and chat

void TRingGame::HistoryLine(const TLangSlots& lines) {
  for (int lang = 0; lang < kLanguageSlotCount; ++lang)
    HHList[static_cast<size_t>(lang)].push_back(lines[static_cast<size_t>(lang)]);
  HandHistory(lines[0]);
}

void TRingGame::HistoryLine(const TLangVar* text, std::initializer_list<std::string_view> values) {
  TLangSlots lines;
  LoadLanguageSlots(lines, text, values);
  HistoryLine(lines);
}

void TRingGame::DealerChat(const TLangSlots& texts, bool chips) {
  TLangSlots names;
  LoadLanguageSlots(names, LangVars::ReservedDealer);
  SendChatPacket(GameID(), "R", SysVars::ChatColorDealer->sValue(), "", names, texts, chips);
}

void TRingGame::DealerLine(const TLangSlots& texts, bool chips) {
  HistoryLine(texts);
  DealerChat(texts, chips);
}

void TRingGame::DealerLine(const TLangVar* text, std::initializer_list<std::string_view> values, bool chips) {
  TLangSlots lines;
  LoadLanguageSlots(lines, text, values);
  DealerLine(lines, chips);
}

void TRingGame::SendHistory() {
  TLangSlots lines;
  for (int lang = 0; lang < kLanguageSlotCount; ++lang) {
    std::string& text = lines[static_cast<size_t>(lang)];
    for (const std::string& line : HHList[static_cast<size_t>(lang)]) {
      if (!text.empty()) text += "\r\n";
      text += line;
    }
  }
  SendHistoryPacket(GameID(), "R", HandNumber, lines);
  for (auto& list : HHList) list.clear();
}

void TRingGame::PlainWait(uint32_t Milliseconds) {
  if (Milliseconds == 0) return;
  const uint32_t real = RealMsFor(Milliseconds);
  if (real > 0) std::this_thread::sleep_for(std::chrono::milliseconds(real));
}

// --- The flow's own routines

void TRingGame::ClearSummary(int seat) {
  TSummaryRec& sum = Seat[seat].Summary;
  sum.Cards.clear();
  sum.ShowCards.clear();
  sum.Net = TMoney();
  for (auto& a : sum.Action) a.clear();
  sum.Showdown = false;
}

TMoney TRingGame::PotChipsTotal(int seat) {
  TMoney total = Seat[seat].Bet;
  for (int n = 1; n <= 9; ++n) total += Seat[seat].PotChips[1][n];
  return total;
}

void TRingGame::SendCapBanner(int seat) {
  const std::string& player = Seat[seat].Player;
  if (player.empty()) return;
  SendTableCapBannerPacket(player, GameID(), "R", MoneyText(PotChipsTotal(seat)) + "/" + MoneyText(CapLimit()));
}

// The flow is wired in here as its steps land; until then a pass only expires seats and waits.
void TRingGame::PlayHand() { IdlePass(); }
