// The tournament's prepared packets: rebuilt under the write lock by whoever changes what they show,
// read by any thread under the read lock.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/DateText.h"
#include "base/InfoLines.h"
#include "base/Json.h"
#include "base/TGUIUpdate.h"
#include "base/TMREWLock.h"
#include "base/TextHelpers.h"
#include "tournaments/TourneyClock.h"
#include "games/GameWatchers.h"
#include "sessions/PacketCatalogue.h"
#include "sessions/TGameListManager.h"
#include "settings/CurrencyText.h"
#include "settings/GameNames.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tournaments/TTournament.h"

namespace {

// Ends each line of the packet and info texts built below, so the parts can be appended without
// separators.
const char* kEol = "\r\n";

// Takes json as already encoded: text has to pass through Str or YesNo first, while numbers go in
// bare, so Line("Max", "90") gives Max=90 without quotes.
std::string Line(const std::string& name, const std::string& json) { return name + "=" + json + kEol; }
std::string Str(const std::string& text) { return JsonQuote(text); }
std::string YesNo(bool v) { return JsonQuote(v ? "Yes" : "No"); }

}  // namespace

// Rebuilds the lobby, player and wait packets one after another, each under its own write lock, so
// a reader in between can see a new lobby packet beside an old player packet. The info packet is
// left alone and needs its own SetInfoPacket call.
void TTournament::UpdatePackets() {
  SetLobbyPacket();
  SetPlayerPacket();
  SetWaitPacket();
}

namespace {

// Items of a payout text cut at commas and blanks, empty ones dropped.
std::vector<std::string> PayoutItems(const std::string& text) {
  // The comma added to the end of the text flushes the last item, so no extra step is needed after
  // the loop. "1-10, 50 30,20" gives "1-10", "50", "30" and "20"; the blank after the first comma
  // meets an empty item and adds nothing.
  std::vector<std::string> items;
  std::string item;
  for (char c : text + ",") {
    if (c == ',' || c == ' ') {
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  return items;
}

// The lower bound of a payout range: the integer before its first "-" (0 when there is none).
int PayoutRangeStart(const std::string& item) {
  // "11-20" gives 11. A single number such as "10" has no dash and gives 0, so it never counts as
  // lying above the entrant limit in SetInfoPacket.
  const size_t dash = item.find('-');
  if (dash == std::string::npos) return 0;
  return static_cast<int>(TextToInt64(item.substr(0, dash), 0));
}

// Only ever lengthens: text already at or over the width comes back uncut, so a long entry pushes
// its row to the right instead of losing characters.
std::string PadTo(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

// Builds the tournament's description once per language and keeps it in InfoPacket_. Pass ALock as
// false only when the caller already holds the write lock, since the fields are read and
// InfoPacket_ is replaced here either way.
void TTournament::SetInfoPacket(bool ALock) {
  std::optional<TWriteGuard> guard;
  if (ALock) guard.emplace(Lock);
  using namespace LangVars;
  for (int lang = 0; lang < kLanguageSlotCount; ++lang) {
    auto v = [lang](const TLangVar* text) { return text->Value(lang); };
    auto fill = [lang](const TLangVar* text, std::initializer_list<std::string_view> values) {
      return text->Fill(lang, values);
    };
    auto yesNo = [&](bool b) { return v(b ? GameYes : GameNo); };
    // An empty permission means no restriction, so it shows as the word for yes; otherwise the
    // permission text itself is shown.
    auto perm = [&](const std::string& p) { return p.empty() ? v(GameYes) : p; };
    // Rows collect here as "label|value" and are laid out together by AlignInfoLines. Two leading
    // blanks mark a row that belongs under the heading above it.
    std::vector<std::string> l;
    l.push_back(v(GameTournamentName) + "|" + FGameID);
    // The first match wins: shootout, then rebuy, then re-entry, else freezeout. FMaxRebuys is
    // compared with 0 rather than tested as positive because a negative count stands for unlimited
    // rebuys.
    l.push_back(v(LangVars::GameType) + "|" +
                v(FShootout ? GameShootout : FMaxRebuys != 0 ? GameRebuy : FMaxReentries != 0 ? GameReentry
                                                                                                : GameFreezeout));
    l.push_back(v(GameGame) + ":|" + GameTypeText(FGameType, lang));
    if (FGameType == "Mixed")
      for (size_t i = 0; i < FGameList.size(); ++i)
        l.push_back("  " + IntText(static_cast<int64_t>(i + 1)) + ":|" + GameTypeText(FGameList[i], lang));
    l.push_back(v(GamePermissions));
    l.push_back("  " + v(GameVisible) + "|" + perm(FPermVisible));
    // A password takes the place of the register and unregister permissions in the display.
    // Observing follows FPrivateGame instead, so a tournament with a password can still show an
    // open or permission-based observer row.
    l.push_back("  " + v(GameRegister) + "|" + (!FPassword.empty() ? v(GamePassword) : perm(FPermRegister)));
    l.push_back("  " + v(GameUnregister) + "|" + (!FPassword.empty() ? v(GamePassword) : perm(FPermUnregister)));
    l.push_back("  " + v(GameObserve) + "|" + (FPrivateGame ? v(GamePassword) : perm(FPermObserve)));
    l.push_back("  " + v(GamePlayerChat) + "|" + perm(FPermPlayerChat));
    l.push_back("  " + v(GameObserverChat) + "|" + perm(FPermObserverChat));
    l.push_back(v(GameMaxEntrants) + "|" + IntText(FMaxEntrants));
    l.push_back(v(GameSeatsPerTable) + "|" + IntText(FSeatsPerTable));
    l.push_back(v(GameBuyIn) + "|" +
                ApplyCurrencyFormat(MoneyText(FBuyIn) + "+" + MoneyText(FEntryFee), FPrimaryCurrency) +
                (FMaxRebuys != 0 ? "+" + v(GameR) : FMaxReentries != 0 ? "+" + v(GameRE) : std::string()));
    // The progressive mark appears only beside a bounty above zero; the FPKOBounty flag alone
    // shows nothing.
    l.push_back(v(GameBounty) + "|" + ApplyCurrencyFormat(MoneyText(FBounty), FPrimaryCurrency) +
                (FBounty > TMoney() && FPKOBounty ? " (" + v(GamePKO) + ")" : std::string()));
    if (!FTicket.empty()) {
      l.push_back(v(GameTicket) + "|" + FTicket);
      l.push_back(v(GameTicketRequired) + "|" + yesNo(FTicketRequired));
      l.push_back(v(GameTicketFunded) + "|" + yesNo(FTicketFunded));
    }
    // The whole group depends on the rebuy levels, not on FMaxRebuys, which decides only the
    // threshold row and the text of the maximum.
    if (FRebuyLevels > 0) {
      l.push_back(v(GameRebuyFee) + "|" +
                  ApplyCurrencyFormat(MoneyText(FRebuyCost) + "+" + MoneyText(FRebuyFee), FPrimaryCurrency));
      if (FMaxRebuys != 0) l.push_back(v(GameRebuyThreshold) + "|" + IntText(FRebuyThreshold));
      l.push_back(v(GameRebuysMax) + "|" + (FMaxRebuys < 0 ? v(GameUnlimited) : IntText(FMaxRebuys)));
      l.push_back(v(GameRebuyLevels) + "|" + IntText(FRebuyLevels));
      l.push_back(v(GameAddOnChips) + "|" + IntText(FAddOnChips));
    }
    if (FMaxReentries > 0) l.push_back(v(GameReentryMax) + "|" + IntText(FMaxReentries));
    // Zero or less means registration has no time limit, whereas zero in the late registration row
    // below means there is none.
    l.push_back(v(GameRegPeriod) + "|" + (FRegMinutes > 0 ? fill(GameMinutes, {IntText(FRegMinutes)}) : v(GameUnlimited)));
    l.push_back(v(GameLateReg) + "|" + (FLateRegMinutes != 0 ? fill(GameMinutes, {IntText(FLateRegMinutes)}) : v(GameNo)));
    if (FLatePenalty > 0) l.push_back(v(GameLatePenalty) + "|" + IntText(FLatePenalty));
    // The sign of FLatePenalty selects the unit: 50 is shown as a plain number by the row above,
    // while -5 is shown as 5 in the minutes text.
    if (FLatePenalty < 0) l.push_back(v(GameLatePenalty) + "|" + fill(GameLatePenaltyMin, {IntText(-FLatePenalty)}));
    l.push_back(v(GameICMChop) + "|" + IntText(FPlayerChopMax));
    l.push_back(v(GameStartingChips) + "|" + IntText(FStartingChips));
    if (!FBonusTicket.empty()) l.push_back(v(GameBonusTicket) + "|" + FBonusTicket);
    // The all-zero date is the mark for no scheduled start. The hold time and the minimum player
    // row make sense only with a schedule and are left out without one.
    const bool timed = FStartTime != "0000-00-00 00:00";
    l.push_back(v(GameStartAtTime) + "|" + yesNo(timed) +
                (timed && FStartTimeHold > 0 ? " (+" + fill(GameMinutes, {IntText(FStartTimeHold)}) + ")"
                                             : std::string()));
    if (timed) l.push_back(v(GameMinPlayers) + "|" + IntText(FMinPlayers));
    l.push_back(v(GameStartWhenFull) + "|" + yesNo(FStartFull));
    l.push_back(v(GameStartOnDemand) + "|" + (FStartOnDemand ? fill(GameRegs, {IntText(FMinPlayers)}) : v(GameNo)));
    l.push_back(v(GameStartNowVotes) + "|" + (FStartMin != 0 ? IntText(FStartMin) : v(GameNo)));
    l.push_back(v(GameStartWithCode) + "|" + yesNo(FStartCode != 0));
    l.push_back(v(GameNoShowMinutes) + "|" + IntText(FNoShowMinutes));
    l.push_back(v(GamePrizeBonus) + "|" + CurrencyText(FPrimaryCurrency, FPrizeBonus) +
                (FMultiplyBonus == "Yes"   ? " (" + v(GamePerEntrant) + ")"
                 : FMultiplyBonus == "Min" ? " (" + v(GameGuaranteedMin) + ")"
                                           : std::string()));
    l.push_back(v(GameTurnClock) + "|" + fill(GameSeconds, {IntText(FTurnClock)}));
    // A reset value of 0 means the bank is not refilled by a reset, so only its seconds are shown;
    // otherwise both numbers go into the text.
    l.push_back(v(GameTimeBank) + "|" +
                (FBankReset != 0 ? fill(GameTimeBankValues, {IntText(FBankClock), IntText(FBankReset)})
                                 : fill(GameSeconds, {IntText(FBankClock)})));
    l.push_back(v(GameDisProtect) + "|" + fill(GameSeconds, {IntText(FDisconBank)}));
    l.push_back(v(GameLevelDuration) + "|" + fill(GameMinutes, {IntText(FLevelDuration)}));
    // FBreakInterval has two meanings, hence the two texts: with FBreakSync it is the minute of
    // the hour at which LevelClock starts the break, without it the number of levels between
    // breaks.
    l.push_back(v(GameBreak) + "|" +
                (FBreakTime != 0
                     ? fill(FBreakSync ? GameBreakSync : GameBreakInterval, {IntText(FBreakTime), IntText(FBreakInterval)})
                     : v(GameNo)));
    l.push_back(v(GameUnregLogout) + "|" + yesNo(FUnregLogout));
    l.push_back(std::string());
    // The comparison relies on the order of the status values. Entrants, pool and prizes are
    // listed from the start through the reset; before that the payout table further down is shown
    // instead.
    if (FGameStatus >= tsStarting && FGameStatus <= tsResetting) {
      l.push_back(v(GameEntrants) + "|" + IntText(FEntrants));
      l.push_back(v(GameEntrantsLate) + "|" + IntText(FLateEntrants));
      if (FNoShowCount > 0)
        l.push_back(v(GameRemoved) + "|" + IntText(FNoShowCount) + " (" + fill(GameChips, {IntText(FNoShowChips)}) + ")");
      l.push_back(v(GameRebuys) + "|" + IntText(FRebuyCount));
      l.push_back(v(GameAddOns) + "|" + IntText(FAddOnCount));
      l.push_back(v(GamePrizePool) + "|" + CurrencyText(FPrimaryCurrency, FPrizePool));
      l.push_back(v(GamePlacesPaid) + "|" + IntText(FPrizePlaces));
      // Bounded by both the number of places and the length of FPrizes, so a prize list shorter
      // than FPrizePlaces is not read past its end.
      for (int i = 1; i <= FPrizePlaces && i <= static_cast<int>(FPrizes.size()); ++i)
        l.push_back(fill(GamePlace, {IntText(i)}) + "|" + CurrencyText(FPrimaryCurrency, FPrizes[static_cast<size_t>(i - 1)]));
      // The position in the list is the finishing place: "A,B" pays ticket A to place 1 and B to
      // place 2. Dropped empty items do not use up a place.
      const std::vector<std::string> tickets = PayoutItems(FPayoutTickets);
      if (!tickets.empty()) {
        l.push_back(std::string());
        l.push_back(v(GameTicketsPaid) + "|" + IntText(static_cast<int64_t>(tickets.size())));
        for (size_t i = 0; i < tickets.size(); ++i)
          l.push_back(fill(GamePlace, {IntText(static_cast<int64_t>(i + 1))}) + "|" + tickets[i]);
      }
    }
    // From here on rows are finished text. What follows is padded by hand with PadTo, because it
    // has more columns than a label and a value.
    std::vector<std::string> rows = AlignInfoLines(l);
    if (FGameStatus < tsStarting) {
      const std::string column = v(GameEntrantsColumn);
      rows.push_back(column + "   " + v(GamePayouts) + " (%)");
      // Ranges are separated by "|"; in each one the first item is the entrant range and the rest
      // are the shares by place.
      for (const std::string& range : SplitText(FPayout, "|")) {
        const std::vector<std::string> items = PayoutItems(range);
        if (items.empty()) continue;
        // Stops at the first range that starts above the entrant limit, which relies on ranges
        // being listed in rising order. With a limit of 50, "41-50" is still shown and "51-60"
        // ends the table.
        if (PayoutRangeStart(items[0]) > FMaxEntrants) break;
        // Padding to the heading plus 2, with the blank put before each share, starts the first
        // share 3 characters after the heading, right under the payouts title.
        std::string row = PadTo(items[0], column.size() + 2);
        for (size_t i = 1; i < items.size(); ++i) row += " " + items[i];
        rows.push_back(row);
      }
      if (!Trim(FPayoutTickets).empty()) {
        rows.push_back(std::string());
        rows.push_back(v(GamePayoutTickets) + " " + FPayoutTickets);
      }
    }
    rows.push_back(std::string());
    const bool mixed = FGameType == "Mixed";
    // The level column is 10 wide and the game column starts at 35. The rows below use the same
    // two widths, so change them together.
    std::string header = PadTo(v(GameLevel) + " ", 10) + v(GameStakes) + " ";
    if (mixed) header = PadTo(header, 35) + v(GameGame);
    rows.push_back(header);
    for (size_t i = 0; i < FSmallBlinds.size(); ++i) {
      // The games rotate level by level and start over at the end of the list: with three games,
      // level 4 has i = 3 and shows the first game again. NextMixedGame wraps round in the same
      // way during play.
      const std::string game =
          FGameList.empty() ? FGameType : FGameList[i % FGameList.size()];
      // Matches only names that begin with "Limit", so "No Limit" does not count. Limit games show
      // the bet sizes instead of the blinds: blinds of 10 and 20 without ante give "20/40/0",
      // other games "10/20/0".
      const bool limit = game.rfind("Limit", 0) == 0;
      const int sb = FSmallBlinds[i], bb = FBigBlinds[i], ante = i < FAntes.size() ? FAntes[i] : 0;
      std::string row = PadTo(IntText(static_cast<int64_t>(i + 1)), 10) +
                        (limit ? IntText(bb) + "/" + IntText(2 * static_cast<int64_t>(bb))
                               : IntText(sb) + "/" + IntText(bb)) +
                        "/" + IntText(ante) + " ";
      if (mixed) row = PadTo(row, 35) + GameTypeText(game, lang);
      rows.push_back(row);
    }
    // Table stays empty here, because one stored text serves whichever table asks; GetInfoPacket
    // fills it in. Count is taken from the finished rows, after the payout and level rows were
    // added.
    InfoPacket_[static_cast<size_t>(lang)] = PacketBuilder("TableInfo")
                                                 .Text("Table", "")
                                                 .Text("Type", "T")
                                                 .Text("Desc", FDescription)
                                                 .Number("Count", static_cast<int64_t>(rows.size()))
                                                 .Raw("Line", InfoLinesJson(rows))
                                                 .LinesText();
  }
}

// Copies the stored text under the read lock, then parses and changes the copy outside it, so the
// shared packet stays as built and the lock is held only briefly.
std::string TTournament::GetInfoPacket(const std::string& table, int lang) {
  std::string lines;
  {
    TReadGuard g(Lock);
    lines = InfoPacket_[static_cast<size_t>(ClampLang(lang))];
  }
  // An offline tournament (and one whose run has not built it yet) has none.
  if (lines.empty()) return lines;
  TPacket packet = TPacket::FromLines(lines);
  // SetValue gets JSON, so the name has to be quoted first.
  packet.SetValue("Table", JsonQuote(table));
  std::string text;
  for (const std::string& line : packet) text += line + kEol;
  return text;
}

// Returns a copy made while the read lock is still held, so a rebuild on another thread cannot
// change the text in the caller's hands. The player and wait getters below work the same way.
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

// The refresh comes before the read lock, since rebuilding the player text through SetPlayerPacket
// needs the write lock.
std::string TTournament::GetPlayerInfo() {
  RefreshPlayerPacketIfDue();
  TReadGuard g(Lock);
  return PlayerInfo_;
}

std::string TTournament::GetStatusInfo() {
  RefreshPlayerPacketIfDue();
  // TourneyLevelTimer takes the read lock itself, so its value is fetched first and passed into
  // the part that runs under the lock.
  const int levelSeconds = TourneyLevelTimer();
  const uint32_t now = TourneyClock::Tick();
  TReadGuard g(Lock);
  return StatusInfoLocked(ElapsedTextLocked(now), levelSeconds);
}

// The caller holds the lock. The text is empty outside the statuses from starting to playing.
std::string TTournament::ElapsedTextLocked(uint32_t now) {
  if (FGameStatus < tsStarting || FGameStatus > tsPlaying) return std::string();
  // A start of 0 means the clock has not begun and gives "0:00". The unsigned subtraction stays
  // right when the tick counter wraps. 3,930,000 ms are 65 whole minutes, shown as "1:05".
  const uint32_t minutes = FTrnyStart == 0 ? 0 : (now - FTrnyStart) / 60000u;
  return IntText(minutes / 60) + ":" + (minutes % 60 < 10 ? "0" : "") + IntText(minutes % 60);
}

// The caller holds the lock and supplies the two clock values. The three stack figures are those
// stored by the last SetPlayerPacket, so GetStatusInfo refreshes before it calls this.
std::string TTournament::StatusInfoLocked(const std::string& elapsed, int levelSeconds) {
  std::string status = "Time=" + elapsed + kEol + "LevelNumber=" + IntText(FLevel) + kEol +
                       "LevelSeconds=" + IntText(levelSeconds) + kEol + "Entrants=" + IntText(FEntrants) + kEol +
                       "LateRegs=" + IntText(FLateEntrants) + kEol + "Playing=" +
                       IntText(static_cast<int64_t>(FPlayerList.size())) + kEol + "Removed=" + IntText(FNoShowCount) +
                       kEol + "Rebuys=" + IntText(FRebuyCount) + kEol + "AddOns=" + IntText(FAddOnCount) + kEol +
                       "Smallest=" + IntText(FStackSmallest) + kEol + "Average=" + IntText(FStackAverage) + kEol +
                       "Largest=" + IntText(FStackLargest) + kEol + "Prizepool=" + MoneyText(FPrizePool) + kEol +
                       "Payouts=" + IntText(FPrizePlaces) + kEol;
  // Payouts names the number of places, but the numbered lines stop at the end of FPrizes, so a
  // reader should not count on one line for each place.
  for (int i = 1; i <= FPrizePlaces && i <= static_cast<int>(FPrizes.size()); ++i)
    status += "Payout" + IntText(i) + "=" + MoneyText(FPrizes[static_cast<size_t>(i - 1)]) + kEol;
  return status;
}

// Gives the text of the Starts column for one language. The remaining count is passed in because
// SetLobbyPacket reads it before taking the lock.
std::string TTournament::StatusRowText(int lang, int remaining) {
  // Under the write lock (SetLobbyPacket).
  using namespace LangVars;
  switch (FGameStatus) {
    case tsClosed:
      return StatusOffline->Value(lang);
    case tsClosing:
      return StatusClosing->Value(lang) + "...";
    case tsRegistering:
      // The fixed word "Time" is sent in place of a sentence; the moment itself travels in the
      // StartTime line. A schedule outranks starting when full, which outranks starting on demand.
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
      // A leading asterisk marks the last game. The numbers are players left over entrants, such
      // as 12/45, and breaks and synchronisation look the same as play.
      return std::string(FLastGame ? "*" : "") + StatusPlaying->Value(lang) + ": " + IntText(remaining) + "/" +
             IntText(FEntrants) + (FLateRegPeriod ? " " + StatusLateReg->Value(lang) : std::string());
    case tsResetting:
      return StatusCompleteReset->Value(lang);
  }
  return std::string();
}

// The counts are read before the write lock is taken, so they may be a moment older than the
// fields read under it.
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
    // An unset start time is sent as "No" rather than as a date of zeros.
    if (startTime == "0000-00-00 00:00") startTime = "No";
    std::string password;
    // A password hides any permission. The plus sign says that observing is restricted too: "Yes+"
    // for a private game, "Perm+" when observers also need a permission.
    if (!FPassword.empty()) password = FPrivateGame ? "Yes+" : "Yes";
    else if (!FPermRegister.empty()) password = FPermObserve.empty() ? "Perm" : "Perm+";
    else password = "No";
    const bool running = FGameStatus == tsSync || FGameStatus == tsBreak || FGameStatus == tsPlaying;
    for (int lang = 0; lang < kLanguageSlotCount; ++lang) {
      const std::string starts = StatusRowText(lang, remaining);
      std::string sort = starts;
      // StartsSort repeats the Starts text with its numbers written by HexCodeText, so the column
      // can be ordered apart from what is displayed. These conditions mirror the branches of
      // StatusRowText; a change to one must be made in the other, or rows sort by a different text
      // than they show.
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
      // The sign tells the two cases apart: "+" when the ticket is required, "," when it is not. A
      // ticket name of blanks counts as none.
      if (!Trim(FTicket).empty()) ticket = (FTicketRequired ? "+" : ",") + LangVars::GameT->Value(lang);
      std::string r;
      r += Line("ID", Str(FGameID));
      // Both must hold: the tournament starts when full or on demand, and the separate tab is
      // switched on in the settings.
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
  // The announcements go out after the write lock is released, using the copied id, so whoever
  // reacts by reading the new packet can get the read lock.
  if (TournamentUpdates) TournamentUpdates->QueueAdd("Ref", id);
  GameListManager->UpdateTournament(id);
}

// One pass over the players fills three things that must agree: the client packet, the plain
// PlayerInfo_ text and the stored stack figures.
void TTournament::SetPlayerPacket() {
  const bool sngTab = SysVars::SitAndGoTab->bValue();
  const uint32_t now = TourneyClock::Tick();
  std::string id;
  {
    TWriteGuard g(Lock);
    id = FGameID;
    // Has to come before the rest: ranks are taken from list positions, and the largest and
    // smallest stacks from the two ends of the list.
    SortPlayersIfMarkedLocked();
    const std::string elapsed = ElapsedTextLocked(now);
    std::vector<std::string> names, tnums, chips, ranks;
    std::string info = "Time=" + elapsed + kEol;
    int k = 0;
    // Adds one player to the arrays and to the info text together, so entry k means the same
    // player in both. The counter k runs on from the active players into the finished ones.
    auto add = [&](const TTourneyPlayer& p, bool in, int rank) {
      ++k;
      names.push_back(Str(p.Player()));
      const std::string status = p.Removed ? "Removed" : "Finished";
      // Players still in send table and chips as bare numbers; finished ones send a quoted empty
      // table and a quoted status word, so the client must accept both kinds.
      tnums.push_back(in ? IntText(p.TableNum) : Str(""));
      chips.push_back(in ? IntText(p.LastChips) : Str(status));
      ranks.push_back(IntText(rank));
      const std::string n = IntText(k);
      // Dates count in days, so times 1440 gives minutes: 0.0125 days are 18. The tiny addition
      // keeps a full minute from being cut to the one below by rounding, and the maximum with 0
      // covers a clock that was set back.
      const int away = in && p.SitoutStart != 0
                           ? static_cast<int>(std::max(0.0, (Now() - p.SitoutStart) * 1440.0 + 1e-7))
                           : 0;
      info += "Player" + n + "=" + p.Player() + kEol + "Table" + n + "=" + IntText(in ? p.TableNum.load() : 0) + kEol +
              "Seat" + n + "=" + IntText(in ? p.SeatNum.load() : 0) + kEol + "Chips" + n + "=" +
              (in ? IntText(p.LastChips) : status) + kEol + "Rebuys" + n + "=" + IntText(p.RebuyCount) + kEol +
              "AddOns" + n + "=" + IntText(p.AddOnCount) + kEol + "Rank" + n + "=" + IntText(rank) + kEol +
              "NoShow" + n + "=" + (p.NoShow ? "Yes" : "No") + kEol + "Away" + n + "=" + IntText(away) + kEol;
    };
    // Rank is the position plus one, so players with equal chips still get different ranks.
    // Finished players carry the place they were given.
    for (size_t i = 0; i < FPlayerList.size(); ++i) add(*FPlayerList[i], true, static_cast<int>(i + 1));
    for (const auto& p : FFinishedList) add(*p, false, p->Place);
    info += "Count=" + IntText(k) + kEol;
    // Joins without quoting, because the items were encoded when they were added; quoting again
    // would turn the numbers into text.
    auto array = [](const std::vector<std::string>& items) {
      std::string a = "[";
      for (size_t i = 0; i < items.size(); ++i) a += (i ? "," : "") + items[i];
      return a + "]";
    };
    PlayerPacket_ = PacketBuilder("TournamentPlayerInfo")
                        .Text("Table", FGameID)
                        .Text("Type", "T")
                        .YesNo("SnG", (FStartFull || FStartOnDemand) && sngTab)
                        .Text("Time", elapsed)
                        .Number("Count", k)
                        .Raw("Player", array(names))
                        .Raw("TNum", array(tnums))
                        .Raw("Chips", array(chips))
                        .Raw("Rank", array(ranks))
                        .LinesText();
    PlayerInfo_ = info;
    // Cleared first, so that with no players left the figures read 0 instead of keeping the last
    // stacks.
    FStackAverage = FStackLargest = FStackSmallest = 0;
    if (!FPlayerList.empty()) {
      // Summed in 64 bits, since many large stacks together can exceed an int. The average drops
      // the fraction: 1000, 1500 and 2001 give 1500.
      int64_t sum = 0;
      for (const auto& p : FPlayerList) sum += p->LastChips;
      FStackSmallest = FPlayerList.back()->LastChips;
      FStackLargest = FPlayerList.front()->LastChips;
      FStackAverage = static_cast<int>(sum / static_cast<int64_t>(FPlayerList.size()));
    }
  }
  GameListManager->UpdateTournamentPlayers(id);
  // The text just built (GetPlayerInfo would rebuild it again when a new change came meanwhile).
  WatchedTrnySeats(id, [this] {
    // Takes the read lock itself, which is why the watchers are told only after the block holding
    // the write lock has ended.
    TReadGuard g(Lock);
    return PlayerInfo_;
  });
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
      // A vote beginning with "Yes" puts an asterisk after the waiting player's name. The mark is
      // added before quoting, so it is part of the JSON text.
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
  // The watchers' text is built from Waiting() when the function is called, not from the packet
  // above, so it can already include a later change to the list.
  WatchedTrnyWaiting(id, [this] {
    std::string text;
    for (const std::string& line : Waiting()) text += line + "\r\n";
    return text;
  });
}

// Collects the figures for one player's statistics. The timers are read first because
// TourneyLevelTimer takes the read lock itself; the write lock follows, since a pending sort
// reorders the shared list.
TourneyStatsValues TTournament::StatsValues(const std::string& Player) {
  TourneyStatsValues v;
  v.RunningSeconds = TrnyStart() == 0 ? 0 : TourneyRunTimer();
  v.LevelSecondsLeft = TourneyLevelTimer();
  TWriteGuard g(Lock);
  SortPlayersIfMarkedLocked();
  // -1 stands for no break to announce, either because breaks are off or because the next one has
  // no valid time.
  v.BreakSeconds = FBreakTime != 0 && FNextBreak >= 0 ? FNextBreak : -1;
  v.Remaining = static_cast<int>(FPlayerList.size());
  v.Entrants = FEntrants;
  int64_t sum = 0;
  for (size_t i = 0; i < FPlayerList.size(); ++i) {
    const TTourneyPlayer& p = *FPlayerList[i];
    sum += p.LastChips;
    // An empty name, or one no longer in the list, leaves Rank at its initial value.
    if (!Player.empty() && p.Player() == Player) v.Rank = static_cast<int>(i + 1);
  }
  // Worked out from the list just sorted instead of the stored stack figures, which date from the
  // last SetPlayerPacket. The check also prevents reading the ends of an empty list and dividing
  // by zero.
  if (!FPlayerList.empty()) {
    v.Largest = FPlayerList.front()->LastChips;
    v.Smallest = FPlayerList.back()->LastChips;
    v.Average = static_cast<int>(sum / static_cast<int64_t>(FPlayerList.size()));
  }
  return v;
}
