// The cash table's hand: the flow of one hand (PlayHand and its own routines), the deal and the
// streets, and the small helpers every step of a hand shares (the game of the hand, its stakes,
// hand values, history and dealer lines).
#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "accounts/AccountsBatch.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "base/Cards.h"
#include "base/DateText.h"
#include "base/Random.h"
#include "base/TGUIUpdate.h"
#include "log/TCallbackManager.h"
#include "settings/CurrencyText.h"
#include "settings/GameNames.h"
#include "base/Clock.h"
#include "base/Money.h"
#include "base/MoneyDigits.h"
#include "base/TextHelpers.h"
#include "sessions/PlayerPackets.h"
#include "sessions/SessionWalk.h"
#include "sessions/TablePackets.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tables/Cards.h"
#include "tables/HandCache.h"
#include "tables/SeatRules.h"
#include "tables/TRingGame.h"

namespace {
// The packets' table type: one string for the hand's packets, not a temporary each (a hand sends
// dozens of them).
const std::string kNoText;

// A run at a time: the compiler clears the whole array with a block store (rep stos) whose start-up
// costs more than the vector stores it gives each half, and the hand clears it for every seat twice.
void ClearPots(TPotArray& pots) {
  pots[1] = {};
  pots[2] = {};
}
}  // namespace

// --- The game of the hand

void TRingGame::UpdateHandGame() {
  // The game changes only with a setting (its type, list or list index): nothing to do until one
  // changes. The count is read first, so a change made meanwhile is taken at the next call.
  const uint64_t version = settingsVersion_.load(std::memory_order_acquire);
  if (version == handGameVersion_) return;
  handGameVersion_ = version;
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

bool TRingGame::IsMixed() {
  // The hand asks several times; the table thread reads the type again only after a setting changed.
  if (!OnTableThread()) return GameType().rfind("Mixed", 0) == 0;
  const uint64_t version = settingsVersion_.load(std::memory_order_acquire);
  if (version != mixedVersion_) {
    mixed_ = GameType().rfind("Mixed", 0) == 0;
    mixedVersion_ = version;
  }
  return mixed_;
}

// --- Stakes

// The stakes are read by the hand's thread alone, a few times an action: from its settings copy.
TMoney TRingGame::CurrentAnte() {
  const Settings& set = HandSettings();
  if (set.AnteAll || Is7Card() || IsHoldem6()) return set.Ante;
  return TMoney();
}

TMoney TRingGame::CurrentBigBlind() {
  if (IsHoldem6()) return TMoney();
  const Settings& set = HandSettings();
  return IsLimitGame() ? set.SmallBet : set.BigBlind;
}

TMoney TRingGame::CurrentSmallBlind() {
  if (IsHoldem6()) return TMoney();
  const Settings& set = HandSettings();
  if (!IsLimitGame()) return set.SmallBlind;
  // Half the small bet, in whole chips (rounded to the nearest chip count first), never below one chip.
  const TMoney chip = set.SmallestChip;
  if (chip <= TMoney()) return TMoney::FromRaw(set.SmallBet.Raw() / 2);
  const int64_t chips = (set.SmallBet.Raw() + chip.Raw() / 2) / chip.Raw();
  const TMoney half = TMoney::FromRaw((chips / 2) * chip.Raw());
  return half < chip ? chip : half;
}

TMoney TRingGame::MinimumStake() {
  if (IsHoldem6()) return CurrentAnte() + CurrentAnte();
  if (Is7Card() && !IsMixed()) return CurrentAnte() + BringIn();
  return CurrentAnte() + CurrentBigBlind();
}

int64_t TRingGame::ChipUnits(TMoney amount, TMoney unit) {
  if (unit <= TMoney()) return amount.Raw();
  const int64_t q = amount.Raw() / unit.Raw();
  const int64_t r = amount.Raw() % unit.Raw();
  const int64_t twice = 2 * (r < 0 ? -r : r);
  if (twice > unit.Raw() || (twice == unit.Raw() && q % 2 != 0)) return r < 0 ? q - 1 : q + 1;
  return q;
}

// --- Hand values

int TRingGame::HighHandValue(int seat, int run) {
  return SeatRules::HighHandValue(HandGame.Rules, Seat[seat].Cards, SeatRules::RunBoard(Board, run));
}

int TRingGame::LowHandValue(int seat, int run) {
  return SeatRules::LowHandValue(HandGame.Rules, Seat[seat].Cards, SeatRules::RunBoard(Board, run));
}

int64_t TRingGame::ShuffleHand() { return IsHoldem6() ? ShuffleDeck6(Deck6) : ShuffleDeck(Deck); }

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
  // One text in every slot (no translation differs): slot 0's line alone, the others taken from it
  // only if a History packet goes out.
  bool same = true;
  for (int lang = 1; lang < kLanguageSlotCount && same; ++lang) same = lines[static_cast<size_t>(lang)] == lines[0];
  if (same) {
    HistoryLineAllSlots(lines[0]);
    return;
  }
  BuildDeferredLines();
  HistoryText(HHList.Add(lines[0]));
  for (int lang = 1; lang < kLanguageSlotCount; ++lang)
    HHOtherSlots[static_cast<size_t>(lang - 1)].push_back(lines[static_cast<size_t>(lang)]);
}

void TRingGame::SyncHHList() {
  for (const auto& [begin, end] : HHListPending_)
    HHList.Add(std::string_view(HHGathered_).substr(begin, end - begin));
  HHListPending_.clear();
}

void TRingGame::CloseGatheredLine(size_t at) {
  const size_t end = HHGathered_.size();
  if (HoldsLineBreak(HHGathered_, at)) {
    // HHList keeps the line as written; the history has it blanked.
    SyncHHList();
    HHList.Add(std::string_view(HHGathered_).substr(at));
    BlankLineBreaks(HHGathered_, at);
  } else {
    HHListPending_.emplace_back(at, end);
  }
  if (end == at) HHGatheredEnd_ = true;
  HHGathered_.append("\r\n", 2);
  if (HHWriteThrough_) HandOverHistory();
}

// A line of slot 0 goes into HHList in place, and from there into the history: the other slots
// are made from it only when a History packet needs them.
void TRingGame::HistoryLineAllSlots(std::string_view text) {
  if (OnTableThread()) {
    const size_t at = HHGathered_.size();
    HHGathered_.append(text);
    CloseGatheredLine(at);
    return;
  }
  HistoryText(HHList.Add(text));
}

void TRingGame::HistoryLineAllSlots(const TLangVar* text, std::initializer_list<std::string_view> values) {
  if (OnTableThread()) {
    const size_t at = HHGathered_.size();
    text->AppendFill(HHGathered_, 0, values);
    CloseGatheredLine(at);
    return;
  }
  text->AppendFill(HHList.Begin(), 0, values);
  HistoryText(HHList.End());
}

bool TRingGame::PlainLines() { return !LanguageSlotsInUse() && !TableHasViewers(TableID(), Kind()); }

void TRingGame::DealerLineAllSlots(std::string_view text, bool chips) {
  if (!TableHasViewers(TableID(), Kind())) {
    HistoryLineAllSlots(text);
    return;
  }
  TLangSlots lines;
  for (std::string& line : lines) line.assign(text);
  DealerLine(lines, chips);
}

void TRingGame::HistoryLine(const TLangVar* text, std::initializer_list<std::string_view> values) {
  // Slot 0 now (the file and the cache); the other slots only if a History packet goes out.
  // Without translations the other slots take slot 0's line: nothing to keep for them.
  const bool keep = text && LanguageSlotsInUse();
  if (!keep && OnTableThread()) {
    const size_t at = HHGathered_.size();
    if (text) text->AppendFill(HHGathered_, 0, values);
    CloseGatheredLine(at);
    return;
  }
  // The deferred line's index counts every line before it.
  SyncHHList();
  if (text) text->AppendFill(HHList.Begin(), 0, values);
  HistoryText(HHList.End());
  if (!keep) return;
  TDeferredLine& later = HHDeferred.emplace_back();
  later.Line = HHList.size() - 1;
  later.Text = text;
  later.Values.reserve(values.size());
  for (std::string_view v : values) later.Values.emplace_back(v);
}

void TRingGame::HistoryLine(TLineBuilder build) {
  const std::string line = build(0);
  SyncHHList();
  HistoryText(HHList.Add(line));
  TDeferredLine& later = HHDeferred.emplace_back();
  later.Line = HHList.size() - 1;
  later.Build = std::move(build);
}

void TRingGame::DealerLine(TLineBuilder build, bool chips) {
  if (!TableHasViewers(TableID(), Kind())) {
    HistoryLine(std::move(build));
    return;
  }
  TLangSlots lines;
  for (int lang = 0; lang < kLanguageSlotCount; ++lang) lines[static_cast<size_t>(lang)] = build(lang);
  DealerLine(lines, chips);
}

void TRingGame::BuildDeferredLines() {
  SyncHHList();
  const size_t from = HHOtherSlots[0].size();
  const bool translated = LanguageSlotsInUse();
  size_t next = 0;  // HHDeferred's entries are in the order of their lines
  for (size_t k = from; k < HHList.size(); ++k) {
    const std::string_view slot0 = HHList[k];
    while (next < HHDeferred.size() && HHDeferred[next].Line < k) ++next;
    const TDeferredLine* d = next < HHDeferred.size() && HHDeferred[next].Line == k ? &HHDeferred[next] : nullptr;
    if (!translated || !d || (!d->Text && !d->Build)) {
      // No translations (or nothing kept for the line): every slot's line is slot 0's.
      for (auto& list : HHOtherSlots) list.emplace_back(slot0);
      continue;
    }
    if (d->Build) {
      for (int lang = 1; lang < kLanguageSlotCount; ++lang)
        HHOtherSlots[static_cast<size_t>(lang - 1)].push_back(d->Build(lang));
      continue;
    }
    std::vector<std::string_view> values(d->Values.begin(), d->Values.end());
    // As LoadLanguageSlots: a slot without its own text takes slot 0's filled line.
    for (int lang = 1; lang < kLanguageSlotCount; ++lang)
      HHOtherSlots[static_cast<size_t>(lang - 1)].push_back(
          d->Text->SameAsSlot0(lang)
              ? std::string(slot0)
              : FillPlaceholders(d->Text->Value(lang, false), std::span<const std::string_view>(values)));
  }
  HHDeferred.clear();
}

void TRingGame::ClearHHLines() {
  // The buffers are kept for the next lines.
  HHList.clear();
  for (auto& list : HHOtherSlots)
    if (!list.empty()) list.clear();
  if (!HHDeferred.empty()) HHDeferred.clear();
}

void TRingGame::DealerChat(const TLangSlots& texts, bool chips) {
  // A dealer's chat line goes to the viewers alone (the history has its own line).
  if (!TableHasViewers(TableID(), Kind())) return;
  TLangSlots names;
  LoadLanguageSlots(names, LangVars::ReservedDealer);
  SendChatPacket(TableID(), Kind(), SysVars::ChatColorDealer->sValue(), "", names, texts, chips);
}

void TRingGame::DealerLine(const TLangSlots& texts, bool chips) {
  HistoryLine(texts);
  DealerChat(texts, chips);
}

void TRingGame::DealerLine(const TLangVar* text, std::initializer_list<std::string_view> values, bool chips) {
  if (!TableHasViewers(TableID(), Kind())) {
    HistoryLine(text, values);
    return;
  }
  TLangSlots lines;
  LoadLanguageSlots(lines, text, values);
  DealerLine(lines, chips);
}

void TRingGame::SendHistory() {
  // Nobody watching: the lines gathered were for the packet alone (the file and the cache have
  // their own copies).
  if (!TableHasViewers(TableID(), Kind())) {
    ClearHHList();
    return;
  }
  BuildDeferredLines();
  TLangSlots lines;
  lines[0].assign(HHList.Joined());
  for (int lang = 1; lang < kLanguageSlotCount; ++lang) {
    std::string& text = lines[static_cast<size_t>(lang)];
    for (const std::string& line : HHOtherSlots[static_cast<size_t>(lang - 1)]) {
      if (!text.empty()) text += "\r\n";
      text += line;
    }
  }
  SendHistoryPacket(TableID(), Kind(), HandNumber, lines);
  ClearHHList();
}

void TRingGame::PlainWait(uint32_t Milliseconds) {
  RefreshTablePacket();
  if (Milliseconds == 0) return;
  const uint32_t real = RealMsFor(Milliseconds);
  if (real == 0) return;
  HandOverHistory();
  std::this_thread::sleep_for(std::chrono::milliseconds(real));
}

// --- The flow's own routines

void TRingGame::ClearSummary(int seat) {
  TSummaryRec& sum = Seat[seat].Summary;
  sum.Cards.clear();
  sum.ShowCards.clear();
  sum.Net = TMoney();
  for (auto& a : sum.Action) a.clear();
  sum.OneAction = false;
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
  SendTableCapBannerPacket(player, TableID(), Kind(), MoneyText(PotChipsTotal(seat)) + "/" + MoneyText(CapLimit()));
}


// --- Mixed games

int TRingGame::MixedGameCount() {
  TReadGuard g(Lock);
  return static_cast<int>(GameList.size());
}

std::string TRingGame::MixedChoiceList(int lang) {
  TReadGuard g(Lock);
  std::string out = "[";
  for (size_t i = 0; i < GameList.size(); ++i) {
    if (i) out += ",";
    out += JsonQuote(GameTypeText(GameList[i], lang));
  }
  return out + "]";
}

void TRingGame::SendTableGame() {
  {
    TWriteGuard g(Lock);
    MixedHandCount = 0;
    s_.GameListIndex = 0;
    SettingsChanged();
    MixedChooser = 0;
  }
  const std::string& id = TableID();
  SendTableBannersPacket(id, Kind());
  SendTableGamePacket(id, Kind(), ShortType(), ShortLimit(), StraddleOk());
}

bool TRingGame::MixedRotation() {
  const int before = GameListIndex();
  const int games = MixedGameCount();
  const int cap = MixCap > 0 ? MixCap : 1;
  if (games > 0 && MixedHandCount % cap == 0) {
    const int next = MixedHandCount == 0 ? 0 : (before + 1) % games;
    if (GameType() == "Mixed Choice") {
      // The chooser moves on to the next playing seat; bounded by the seat count, so a table whose
      // players all left meanwhile never spins here.
      const int seats = Seats();
      int chooser = MixedChooser;
      bool found = false;
      for (int k = 0; k < seats && !found; ++k) {
        chooser = chooser >= seats ? 1 : chooser + 1;
        found = Seat[chooser].Status == ssPlaying;
      }
      if (!found) {
        SetGameListIndex(next);
      } else {
        MixedChooser = chooser;
        TRingGameSeat& s = Seat[chooser];
        const std::string& id = TableID();
        SetTablePacket();
        TLangSlots names, texts;
        LoadLanguageSlots(names, LangVars::ReservedSystem);
        LoadLanguageSlots(texts, LangVars::DealerGameChoice, {s.Player});
        SendChatPacket(id, Kind(), SysVars::ChatColorSystem->sValue(), "", names, texts, false);
        s.Choice = -1;
        SendSpecialSeatPacket(id, Kind(), chooser);
        SendHotSeatPacket(id, Kind(), chooser);
        SendMixedChoicePacket(id, s.Player, MixedChoiceList(ClampLang(s.Lang)), next);
        const uint64_t end = ClockMs() + static_cast<uint64_t>(TurnClock()) * 1000;
        // A choice queued in time counts, however late the thread looks: one more look at the
        // queue after the time is up.
        for (bool late = false; s.Choice < 0 && s.Status == ssPlaying && !late;) {
          late = ClockMs() >= end;
          if (!Delay(10)) break;
        }
        if (s.Choice < 0 || s.Choice >= games)
          SetGameListIndex(next);
        else
          SetGameListIndex(s.Choice);
        SendHotSeatPacket(id, Kind(), 0);
        SendMixedChoicePacket(id, s.Player, "[]", 0);
      }
    } else {
      SetGameListIndex(next);
    }
  }
  if (GameListIndex() != before) {
    const std::string& id = TableID();
    SendTableBannersPacket(id, Kind());
    SendTableGamePacket(id, Kind(), ShortType(), ShortLimit(), StraddleOk());
    TLangSlots names, texts;
    LoadLanguageSlots(names, LangVars::ReservedSystem);
    const std::string game = CurrentGame();
    for (int lang = 0; lang < kLanguageSlotCount; ++lang)
      texts[static_cast<size_t>(lang)] = LangVars::DealerNewMixGame->Fill(lang, {GameTypeText(game, lang)});
    SendChatPacket(id, Kind(), SysVars::ChatColorSystem->sValue(), "", names, texts, false);
  }
  return !Closing();
}

// --- The hand flow

namespace {
}  // namespace

void TRingGame::SendSitOutButtons(int seat, bool wait) {
  const TRingGameSeat& s = Seat[seat];
  SendButtonsPacket(s.Player, TableID(), Kind(), wait ? "Wait" : "", "Ready", "", "", false, TMoney(), TMoney(), TMoney(),
                    TMoney(), TMoney(), TMoney(), TMoney(), TMoney(), TMoney(), 0);
}

void TRingGame::RefreshPlayerInfoOncePerMinute() {
  if (Now() - LastPlayerInfo < 60.0 / kSecondsPerDay) return;
  SetPlayerPacket();
  SetTablePacket();
  SendTablePacket(TableID(), Kind(), false);
}

void TRingGame::GameStops() {
  const std::string& id = TableID();
  if (TableHandNumber > 0 && SysVars::CallbackOn(SysVars::CallbackRingGameStop))
    CallbackManager->QueueAdd(CallbackRecord("RingGameStop", {{"Name", id}}));
  TableHandNumber = 0;
  NewGame = true;
}

void TRingGame::CancelHand() {
  TLangSlots texts;
  LoadLanguageSlots(texts, LangVars::DealerHandCancelled);
  SendSystemChat(LangVars::DealerHandCancelled);
  BuildDeferredLines();
  HHList.Add(texts[0]);
  for (int lang = 1; lang < kLanguageSlotCount; ++lang)
    HHOtherSlots[static_cast<size_t>(lang - 1)].push_back(texts[static_cast<size_t>(lang)]);
  HandHistory(texts[0]);
  HandHistory("");
  HHRecordOpen_ = false;
  GameStops();
  SendHistory();
  RefreshPlayerInfoOncePerMinute();
}

void TRingGame::PlayHand() {
  const std::string& id = TableID();
  // 1. A new day starts a new history file at its first line.
  const TDateTime now = Now();
  const int64_t day = DateTextDay(now);
  int64_t seen = hhDateDay_.load();
  if (day != seen || day == kNoDateTextDay) {
    const std::string today = DateTimeText(10, now);
    if (today != HHDate()) {
      SetHHDate(today);
      CloseHHFile();
      seen = kNoDateTextDay;
    }
    // Not over a date another thread set meanwhile: the next hand looks at that one.
    hhDateDay_.compare_exchange_strong(seen, day);
  }
  // 2. An emptied mixed table starts its rotation again.
  if (IsMixed() && MixedHandCount > 0) {
    bool inUse = false;
    for (int i = 1; i <= 10 && !inUse; ++i) inUse = Seat[i].Status != ssEmpty;
    if (!inUse) SendTableGame();
  }
  // 3. Only a running or waiting table pauses: a close asked for since the last pass stands.
  if (PauseAfter()) {
    SetPauseAfter(false);
    if (ChangeStatus({rsRunning, rsWaiting}, rsPaused)) {
      SendSystemChat(LangVars::DealerGamePaused);
      SendTableBannersPacket(id, Kind());
      RingGameUpdates->QueueAdd("Ref", id);
    }
  }
  // 4. Commands; a paused table waits here.
  if (!Delay(100)) return;
  UpdateHandGame();
  const int seats = Seats();
  // 5, 6. Short stacks sit out before the deal.
  TMoney minStake = MinimumStake();
  for (int i = 1; i <= seats; ++i) {
    TRingGameSeat& s = Seat[i];
    if ((s.Status == ssSkip || s.Status == ssPlaying || s.Status == ssRemove) && s.Chips < minStake)
      s.SitoutNextHand = true;
  }
  // 7.
  for (int i = 1; i <= seats; ++i) {
    TRingGameSeat& s = Seat[i];
    if (s.SitoutNextHand) {
      s.SitoutNextHand = false;
      s.SitoutNextBlind = false;
      {
        TWriteGuard g(Lock);
        s.Status = ssSitOut;
        s.Action = paSit;
        s.SitoutStart = Now();
      }
      SendSitOutButtons(i, s.OweSB || s.OweBB);
      SendSitOutPacket(s.Player, id, Kind(), false);
      SetTablePacket();
      SendActionChipsPacket(id, Kind(), "", s.Action, s.Action, 0, i, s.Chips);
      if (GameStatus() == rsWaiting) RingGameUpdates->QueueAdd("Ref", id);
    } else if (s.Status == ssSitOut && s.Action == paNone && s.Chips >= minStake) {
      {
        TWriteGuard g(Lock);
        s.Status = ssPlaying;
        s.SitoutStart = 0;
      }
      if (GameStatus() == rsWaiting) RingGameUpdates->QueueAdd("Ref", id);
    }
  }
  // 8.
  RemoveExpiredSeats();
  // 9.
  for (int i = 1; i <= seats; ++i)
    if (Seat[i].Status == ssSkip) {
      TWriteGuard g(Lock);
      Seat[i].Status = ssPlaying;
    }
  // 10.
  if (PlayingSeats() < 2) {
    TooFewPlayers();
    return;
  }
  // 11.
  if (GameStatus() == rsWaiting) {
    if (PlayersReady() < StartMin()) {
      RefreshPlayerInfoOncePerMinute();
      return;
    }
    if (!ChangeStatus({rsWaiting}, rsRunning)) return;  // paused or closing meanwhile
    SendTableBannersPacket(id, Kind());
    RingGameUpdates->QueueAdd("Ref", id);
  }
  // 12.
  if (IsMixed()) {
    if (!MixedRotation()) return;
    UpdateHandGame();
    minStake = MinimumStake();
    if (PlayingSeats() < 2) {
      CancelHand();
      return;
    }
  }
  // 13.
  const bool cap = IsCapHand();
  auto newHandSeat = [this](TRingGameSeat& s) {
    if (s.Player.empty()) s.Status = ssEmpty;
    s.LastChips = s.Chips;
    s.Added = s.Bet = s.Amount = TMoney();
    ClearPots(s.PotChips);
    s.Pots = 0;
    s.Cards.fill(0);
    MarkAddChipsDue();
    s.Button.clear();
    s.ShowMask.clear();
    s.BustWait = s.Show = s.Muck = s.DealtIn = false;
  };
  // The seats are reset under one hold of the lock, unless a seat sits in on the way (SitIn sends
  // the state packet, which must show the seats after it as they were).
  bool sitIns = false;
  for (int i = 1; i <= 10 && !sitIns; ++i)
    sitIns = NewGame && !Seat[i].Player.empty() && Seat[i].Status == ssPlaying && Seat[i].WaitForBigBlind;
  // 14's reset of the pots and the board (read by nothing before it; with no sit-in it shares the
  // seats' hold).
  auto newHandTable = [this] {
    for (int n = 1; n <= 9; ++n) Pot[1][n] = Raked[1][n] = TMoney();
    Board.fill(0);
    Com7 = 0;
    Turn = 0;
    NPot = 1;
    StraddleLive = false;
  };
  if (!sitIns) {
    TWriteGuard g(Lock);
    for (int i = 1; i <= 10; ++i) newHandSeat(Seat[i]);
    newHandTable();
  }
  // A table of players without sessions (bots) sends these to nobody: not looked up seat by seat.
  const bool foldCardsWanted = PlayerPacketsWanted("FoldCards");
  const bool bannerWanted = PlayerPacketsWanted("TableCapBanner");
  for (int i = 1; i <= 10; ++i) {
    TRingGameSeat& s = Seat[i];
    if (sitIns) {
      TWriteGuard g(Lock);
      newHandSeat(s);
    }
    if (s.Player.empty()) continue;
    if (foldCardsWanted) SendFoldCardsPacket(s.Player, id, Kind(), false);
    if (NewGame && s.Status == ssPlaying) {
      s.OweSB = s.OweBB = s.OweB6 = false;
      if (s.WaitForBigBlind) SitIn(i, true);
    }
    s.OweStraddle = false;
    ClearSummary(i);
    if (!bannerWanted) continue;
    if (cap)
      SendCapBanner(i);
    else
      SendTableCapBannerPacket(s.Player, id, Kind(), kNoText);
  }
  // 14.
  if (sitIns) {
    TWriteGuard g(Lock);
    newHandTable();
  }
  ClearVacated();
  HV = THandValues();
  // 15.
  if (NewGame) {
    TableHandNumber = 0;
    SendSystemChat(LangVars::DealerStartingNewGame);
  }
  // 16. The shuffle takes the house's next hand number.
  ++TableHandNumber;
  const int64_t serial = ShuffleHand();
  {
    TWriteGuard g(Lock);
    HandNumber = std::to_string(serial) + "-" + std::to_string(TableHandNumber);
  }
  SendTableHeaderPacket(id, Kind());
  // 17.
  {
    // The empty line and the dealer's chat go to the viewers alone: nobody watching, nothing to build.
    const bool viewers = TableHasViewers(id, Kind());
    TLangSlots texts;
    if (viewers) {
      TLangSlots empty;
      SendChatPacket(id, Kind(), SysVars::ChatColorDealer->sValue(), "", empty, empty, false);
      LoadLanguageSlots(texts, LangVars::DealerStartingHand, {HandNumber});
      DealerChat(texts);
    }
    if (viewers && IsMixed()) {
      const std::string game = CurrentGame();
      const std::string count = std::to_string(MixedHandCount % (MixCap > 0 ? MixCap : 1) + 1);
      const std::string of = std::to_string(MixCap);
      for (int lang = 0; lang < kLanguageSlotCount; ++lang)
        texts[static_cast<size_t>(lang)] = LangVars::DealerMixedCount->Fill(lang, {GameTypeText(game, lang), count, of});
      DealerChat(texts);
    }
  }
  // 18. The history header.
  CardPtr = 1;
  ClearHHCache();
  {
    const std::string when = DateTimeText(19, Now());
    // What the lines after the first are made of, counted before they are read: a change while
    // they are built leaves the kept lines marked out of date.
    const uint64_t settingsSeen = settingsVersion_.load(std::memory_order_acquire);
    const uint64_t sysVarsSeen = SettingChanges();
    const uint64_t textsSeen = LanguageTextChanges();
    const std::string game = CurrentGame();
    HHHeaderLines& kept = HHHeader_;
    const bool translated = LanguageSlotsInUse();
    const bool current = kept.Valid && kept.Settings == settingsSeen && kept.SysVars == sysVarsSeen &&
                         kept.Texts == textsSeen && kept.Cap == cap && kept.Game == game && kept.Id == id;
    ClearHHList();
    if (current && !translated) {
      // Only the hand's own line changes from hand to hand.
      LangVars::HHHand->AppendFill(HHList.Begin(), 0, {HandNumber, when});
      HHList.End();
      for (const std::string& line : kept.Lines) HHList.Add(line);
    }
    const std::string range = HHList.empty() ? ApplyCurrencyFormat(MoneyText(BuyInMin()) + " - " + MoneyText(BuyInMax()),
                                                                   PrimaryCurrency())
                                             : std::string();
    const std::string site = HHList.empty() ? SysVars::SiteName->sValue() : std::string();
    // Without translations slot 0's lines serve every slot (taken from them when a History packet
    // needs them).
    const int slots = !HHList.empty() ? 0 : translated ? kLanguageSlotCount : 1;
    for (int lang = 0; lang < slots; ++lang) {
      // Slot 0's lines are filled in place.
      auto add = [&](const TLangVar* text, std::initializer_list<std::string_view> values) {
        if (lang == 0) {
          text->AppendFill(HHList.Begin(), 0, values);
          HHList.End();
        } else {
          HHOtherSlots[static_cast<size_t>(lang - 1)].push_back(text->Fill(lang, values));
        }
      };
      add(LangVars::HHHand, {HandNumber, when});
      if (cap)
        add(LangVars::HHGameCL, {GameTypeText(game, lang), range, MoneyText(CapLimit()), GetHHStakes(lang)});
      else
        add(LangVars::HHGame, {GameTypeText(game, lang), range, GetHHStakes(lang)});
      add(LangVars::HHSite, {site});
      add(LangVars::HHTable, {id});
    }
    if (slots > 0) {
      kept.Valid = true;
      kept.Settings = settingsSeen;
      kept.SysVars = sysVarsSeen;
      kept.Texts = textsSeen;
      kept.Cap = cap;
      kept.Game = game;
      kept.Id = id;
      for (size_t k = 0; k < kept.Lines.size(); ++k) kept.Lines[k].assign(HHList[k + 1]);
    }
    for (size_t k = 0; k < HHList.size(); ++k) HistoryText(HHList[k]);
    HHRecordOpen_ = true;
  }
  // 19 to 21. The button and the seats that play.
  if (Is7Card()) {
    for (int i = 1; i <= seats; ++i)
      if (Seat[i].WaitForBigBlind) SitIn(i, true);
  } else if (IsHoldem6()) {
    if (SettleButton6() < 2) {
      CancelHand();
      for (int i = 1; i <= 10; ++i) Seat[i].OweB6 = Seat[i].Prev6 = false;
      return;
    }
  } else if (SettleBlinds() < 2) {
    CancelHand();
    HoldButton = true;
    return;
  }
  HV.Players = PlayingSeats();
  // 22.
  if (TableHandNumber == 1 && SysVars::CallbackOn(SysVars::CallbackRingGameStart))
    CallbackManager->QueueAdd(CallbackRecord("RingGameStart", {{"Name", id}, {"Hand", HandNumber}}));
  // 23. Seat lines.
  for (int i = 1; i <= seats; ++i) {
    const TRingGameSeat& s = Seat[i];
    if (s.Status != ssSkip && s.Status != ssPlaying && s.Status != ssRemove && s.Status != ssSitOut) continue;
    const TLangVar* text = s.Status == ssSitOut      ? LangVars::HHSeatOut
                           : s.WaitForBigBlind       ? LangVars::HHSeatWait
                                                     : LangVars::HHSeat;
    HistoryLine(text, {std::to_string(i), s.Player, MoneyDigits(s.Chips)});
  }
  if (!Is7Card()) {
    HistoryLine(LangVars::HHHasButton, {Seat[Dealer].Player});
    PlainWait(1500);
  }
  // From here chips leave the stacks: a close pays every stake as the hand began.
  HandInPlay = true;
  // 24.
  if (CurrentAnte() > TMoney()) {
    PostAntes();
    SetTablePacket();
    SendTablePacket(id, Kind(), false);
    PlainWait(500);
  }
  // 25, 26.
  if (IsHoldem6()) {
    PostButtonBlinds6();
  } else if (!Is7Card()) {
    PostBlinds();
  }
  // 27 to 33.
  if (!DealAndPlayStreets()) return;
  // 34 to 36.
  SummaryClose();
  if (HV.TwiceMarker > 0) {
    DealSecondBoard();
    SplitPotsForTwice();
  }
  // The award is decided, its books stored (StoreHandBooks), then told.
  if (!AwardPots()) return;
  // 37.
  SendHistory();
  for (int i = 1; i <= 10; ++i) Seat[i].Cards.fill(0);
  MarkAddChipsDue();
  Com7 = 0;
  (void)Delay(1000);
  // 38, 39.
  HandResults();
  if (ReplayAndSummary()) SendReplayPacket(id, Kind(), Replay);
  HandHistory("");
  HHRecordOpen_ = false;
  CacheHandHistory();
  // 40. Busted players get a moment to add chips.
  if (SysVars::RebuySeconds->iValue() > 0) {
    bool any = false;
    for (int i = 1; i <= seats; ++i) {
      TRingGameSeat& s = Seat[i];
      if (s.Status == ssPlaying && s.Chips < minStake && s.AutoRebuy <= TMoney()) {
        s.BustWait = true;
        any = true;
        SendButtonsPacket(s.Player, id, Kind(), "Leave", "Sitout", "Add Chips", "", false, TMoney(), TMoney(), TMoney(),
                          TMoney(), TMoney(), TMoney(), TMoney(), TMoney(), TMoney(), 0);
      }
    }
    if (any) {
      TLangSlots texts;
      LoadLanguageSlots(texts, LangVars::DealerBustedRebuy);
      DealerChat(texts);
      const uint64_t end = ClockMs() + static_cast<uint64_t>(SysVars::RebuySeconds->iValue()) * 1000;
      for (;;) {
        bool waiting = false;
        for (int i = 1; i <= seats && !waiting; ++i) waiting = Seat[i].BustWait;
        if (!waiting || ClockMs() >= end) break;
        if (!Delay(10)) break;
      }
    }
  }
  // 41. Seats between hands.
  const int bankReset = BankReset();
  const int bankClock = bankReset > 0 ? BankClock() : 0;
  auto betweenHandsSeat = [bankReset, bankClock](TRingGameSeat& s) {
    if (s.Status == ssPlaying) s.Action = paNone;
    s.LastChips = s.Bet = s.Amount = TMoney();
    ClearPots(s.PotChips);
    s.Pots = 0;
    s.Button.clear();
    s.ShowMask.clear();
    s.BustWait = s.Show = s.Muck = s.DealtIn = false;
    if (bankReset > 0 && s.Hands > 0 && s.Hands % bankReset == 0) s.TimeBank = bankClock;
  };
  // One hold of the lock for all the seats, unless a player leaves on the way (his unseating sends
  // the state packet, which must show the seats after his as they were).
  bool leaving = false;
  for (int i = 1; i <= 10 && !leaving; ++i) leaving = !Seat[i].Player.empty() && Seat[i].Status == ssRemove;
  // Asked again: somebody may have logged in during the hand.
  const bool foldCardsAfter = PlayerPacketsWanted("FoldCards");
  const bool bannerAfter = cap && PlayerPacketsWanted("TableCapBanner");
  // 42's reset of the pots and the board (nothing reads them on the way; with nobody leaving it
  // shares the seats' hold).
  auto betweenHandsTable = [this] {
    ClearPots(Pot);
    ClearPots(Raked);
    Board.fill(0);
    StraddleLive = false;
  };
  if (!leaving) {
    TWriteGuard g(Lock);
    for (int i = 1; i <= 10; ++i) betweenHandsSeat(Seat[i]);
    betweenHandsTable();
  }
  for (int i = 1; i <= 10; ++i) {
    TRingGameSeat& s = Seat[i];
    if (leaving) {
      TWriteGuard g(Lock);
      betweenHandsSeat(s);
    }
    if (s.Player.empty()) continue;
    if (foldCardsAfter) SendFoldCardsPacket(s.Player, id, Kind(), false);
    if (s.Status == ssRemove) {
      ProcessUnseatPlayer(s.Player);
      continue;
    }
    ClearSummary(i);
    if (bannerAfter) SendCapBanner(i);
  }
  // 42. Books (the money and the crash list were settled with the award).
  ClearVacated();
  if (leaving) {
    TWriteGuard g(Lock);
    betweenHandsTable();
  }
  SetTablePacket();
  SendTablePacket(id, Kind(), false);
  SetPlayerPacket();
  SetBalancePacket();
  // 43.
  if (SysVars::CallbackOn(SysVars::CallbackHand)) {
    CallbackManager->QueueAdd(CallbackRecord("Hand", {{"Hand", HandNumber}, {"Type", "Ring"}, {"Name", id}, {"Table", "1"}}));
    DelaySeconds(SysVars::CallbackHandPause->iValue());
  }
  if (IsMixed()) ++MixedHandCount;
  HandOverHistory();
  HandsCompleted.fetch_add(1, std::memory_order_relaxed);
  (void)Delay(1000);
}

// Once the award is decided, before anything of it is told or any wait lets a command in: from
// here a seat's stake is its chips and what the award gives it, so the crash list changes from the
// stacks as the hand began to the stacks after it in the same group as the rake leaves the ring
// account. Players who left during the hand lose their line with their pot chips. A leave, a rebuy
// or a kill after this point then finds list and money agreeing.
bool TRingGame::SettleHandBooks() {
  for (int v = 1; v <= 10; ++v)
    if (!Vacated[v].Player.empty() && SeatOf(Vacated[v].Player) == 0)
      LowerCrashLine(Vacated[v].Player, SumPotChips(Vacated[v].PotChips));
  TMoney rake;
  for (int r = 1; r <= 2; ++r)
    for (int n = 1; n <= 9; ++n) rake += Raked[r][n];
  UpdateCrashList(0);
  if (rake > TMoney()) {
    const bool primary = PrimaryCurrency();
    // House rows alone: beside the other tables' moves.
    AccountsBatch batch(std::span<TAccountData* const>{});
    HouseAccounts->IncBalance(THouseAccount::Ring, primary, -rake, "Rake " + TableID());
    HouseAccounts->IncBalance(THouseAccount::Rake, primary, rake, TableID());
    QueueCrashRow();
  }
  WriteCrashFile();
  // The hand's result is told (its awards, its history, the lobby and the callbacks) and the next
  // hand begins only once this is stored: a kill after a player saw it must not undo the hand. The
  // table holds no lock while it waits, and the tables waiting share the writer's one commit.
  return WaitStored();
}

int TRingGame::PlayingSeats() const {
  int n = 0;
  for (int i = 1; i <= 10; ++i)
    if (Seat[i].Status == ssPlaying) ++n;
  return n;
}

// 44.
void TRingGame::TooFewPlayers() {
  const std::string& id = TableID();
  GameStops();
  if (ChangeStatus({rsRunning}, rsWaiting)) {
    SendTableBannersPacket(id, Kind());
    RingGameUpdates->QueueAdd("Ref", id);
  }
  RefreshPlayerInfoOncePerMinute();
}

// --- The deal and the streets (steps 27 to 33)

namespace {
void AddSummaryCard(TSummaryRec& sum, int card, bool shown) {
  // One append to each text: the separator and the card's letters (none for a code that is no card).
  const std::string_view text = CardTextView(card);
  char add[3] = {sum.Cards.empty() ? '[' : ' ', 0, 0};
  std::copy(text.begin(), text.end(), add + 1);
  sum.Cards.append(add, 1 + text.size());
  if (!shown) add[1] = add[2] = '?';
  sum.ShowCards.append(add, shown ? 1 + text.size() : 3);
}
std::array<int, 6> FirstSix(const THoleCards& c) { return {c[0], c[1], c[2], c[3], c[4], c[5]}; }
}  // namespace

void TRingGame::SetHandEnds(const TLangVar* street) {
  HandEndsShared_ = !LanguageSlotsInUse();
  if (HandEndsShared_)
    HandEnds[0].assign(street->View(0, false));
  else
    LoadSlotTexts(HandEnds, street);
}

void TRingGame::LoadSlotTexts(TLangSlots& slots, const TLangVar* text) {
  // As LoadLanguageSlots, reading the text once when no slot has a translation of its own.
  slots[0].assign(text->View(0, false));
  const bool translated = LanguageSlotsInUse();
  for (int i = 1; i < kLanguageSlotCount; ++i)
    slots[static_cast<size_t>(i)] = translated ? text->Value(i, false) : slots[0];
}

// The hand helper goes to a player's session alone: without one, his hand is not valued for it.
bool TRingGame::HandHelperWanted(int seat) { return static_cast<bool>(OpenPlayerSession(Seat[seat].Player)); }

void TRingGame::SendHandHelper(int seat, int high, int low) {
  SendHandHelperPacket(Seat[seat].Player, TableID(), Kind(), static_cast<uint32_t>(high), static_cast<uint32_t>(low),
                       IsHoldem6());
}

// Values of each playing seat after board cards came, with its hand helper (flop, turn, river).
void TRingGame::BoardValues() {
  const int seats = HandSettings().Seats;
  for (int i = 1; i <= seats; ++i) {
    if (Seat[i].Status != ssPlaying || Seat[i].Cards[0] == 0 || !HandHelperWanted(i)) continue;
    const int high = HighHandValue(i);
    const int low = IsHiLo() && high != 0 ? LowHandValue(i) : 0;
    if (high != 0) SendHandHelper(i, high, low);
  }
}

// A betting round and the pauses after it; false when the table must close now.
bool TRingGame::StreetAndPause(int& players) {
  players = PlayStreet();
  PlainWait(500);
  return Delay(500);
}

// Before the next board card, when nobody can bet any more: the question to run it twice (once a
// hand; agreed, the second board is dealt anew from the given position), and the all-in pause of
// pot and no-limit games (BettingClosed is never true in limit and cap games).
void TRingGame::BeforeBoardCard(int cardsNeeded, int agreedMarker) {
  if (!BettingClosed()) return;
  if (HV.TwiceMarker == 0) {
    if (AskRunItTwice(cardsNeeded)) {
      HV.TwiceMarker = agreedMarker;
      HV.Twice = true;
    } else {
      HV.TwiceMarker = -1;
    }
  }
  const int pause = SysVars::AllInPause->iValue();
  if (pause > 0) PlainWait(static_cast<uint32_t>(pause) * 1000);
}

bool TRingGame::DealAndPlayStreets() {
  const std::string& id = TableID();
  const int seats = HandSettings().Seats;
  // 27. The deal.
  Dealt = 0;
  // The seats in the order of the deal (ten at most: no list to allocate every hand).
  std::array<int, 10> order{};
  size_t dealing = 0;
  if (Is7Card()) {
    for (int i = 1; i <= seats; ++i)
      if (Seat[i].Status == ssPlaying) order[dealing++] = i;
  } else {
    if (Seat[Dealer].Status != ssPlaying) throw std::runtime_error("Status error for button position");
    for (int k = 1; k <= seats; ++k) {
      const int i = (Dealer + k - 1) % seats + 1;
      if (Seat[i].Status == ssPlaying) order[dealing++] = i;
    }
  }
  const int rounds = Is7Card() ? 2 : IsOmaha() ? OmahaCardCount() : 2;
  {
    // One hold for the whole deal: nothing in it waits or calls out.
    TWriteGuard g(Lock);
    for (int k = 1; k <= rounds; ++k) {
      for (size_t j = 0; j < dealing; ++j) {
        TRingGameSeat& s = Seat[order[j]];
        const int card = DealCard();
        s.Cards[static_cast<size_t>(k - 1)] = card;
        if (k == 1) {
          ++s.Hands;
          if (!Is7Card()) ++s.FlopHands;
          s.DealtIn = true;
          // A tournament deals a sitting-out player in: he still sits out.
          if (!terms_.DealSittingOut) s.SitoutStart = 0;
          ++Dealt;
        }
        AddSummaryCard(s.Summary, card, false);
      }
    }
  }
  // 28. Hole cards.
  HistoryLine(LangVars::HHHoleCards, {std::to_string(Dealt)});
  SendHistory();
  std::array<int, 10> dealtSeats{};
  size_t dealtCount = 0;
  for (int i = 1; i <= seats; ++i) {
    if (Seat[i].Status != ssPlaying) continue;
    dealtSeats[dealtCount++] = i;
    SendECardsPacket(Seat[i].Player, id, Kind(), HandNumber, FirstSix(Seat[i].Cards), false);
    if (HandHelperWanted(i)) SendHandHelper(i, HighHandValue(i), IsRazz() ? LowHandValue(i) : 0);
  }
  SetTablePacket();
  // The seats' text is written only for a table somebody watches.
  if (TableHasViewers(id, Kind()))
    SendDealPacket(id, Kind(), DealSeatsText(std::vector<int>(dealtSeats.begin(), dealtSeats.begin() + dealtCount)));
  // 29. Courchevel shows a flop card before the betting.
  if (IsCourchevel()) {
    Board[0] = DealCard();
    for (size_t j = 0; j < dealtCount; ++j)
      if (HandHelperWanted(dealtSeats[j])) SendHandHelper(dealtSeats[j], HighHandValue(dealtSeats[j]), 0);
    SetTablePacket();
    SendPreFlopPacket(id, Kind(), Board[0]);
    HistoryLine(LangVars::HHPreFlop, {CardTextView(Board[0])});
    SendHistory();
  }
  // 30. Third street.
  SetHandEnds(LangVars::HHEndPreFlop);
  Street = 3;
  if (Is7Card()) {
    SetHandEnds(LangVars::HHEndStreet3);
    HistoryLine(LangVars::HH3rdStreet);
    SendHistory();
    TStreetCards up{};
    for (int i = 1; i <= seats; ++i) {
      if (Seat[i].Status != ssPlaying) continue;
      TRingGameSeat& s = Seat[i];
      const int card = DealCard();
      {
        TWriteGuard g(Lock);
        s.Cards[2] = card;
      }
      if (i <= static_cast<int>(up.size())) up[static_cast<size_t>(i - 1)] = card;
      AddSummaryCard(s.Summary, card, true);
      if (HandHelperWanted(i)) SendHandHelper(i, HighHandValue(i), IsRazz() ? LowHandValue(i) : 0);
      HistoryLine(LangVars::HHDealt, {s.Player, Bracketed(CardText(card))});
    }
    SendHistory();
    SetTablePacket();
    SendStreetPacket(id, Kind(), 3, up);
  }
  // 31. The first betting round, after the deal's animation.
  const uint32_t perSeat = IsHoldem() ? 50 : Is7Card() ? 75 : 100;
  PlainWait(static_cast<uint32_t>(seats) * perSeat + 1000);
  NewGame = false;
  PreFlop = true;
  PreTurn = true;
  int players = PlayStreet();
  PreFlop = false;
  PlainWait(500);
  if (!Delay(500)) return false;
  HV.TwiceMarker = 0;
  HV.Twice = false;
  if (Is7Card()) {
    // 32. Fourth to sixth street, then the river.
    static const TLangVar* const ends[] = {LangVars::HHEndStreet4, LangVars::HHEndStreet5, LangVars::HHEndStreet6};
    static const TLangVar* const heads[] = {LangVars::HH4thStreet, LangVars::HH5thStreet, LangVars::HH6thStreet};
    while (players > 1 && Street <= 5) {
      ++Street;
      SetHandEnds(ends[Street - 4]);
      HistoryLine(heads[Street - 4]);
      SendHistory();
      TStreetCards up{};
      for (int i = 1; i <= seats; ++i) {
        TRingGameSeat& s = Seat[i];
        if (s.Cards[0] == 0) continue;
        const int card = DealCard();
        {
          TWriteGuard g(Lock);
          s.Cards[static_cast<size_t>(Street - 1)] = card;
        }
        if (i <= static_cast<int>(up.size())) up[static_cast<size_t>(i - 1)] = card;
        AddSummaryCard(s.Summary, card, true);
        if (HandHelperWanted(i)) {
          const int low = IsRazz() || (IsHiLo() && Street >= 5) ? LowHandValue(i) : 0;
          SendHandHelper(i, HighHandValue(i), low);
        }
        HistoryLine(LangVars::HHDealt, {s.Player, Bracketed(CardText(card))});
      }
      SendHistory();
      SetTablePacket();
      SendStreetPacket(id, Kind(), Street, up);
      if (!StreetAndPause(players)) return false;
    }
    if (players > 1) {
      ++Street;
      SetHandEnds(LangVars::HHEndRiver);
      int holding = 0;
      for (int i = 1; i <= seats; ++i)
        if (Seat[i].Cards[0] != 0) ++holding;
      // Eight players to the river need more cards than are left: one card shared by all.
      Com7 = 53 - CardPtr < holding ? DealCard() : 0;
      HistoryLine(LangVars::HHRiver, {Com7 ? CardText(Com7) : std::string()});
      SendHistory();
      TStreetCards up{};
      for (int i = 1; i <= seats; ++i) {
        TRingGameSeat& s = Seat[i];
        if (s.Cards[0] == 0) continue;
        const int card = Com7 ? Com7 : DealCard();
        {
          TWriteGuard g(Lock);
          s.Cards[6] = card;
        }
        if (i <= static_cast<int>(up.size())) up[static_cast<size_t>(i - 1)] = 53;
        AddSummaryCard(s.Summary, card, card == Com7);
        SendECardsPacket(s.Player, id, Kind(), HandNumber, {s.Cards[0], s.Cards[1], s.Cards[6], 0, 0, 0}, false);
        if (HandHelperWanted(i)) {
          const int low = IsRazz() || IsHiLo() ? LowHandValue(i) : 0;
          SendHandHelperPacket(s.Player, id, Kind(), static_cast<uint32_t>(HighHandValue(i)), static_cast<uint32_t>(low),
                               false);
        }
      }
      SetTablePacket();
      if (Com7)
        SendRiverPacket(id, Kind(), 0, Com7);
      else
        SendStreetPacket(id, Kind(), 7, up);
      if (!StreetAndPause(players)) return false;
    }
    return true;
  }
  // 33. Flop, turn and river.
  if (players > 1) {
    BeforeBoardCard(10, IsCourchevel() ? 2 : 1);
    SetHandEnds(LangVars::HHEndFlop);
    for (int i = 1; i <= seats; ++i)
      if (Seat[i].Cards[0] != 0) ++Seat[i].Flops;
    std::string flop;
    for (int b = IsCourchevel() ? 1 : 0; b < 3; ++b) {
      Board[static_cast<size_t>(b)] = DealCard();
      if (!flop.empty()) flop += " ";
      flop += CardTextView(Board[static_cast<size_t>(b)]);
    }
    BoardValues();
    SetTablePacket();
    SendFlopPacket(id, Kind(), HV.Twice ? 1 : 0, Board[0], Board[1], Board[2], IsCourchevel());
    HistoryLine(LangVars::HHFlop, {flop});
    SendHistory();
    players = PlayStreet();
    PreTurn = false;
    PlainWait(500);
    if (!Delay(500)) return false;
  }
  if (players > 1) {
    BeforeBoardCard(4, 4);
    SetHandEnds(LangVars::HHEndTurn);
    Board[3] = DealCard();
    BoardValues();
    SetTablePacket();
    SendTurnPacket(id, Kind(), HV.Twice ? 1 : 0, Board[3]);
    HistoryLine(LangVars::HHTurn, {CardTextView(Board[3])});
    SendHistory();
    if (!StreetAndPause(players)) return false;
  }
  if (players > 1) {
    BeforeBoardCard(2, 5);
    SetHandEnds(LangVars::HHEndRiver);
    Board[4] = DealCard();
    BoardValues();
    SetTablePacket();
    SendRiverPacket(id, Kind(), HV.Twice ? 1 : 0, Board[4]);
    HistoryLine(LangVars::HHRiver, {CardTextView(Board[4])});
    SendHistory();
    int ignored = 0;
    if (!StreetAndPause(ignored)) return false;
  }
  return true;
}
