// The cash table's prepared packets: rebuilt on the table thread (or by whoever loads or edits the
// table) under the write lock, read by any thread under the read lock; the player-info and balance
// texts are built at their first read from what their Set took from the seats. Readers never see
// seat records, only these texts. A hole card is never written here unless it is shown.
#include <string>
#include <vector>

#include "base/InfoLines.h"
#include "base/Json.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "sessions/LobbyPackets.h"
#include "sessions/PacketCatalogue.h"
#include "sessions/PlayerPackets.h"
#include "sessions/TGameListManager.h"
#include "settings/CurrencyText.h"
#include "settings/GameNames.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "sessions/TablePackets.h"
#include "tables/TRingGame.h"

#include "games/GameWatchers.h"

namespace {

// Its length is spelled out as 2 where BuildPlayerTexts appends it, so a longer or shorter ending
// has to be changed there too.
const char* kEol = "\r\n";

// The JSON goes in as given: text has to pass through Str or YesNo first, while numbers and joined
// lists are ready as they are.
std::string Line(const std::string& name, const std::string& json) { return name + "=" + json + kEol; }
std::string Str(const std::string& text) { return JsonQuote(text); }
std::string YesNo(bool v) { return JsonQuote(v ? "Yes" : "No"); }

// The items must already be JSON, since nothing is quoted here; no items give "[]".
std::string Join(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ",";
    out += items[i];
  }
  return out + "]";
}

// Hours + ":" + two-digit minutes of a span of days.
std::string HoursMinutes(TDateTime days) {
  // The cast cuts off the fraction, and a span kept as a part of a day can land a hair under the
  // whole minute. The small addition keeps 90 minutes from showing as 89.
  int64_t minutes = static_cast<int64_t>(days * 24.0 * 60.0 + 1e-7);
  // A start later than now, as after the clock was set back, counts as no time and gives "0:00".
  if (minutes < 0) minutes = 0;
  const int64_t m = minutes % 60;
  // Hours run on past a day: a span of 1.5 days is 2160 minutes and gives "36:00".
  return IntText(minutes / 60) + ":" + (m < 10 ? "0" : "") + IntText(m);
}

// With 0 as the start, rfind tries only the beginning of the text, so "Cap Limit" does not match
// the prefix "Limit".
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }


}  // namespace

// --- Table state

void TRingGame::SetTablePacket() {
  // Built when read, not at every change: a hand changes the seats many times between the reads
  // (the Table packets the flow sends and the viewers who open the table). Mostly it is stale
  // already (nobody read it since): a plain read then spares the locked store. Only a build
  // clears it, and a build that came before this call is seen here.
  if (!tablePacketStale_.load(std::memory_order_relaxed)) tablePacketStale_.store(true);
}

// Rebuilds and sends the packet only when three things hold: it was read while stale, it is still
// stale, and the table has viewers.
void TRingGame::RefreshTablePacket() {
  // Every wait asks; mostly no other thread read the packet, and a plain read answers that.
  if (!tablePacketStaleRead_.load(std::memory_order_relaxed)) return;
  // The exchange takes the flag down before the build, so a read noted while the build runs is
  // kept for the next call. If the packet was built in the meantime there is nothing to send.
  if (!tablePacketStaleRead_.exchange(false) || !tablePacketStale_.load()) return;
  const std::string& id = TableID();
  // Leaving here keeps tablePacketStale_ up, so the old text is not mistaken for a current one.
  if (!TableHasViewers(id, Kind())) return;
  BuildTablePacket();
  SendTablePacket(id, Kind(), false);
}

void TRingGame::BuildTablePacket() {
  // Cleared before the state is read: a change marked during the build leaves the flag up and
  // leads to another build. Clearing it at the end would lose that mark.
  tablePacketStale_.store(false);
  // TablePassword takes Lock by itself, so it is asked before the write guard; TableStateLocked
  // gets the answers as arguments.
  const bool password = TablePassword();
  const std::string game = CurrentGame();
  const std::string shortType = ShortType();
  TWriteGuard g(Lock);
  TablePacket_ = TableStateLocked(password, game, shortType);
  // Raised under the same write lock as the text is stored, so whoever holds the read lock sees a
  // text and a version that belong together.
  tablePacketVersion_.fetch_add(1);
}

// Gives out only whether a password is set, never its text; the packet shows it as Yes or No.
bool TRingGame::TablePassword() {
  TReadGuard g(Lock);
  return !s_.Password.empty();
}

std::string TRingGame::TableStateLocked(bool password, const std::string& game, const std::string& shortType) {
  // Goes by the game now being dealt, not the table's type, so in a mixed game the face-up cards
  // follow the current game.
  const bool stud = game.find("Stud") != std::string::npos || game.find("Razz") != std::string::npos;
  const bool twiceIcon = SysVars::RunTwiceIcon->bValue();
  const int seats = s_.Seats;
  // One clock reading for the whole packet, so the Away times of different seats are measured to
  // the same moment.
  const TDateTime now = Now();
  // An empty seat gives "" without its record being looked at, so whatever a former player left in
  // it does not get into the packet.
  auto strings = [&](auto value) {
    std::vector<std::string> v;
    for (int i = 1; i <= seats; ++i) v.push_back(Seat[i].Status == ssEmpty ? Str("") : value(Seat[i]));
    return Join(v);
  };
  // The same for number fields: an empty seat gives 0 instead of "".
  auto numbers = [&](auto value) {
    std::vector<std::string> v;
    for (int i = 1; i <= seats; ++i) v.push_back(Seat[i].Status == ssEmpty ? std::string("0") : value(Seat[i]));
    return Join(v);
  };
  std::string t;
  t += Line("Password", YesNo(password));
  t += Line("Seats", IntText(seats));
  t += Line("Dealer", IntText(Dealer));
  // Only the type "Mixed Choice" reports MixedChooser; any other type reports 0, whatever
  // MixedChooser holds.
  t += Line("Special", IntText(s_.GameType == "Mixed Choice" ? MixedChooser : 0));
  t += Line("Turn", IntText(Turn));
  t += Line("Straddle", YesNo(StraddleLive));
  t += Line("RunItTwice", YesNo(s_.RunItTwice));
  t += Line("Game", Str(shortType));
  t += Line("Avatar", strings([](const TRingGameSeat& s) { return IntText(s.Avatar); }));
  t += Line("AvatarCrc", strings([](const TRingGameSeat& s) { return Str(s.AvatarCrc); }));
  t += Line("Player", strings([](const TRingGameSeat& s) { return Str(s.Player); }));
  t += Line("Title", strings([](const TRingGameSeat& s) { return Str(s.Title); }));
  t += Line("Level", strings([](const TRingGameSeat& s) { return Str(s.Level); }));
  t += Line("Custom", strings([](const TRingGameSeat& s) { return Str(s.Custom); }));
  t += Line("RealName", strings([](const TRingGameSeat& s) { return Str(s.RealName); }));
  t += Line("Gender", strings([](const TRingGameSeat& s) { return Str(s.Gender); }));
  t += Line("Location", strings([](const TRingGameSeat& s) { return Str(s.Location); }));
  t += Line("Action", numbers([](const TRingGameSeat& s) { return IntText(static_cast<int>(s.Action)); }));
  t += Line("Chips", strings([](const TRingGameSeat& s) { return MoneyText(s.Chips); }));
  t += Line("Time", numbers([](const TRingGameSeat& s) { return IntText(s.TimeBank); }));
  // A SitoutStart of 0 means not sitting out and gives "". A player who has just sat out gives
  // "0:00", so the two can be told apart.
  t += Line("Away", strings([&](const TRingGameSeat& s) {
              return Str(s.SitoutStart == 0 ? std::string() : HoursMinutes(now - s.SitoutStart));
            }));
  t += Line("Bet", strings([](const TRingGameSeat& s) { return MoneyText(s.Bet); }));
  {
    // Built by hand because an empty seat has to say "No" here, where the strings helper would
    // give "". With the icon setting off, the answer is "No" for each seat, whatever the player
    // chose.
    std::vector<std::string> v;
    for (int i = 1; i <= seats; ++i)
      v.push_back(YesNo(Seat[i].Status != ssEmpty && twiceIcon && Seat[i].RunTwice));
    t += Line("Twice", Join(v));
  }
  // A ring table has no bounties; the list is still sent, one 0 per seat.
  t += Line("Bounty", numbers([](const TRingGameSeat&) { return std::string("0"); }));
  for (int c = 1; c <= 7; ++c) {
    // Outside stud and razz each card is a hole card. In those two, cards 3 to 6 are dealt face up
    // and stay visible.
    const bool hidden = !stud || c == 1 || c == 2 || c == 7;
    t += Line("Card" + IntText(c), strings([&](const TRingGameSeat& s) {
                // This is what keeps hole cards out of the packet: a face-down card goes out as 53
                // unless the seat shows its hand, and a place without a card stays 0. In stud, the
                // unshown cards 12, 40, 7 and no fourth card give 53, 53, 7, 0.
                const int card = s.Cards[static_cast<size_t>(c - 1)];
                return IntText(card > 0 && hidden && !s.Show ? 53 : card);
              }));
  }
  // Gathers the nine pots here and, further down, the bets still in front of the players: pots of
  // 100 and 40 with bets of 10 and 20 give a Total of 170.
  TMoney total;
  {
    std::vector<std::string> v;
    for (int p = 1; p <= 9; ++p) {
      v.push_back(MoneyText(Pot[1][p]));
      total += Pot[1][p];
    }
    t += Line("Pot", Join(v));
  }
  for (int i = 1; i <= seats; ++i)
    if (Seat[i].Status != ssEmpty) total += Seat[i].Bet;
  t += Line("Total", MoneyText(total));
  {
    // Board holds both runs in one array: places 0 to 4 are the first board, 5 to 9 the second.
    std::vector<std::string> b1, b2;
    for (size_t b = 0; b < 5; ++b) {
      b1.push_back(IntText(Board[b]));
      b2.push_back(IntText(Board[b + 5]));
    }
    t += Line("Board", Join(b1));
    t += Line("Board2", Join(b2));
  }
  return t;
}

// --- Lobby rows

void TRingGame::SetLobbyPacket() {
  // Copied under the lock because the calls at the end use it after the guard is gone.
  std::string id;
  {
    TWriteGuard g(Lock);
    id = s_.GameID;
    // Decides whether the row shows bets or blinds. GetInfoPacket applies the same rule, so a
    // change here belongs there too, or lobby and table information disagree.
    bool limit = StartsWith(s_.GameType, "Limit");
    if (StartsWith(s_.GameType, "Mixed")) {
      // A mixed table counts as limit only if each game in its list is limit; one other game makes
      // it show blinds. An empty list would pass the loop untouched, so it is ruled out first.
      limit = !GameList.empty();
      for (const std::string& game : GameList)
        if (!StartsWith(game, "Limit")) limit = false;
    }
    std::string lo, hi;
    if (limit) {
      lo = MoneyText(s_.SmallBet);
      hi = MoneyText(s_.BigBet);
    } else if (s_.GameType.find("6+") != std::string::npos) {
      // These games show 0 for both stakes instead of the blinds in the settings. The limit test
      // comes first, so this is reached only by games that are not limit.
      lo = hi = "0";
    } else {
      lo = MoneyText(s_.SmallBlind);
      hi = MoneyText(s_.BigBlind);
    }
    // Counted by seat status, as in the table packet; the player info goes by the seat's name
    // instead.
    int players = 0;
    for (int i = 1; i <= s_.Seats; ++i)
      if (Seat[i].Status != ssEmpty) ++players;
    std::string password;
    // A password outranks a play permission. The plus says that watching is restricted too: by the
    // password for a private game, by PermObserve otherwise. With no password, PermPlay set and
    // PermObserve blank, the row says "Perm".
    if (!s_.Password.empty()) password = s_.PrivateGame ? "Yes+" : "Yes";
    else if (!Trim(s_.PermPlay).empty()) password = Trim(s_.PermObserve).empty() ? "Perm" : "Perm+";
    else password = "No";
    // One finished row per language slot, so a reader only picks its own; just the Game text
    // differs between them.
    for (int lang = 0; lang < kLanguageSlotCount; ++lang) {
      std::string r;
      r += Line("ID", Str(s_.GameID));
      r += Line("Game", Str(GameTypeText(s_.GameType, lang)));
      r += Line("GameIndex", IntText(GameTypeIndex(s_.GameType)));
      r += Line("Primary", YesNo(s_.PrimaryCurrency));
      r += Line("Seats", IntText(s_.Seats));
      r += Line("StartCode", YesNo(s_.StartCode > 0));
      r += Line("StakesLo", lo);
      r += Line("StakesHi", hi);
      r += Line("Ante", MoneyText(s_.Ante));
      r += Line("BuyinMin", MoneyText(s_.BuyInMin));
      r += Line("BuyinMax", MoneyText(s_.BuyInMax));
      r += Line("Players", IntText(players));
      r += Line("Waiting", IntText(static_cast<int64_t>(Waiting.size())));
      r += Line("Password", Str(password));
      r += Line("VisPerm", Str(s_.PermVisible));
      LobbyPacket_[static_cast<size_t>(lang)] = r;
    }
  }
  // Both calls run after the guard is released, when the rows of each language are already in
  // place. RingGameUpdates may be null, and then only the list manager is told.
  if (RingGameUpdates) RingGameUpdates->QueueAdd("Ref", id);
  GameListManager->UpdateRingGame(id);
}

// --- Player info, waiting list and balances

void TRingGame::TakeInfoSnapshot(InfoSnapshot& snapshot, int seats, TDateTime now) const {
  // The seats are the table thread's own: read without the table's lock, as every Set did.
  int n = 0;
  // Packs the named seats to the front and keeps each seat's number: players in seats 2 and 5
  // become entries 0 and 1, with Seat 2 and 5 and Count 2. Entries from Count on keep old data and
  // must not be read. The caller holds infoLock_.
  for (int i = 1; i <= seats; ++i) {
    const TRingGameSeat& s = Seat[i];
    if (s.Player.empty()) continue;
    InfoSeat& e = snapshot.Seats[static_cast<size_t>(n++)];
    // Mostly the name it held at the last snapshot: not copied again.
    if (e.Player != s.Player) e.Player = s.Player;
    e.Chips = s.Chips;
    e.Net = s.Net;
    e.Seat = i;
    // Whole minutes sat out, with the same small addition before the cut as in HoursMinutes. A
    // negative result becomes 0, which also covers SetBalancePacket, where now is 0.
    const int64_t away = s.SitoutStart == 0 ? 0 : static_cast<int64_t>((now - s.SitoutStart) * 24.0 * 60.0 + 1e-7);
    e.Away = away < 0 ? 0 : away;
  }
  snapshot.Count = n;
  // No text is built here. The next getter sees the mark and builds, so several Sets between two
  // reads cost only the copying of the seats.
  snapshot.Stale = true;
}

// Setting, name, seat count and time are fetched before infoLock_ is taken, so nothing those calls
// may lock is waited for while holding it.
void TRingGame::SetPlayerPacket() {
  const bool net = SysVars::ClientNetChips->bValue();
  const std::string id = GameID();
  const int seats = Seats();
  const TDateTime now = Now();
  {
    // The block must end before the broadcast below: GetPlayerInfo takes infoLock_ itself, and a
    // std::mutex locked twice by one thread does not let it through.
    std::lock_guard<std::mutex> g(infoLock_);
    TakeInfoSnapshot(playerSnapshot_, seats, now);
    // Stored with the snapshot so that a later build uses the table name and net setting of this
    // moment, not those at the time of the read.
    playerTable_ = id;
    playerNet_ = net;
    LastPlayerInfo = now;
  }
  // Reads the packet (and so builds it) only when somebody looks at the table in the lobby.
  BroadcastPlayerInfoPacket(id, Kind());
  // Passes a way to get the text instead of the text, so it is built only if the callee asks for
  // it.
  if (std::string_view(Kind()) == "R") WatchedRingSeats(id, [this] { return GetPlayerInfo(); });
}

// Makes the packet and the info text in one pass, so both describe the same snapshot and one Stale
// mark serves them both. The caller holds infoLock_.
void TRingGame::BuildPlayerTexts() {
  InfoSnapshot& snapshot = playerSnapshot_;
  snapshot.Stale = false;
  std::string names = "[", chips = "[", nets = "[", info;
  // A guess that spares regrowing the text: 96 characters a player and 16 for the Count line.
  // Longer names only cost another allocation.
  info.reserve(static_cast<size_t>(snapshot.Count) * 96 + 16);
  // One "Name<n>=value" line of the info text.
  auto line = [&info](std::string_view name, const std::string& count, std::string_view value) {
    info.append(name).append(count).append(1, '=').append(value).append(kEol, 2);
  };
  for (int k = 0; k < snapshot.Count; ++k) {
    const InfoSeat& s = snapshot.Seats[static_cast<size_t>(k)];
    // The number in the line names counts the players, not the seats: a lone player in seat 5 is
    // written as Player1, Seat1=5 and so on.
    const std::string chipText = MoneyText(s.Chips), netText = MoneyText(s.Net), count = IntText(k + 1);
    if (k > 0) {
      names += ',';
      chips += ',';
      nets += ',';
    }
    AppendJsonQuoted(names, s.Player);
    chips += chipText;
    // With the net setting off the packet carries "" to keep the list as long as the others. The
    // info text still gets the real Net below.
    if (playerNet_) nets += netText;
    else nets += "\"\"";
    line("Player", count, s.Player);
    line("Seat", count, IntText(s.Seat));
    line("Chips", count, chipText);
    line("Net", count, netText);
    line("Away", count, IntText(s.Away));
  }
  info.append("Count=").append(IntText(snapshot.Count)).append(kEol, 2);
  names += ']';
  chips += ']';
  nets += ']';
  PlayerPacket_ = PacketBuilder("PlayerInfo")
                      .Text("Table", playerTable_)
                      .Text("Type", "R")
                      .Number("Count", snapshot.Count)
                      .Raw("Player", names)
                      .Raw("Chips", chips)
                      .Raw("Net", nets)
                      .LinesText();
  // Hands over the finished buffer without a copy; the old text goes when this method ends.
  PlayerInfo_.swap(info);
}

// Whichever of the two getters comes first builds both texts; the other then finds Stale down. The
// copy returned is made while the lock is still held.
std::string TRingGame::GetPlayerPacket() {
  std::lock_guard<std::mutex> g(infoLock_);
  if (playerSnapshot_.Stale) BuildPlayerTexts();
  return PlayerPacket_;
}

std::string TRingGame::GetPlayerInfo() {
  std::lock_guard<std::mutex> g(infoLock_);
  if (playerSnapshot_.Stale) BuildPlayerTexts();
  return PlayerInfo_;
}

void TRingGame::SetWaitPacket() {
  std::string id;
  {
    TWriteGuard g(Lock);
    id = s_.GameID;
    std::vector<std::string> names;
    // A waiting entry may carry more after the name: "Ann=5" is listed as "Ann". Without an equals
    // sign the whole entry is taken.
    for (const std::string& line : Waiting) names.push_back(Str(line.substr(0, line.find('='))));
    WaitPacket_ = PacketBuilder("Waiting")
                      .Text("Table", s_.GameID)
                      .Text("Type", "R")
                      .Number("Count", static_cast<int64_t>(names.size()))
                      .Raw("Wait", Join(names))
                      .LinesText();
  }
  // Outside the write lock, since GetWaiting takes the read lock itself when the watchers ask for
  // the list.
  BroadcastWaitingPacket(id, Kind());
  if (std::string_view(Kind()) == "R") WatchedRingWaiting(id, [this] { return GetWaiting(); });
}

void TRingGame::SetBalancePacket() {
  const int seats = Seats();
  std::lock_guard<std::mutex> g(infoLock_);
  // The balance text has no away time, so 0 stands in for the clock and each Away comes out as 0.
  // Its snapshot is separate from the player one, so building one text leaves the other's Stale
  // mark alone.
  TakeInfoSnapshot(balanceSnapshot_, seats, 0);
}

// One "name=chips" line per player in seat order, and an empty text for a table without players.
// The caller holds infoLock_.
void TRingGame::BuildBalanceText() {
  balanceSnapshot_.Stale = false;
  std::string lines;
  for (int k = 0; k < balanceSnapshot_.Count; ++k) {
    const InfoSeat& s = balanceSnapshot_.Seats[static_cast<size_t>(k)];
    lines.append(s.Player).append("=").append(MoneyText(s.Chips)).append(kEol);
  }
  BalancePacket_.swap(lines);
}

std::string TRingGame::GetBalancePacket() {
  std::lock_guard<std::mutex> g(infoLock_);
  if (balanceSnapshot_.Stale) BuildBalanceText();
  return BalancePacket_;
}

// Returns the entries whole, including what follows the equals sign, which the waiting packet
// leaves out.
std::string TRingGame::GetWaiting() {
  TReadGuard g(Lock);
  std::string text;
  for (const std::string& line : Waiting) text += line + kEol;
  return text;
}

// --- Table information

std::string TRingGame::GetInfoPacket(int lang) {
  // An unknown language falls back to slot 0, as it would otherwise index outside the language
  // slots.
  if (lang < 0 || lang >= kLanguageSlotCount) lang = 0;
  const std::string game = CurrentGame();
  TReadGuard g(Lock);
  const Settings& s = s_;
  auto yesNo = [&](bool v) { return (v ? LangVars::GameYes : LangVars::GameNo)->Value(lang); };
  // A blank permission means no restriction and reads as Yes; otherwise the permission's own text
  // is shown.
  auto perm = [&](const std::string& p) { return Trim(p).empty() ? LangVars::GameYes->Value(lang) : p; };
  auto fill = [&](const TLangVar* v, std::initializer_list<std::string_view> values) { return v->Fill(lang, values); };
  std::vector<std::string> l;
  // From here each entry is label, bar, value, and a heading has no bar. AlignInfoLines gets the
  // finished list at the end.
  l.push_back(LangVars::GameTableName->Value(lang) + "|" + s.GameID);
  l.push_back(LangVars::GameType->Value(lang) + "|" + LangVars::GameRingGame->Value(lang));
  l.push_back(LangVars::GameGame->Value(lang) + ":|" + GameTypeText(s.GameType, lang));
  if (StartsWith(s.GameType, "Mixed"))
    for (size_t i = 0; i < GameList.size(); ++i)
      l.push_back("  " + IntText(static_cast<int64_t>(i + 1)) + ":|" + GameTypeText(GameList[i], lang));
  l.push_back(LangVars::GamePermissions->Value(lang));
  l.push_back("  " + LangVars::GameVisible->Value(lang) + "|" + perm(s.PermVisible));
  // A password hides the play permission in the display. Observing goes by PrivateGame instead, so
  // a table with a password may still be open to watch.
  l.push_back("  " + LangVars::GamePlay->Value(lang) + "|" +
              (!s.Password.empty() ? LangVars::GamePassword->Value(lang) : perm(s.PermPlay)));
  l.push_back("  " + LangVars::GameObserve->Value(lang) + "|" +
              (s.PrivateGame ? LangVars::GamePassword->Value(lang) : perm(s.PermObserve)));
  l.push_back("  " + LangVars::GamePlayerChat->Value(lang) + "|" + perm(s.PermPlayerChat));
  l.push_back("  " + LangVars::GameObserverChat->Value(lang) + "|" + perm(s.PermObserverChat));
  l.push_back(LangVars::GameSeats->Value(lang) + "|" + IntText(s.Seats));
  l.push_back(LangVars::GameBuyIn->Value(lang) + "|" + CurrencyText(s.PrimaryCurrency, s.BuyInMin) + " - " +
              CurrencyText(s.PrimaryCurrency, s.BuyInMax));
  // Looks at the game being dealt, so a mixed table shows the cap only while a Cap Limit game is
  // on.
  if (StartsWith(game, "Cap Limit")) l.push_back(LangVars::GameCapLimit->Value(lang) + "|" + MoneyText(s.CapLimit));
  bool limit = StartsWith(s.GameType, "Limit");
  if (StartsWith(s.GameType, "Mixed")) {
    limit = !GameList.empty();
    for (const std::string& e : GameList)
      if (!StartsWith(e, "Limit")) limit = false;
  }
  if (limit)
    l.push_back(LangVars::GameStakes->Value(lang) + ":|" + MoneyText(s.SmallBet) + "/" + MoneyText(s.BigBet));
  else
    l.push_back(LangVars::GameBlinds->Value(lang) + "|" +
                (s.GameType.find("6+") != std::string::npos
                     ? std::string("0/0")
                     : MoneyText(s.SmallBlind) + "/" + MoneyText(s.BigBlind)));
  // An ante not taken in all games gets its own label, without the colon that is added to the
  // plain one.
  l.push_back((s.Ante > TMoney() && !s.AnteAll ? LangVars::GameAnteRS->Value(lang)
                                               : LangVars::GameAnte->Value(lang) + ":") +
              "|" + MoneyText(s.Ante));
  if (s.BringIn > TMoney()) l.push_back(LangVars::GameBringIn->Value(lang) + "|" + MoneyText(s.BringIn));
  l.push_back(LangVars::GameSmallestChip->Value(lang) + "|" + MoneyText(s.SmallestChip));
  l.push_back(LangVars::GameStraddle->Value(lang) + "|" + yesNo(s.AllowStraddle));
  l.push_back(LangVars::GameRingRunTwice->Value(lang) + "|" + yesNo(s.RunItTwice) +
              (s.RunItTwice && SysVars::RunTwiceIcon->bValue() ? " + " + LangVars::GameIcon->Value(lang)
                                                                : std::string()));
  // Rake: the counts up to the largest one whose rule differs from the count below it.
  int top = 2;
  // Going down from 10 finds the largest such count first. With 3% for 2 and 3 players, 5% from 4
  // on and equal caps, it stops at 4 and the lines read 2, 3 and 4+.
  for (int n = 10; n >= 3; --n)
    if (s.RakePercent[n] != s.RakePercent[n - 1] || s.RakeCap[n] != s.RakeCap[n - 1]) {
      top = n;
      break;
    }
  // With top still 2 the counts share one rule, so a zero percentage at 2 means no rake for any of
  // them.
  if (top == 2 && s.RakePercent[2].IsZero()) {
    l.push_back(LangVars::GameRake->Value(lang) + "|" + LangVars::GameNone->Value(lang));
  } else {
    l.push_back(LangVars::GameRake->Value(lang));
    for (int n = 2; n <= top; ++n) {
      // The plus says the last rule also holds for larger counts; at 10 there are none left, so it
      // is dropped.
      const std::string count = IntText(n) + (n == top && top != 10 ? "+" : "");
      const std::string value =
          s.RakeCap[n] > TMoney()
              ? fill(LangVars::GameRakePercent, {MoneyText(s.RakePercent[n]), MoneyText(s.RakeCap[n])})
              : fill(LangVars::GameRakePercentNoCap, {MoneyText(s.RakePercent[n])});
      l.push_back(fill(LangVars::GameRakePlayers, {count}) + "|" + value);
    }
  }
  l.push_back(LangVars::GameTurnClock->Value(lang) + "|" + fill(LangVars::GameSeconds, {IntText(s.TurnClock)}));
  l.push_back(LangVars::GameTimeBank->Value(lang) + "|" +
              (s.BankReset != 0 ? fill(LangVars::GameTimeBankValues, {IntText(s.BankClock), IntText(s.BankReset)})
                                : fill(LangVars::GameSeconds, {IntText(s.BankClock)})));
  l.push_back(LangVars::GameDisProtect->Value(lang) + "|" + fill(LangVars::GameSeconds, {IntText(s.DisconBank)}));
  l.push_back(LangVars::GameMaxSitout->Value(lang) + "|" +
              fill(s.SitoutRelaxed ? LangVars::GameSitoutRelaxed : LangVars::GameMinutes, {IntText(s.SitoutMinutes)}));
  l.push_back(LangVars::GameRatholeWait->Value(lang) + "|" + fill(LangVars::GameMinutes, {IntText(s.RatholeMinutes)}));
  if (SysVars::AllowDupeIPs->bValue()) l.push_back(LangVars::GameDupeIPs->Value(lang) + "|" + yesNo(s.AllowDupeIPs));
  // Count below is taken from the aligned lines, the same ones that are quoted, so it matches the
  // Line list.
  std::vector<std::string> aligned = AlignInfoLines(l), quoted;
  for (const std::string& line : aligned) quoted.push_back(Str(line));
  return PacketBuilder("TableInfo")
      .Text("Table", s.GameID)
      .Text("Type", "R")
      .Text("Desc", s.Description)
      .Number("Count", static_cast<int64_t>(aligned.size()))
      .Raw("Line", Join(quoted))
      .LinesText();
}

// --- Player statistics

void TRingGame::SendPlayerStats(int seat) {
  // A seat number outside 1 to 10 is ignored. The record is read without Lock, so this belongs on
  // the table thread, which owns the seats.
  if (seat < 1 || seat > 10) return;
  const TRingGameSeat& s = Seat[seat];
  if (s.Player.empty() || !HasPlayerSession(s.Player)) return;
  const int lang = s.Lang < 0 || s.Lang >= kLanguageSlotCount ? 0 : s.Lang;
  std::vector<std::string> l;
  l.push_back(LangVars::StatsHandsDealt->Value(lang) + "|" + IntText(s.Hands));
  // Skipped while there are no flop hands to take a percentage of. The base is spelled out only if
  // it differs from the hands dealt: 12 flops in 30 flop hands of 40 dealt start with "12/30", but
  // just "12" if all 40 count.
  if (s.FlopHands > 0)
    l.push_back(LangVars::StatsFlopsSeen->Value(lang) + "|" + IntText(s.Flops) +
                (s.Hands != s.FlopHands ? "/" + IntText(s.FlopHands) : std::string()) + " (" +
                PercentText(s.Flops, s.FlopHands) + "%)");
  l.push_back(LangVars::StatsPotsWon->Value(lang) + "|" + IntText(s.Wins) + " (" + PercentText(s.Wins, s.Hands) + "%)");
  l.push_back(LangVars::StatsNetChips->Value(lang) + "|" + MoneyText(s.Net));
  l.push_back(LangVars::StatsTime->Value(lang) + "|" + HoursMinutes(s.StartTime == 0 ? 0 : Now() - s.StartTime));
  l.push_back(LangVars::StatsRebuys->Value(lang) + "|" + IntText(s.RebuyCount));
  std::vector<std::string> quoted;
  for (const std::string& line : AlignInfoLines(l)) quoted.push_back(Str(line));
  SendPacketToPlayer(s.Player, PacketBuilder("PlayerStats")
                                   .Text("Table", GameID())
                                   .Text("Type", "R")
                                   .Number("Count", static_cast<int64_t>(quoted.size()))
                                   .Raw("Line", Join(quoted))
                                   .LinesText());
}

// --- Stakes texts

std::string TRingGame::GetHHStakes(int lang) {
  if (lang < 0 || lang >= kLanguageSlotCount) lang = 0;
  // Lobby row and table information go by the table's type; the history names the stakes of the
  // game being dealt, so they can change from hand to hand at a mixed table.
  const std::string game = CurrentGame();
  TReadGuard g(Lock);
  std::string text;
  if (StartsWith(game, "Limit"))
    text = LangVars::HHStakes->Value(lang) + " " + MoneyText(s_.SmallBet) + "/" + MoneyText(s_.BigBet);
  else
    text = LangVars::HHBlinds->Value(lang) + " " +
           (game.find("6+") != std::string::npos ? std::string("0/0")
                                                  : MoneyText(s_.SmallBlind) + "/" + MoneyText(s_.BigBlind));
  // An ante set at the table is named only where the current game takes it: with AnteAll on, or in
  // stud, razz and 6+ games. Elsewhere the text ends with the blinds or bets.
  const bool anteGame = s_.AnteAll || game.find("Stud") != std::string::npos ||
                        game.find("Razz") != std::string::npos || game.find("6+") != std::string::npos;
  if (anteGame && s_.Ante > TMoney()) text += " " + LangVars::HHAnte->Value(lang) + " " + MoneyText(s_.Ante);
  return text;
}
