/*
 * Builds the packets that tables send to the sessions watching them, and the texts those packets
 * show. A sender first finds out whether anyone watches, builds the common part with AtTable, and
 * then sends one JSON text to all viewers through SendToTableViewers, or one for each language
 * through SendPerLanguage. The packets of a turn first make a cheaper test that covers all tables.
 * Tournament-wide senders collect names and texts while they hold the tournament, let it go, and
 * then walk the viewers of its tables. The functions at the end open the game by name and give an
 * empty, false or zero-like result when it is unknown.
 */
#include "sessions/TablePackets.h"

#include <map>
#include <vector>

#include "base/InfoLines.h"
#include "base/TextHelpers.h"
#include "games/RingGameBase.h"
#include "games/TournamentBase.h"
#include "games/TourneyTableBase.h"
#include "sessions/PacketCatalogue.h"
#include "sessions/SessionWalk.h"
#include "sessions/TPlayerSession.h"
#include "sessions/TableRef.h"
#include "sessions/SessionIndex.h"
#include "settings/GameNames.h"
#include "settings/LangVars.h"
#include "settings/StructureTexts.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

SessionHolds Viewers(const std::string& Table, const std::string& Type) { return OpenTableViewers(Table, Type); }

void SendJsonTo(SessionHolds& receivers, const std::string& json) {
  for (DXHold<TPlayerSession>& s : receivers) s->SendPacketJson(json);
}

// The shared part of the packet, then per viewer its language's lines (set by perViewer on a copy
// of the shared part): each language's text is made once.
template <class PerViewer>
void SendPerLanguage(const std::string& Table, const std::string& Type, const PacketBuilder& b, PerViewer perViewer) {
  SessionHolds viewers = Viewers(Table, Type);
  if (viewers.empty()) return;
  const TPacket shared = b.Packet();
  PerLanguage packets;
  for (DXHold<TPlayerSession>& s : viewers) {
    // The inner function runs only for a language not met before: with viewers in languages 0, 2
    // and 0, the third gets the text made for the first. So perViewer may depend on the language
    // but not on the session.
    s->SendPacketJson(packets.For(s->Language(), [&](int lang) {
      TPacket packet = shared;
      perViewer(packet, lang);
      return packet.Json();
    }));
  }
}

// The builder is returned by value, and callers chain further fields onto the temporary; it lives
// until the whole Send statement has ended.
PacketBuilder AtTable(std::string_view id, const std::string& Table, const std::string& Type) {
  PacketBuilder b(id);
  b.Text("Table", Table).Text("Type", Type);
  return b;
}

void Send(const std::string& Table, const std::string& Type, const PacketBuilder& b) {
  SendToTableViewers(Table, Type, b.Packet());
}

// The values 12, 0 and 7 give [12,0,7], and a count of 0 gives an empty array.
std::string IntArray(const int* values, size_t count) {
  std::string json = "[";
  for (size_t i = 0; i < count; ++i) {
    if (i) json += ',';
    json += IntText(values[i]);
  }
  return json + "]";
}

// The lines of one slot's history text: a line break ends a line (a last one ends the text);
// no lines at all gives one empty line.
std::vector<std::string> HistoryLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end;
    // A carriage return followed by a line feed is one break, and so is either alone.
    // "a\r\n\r\nb\n" therefore gives "a", an empty line and "b", with no further line after the
    // last break.
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

// The table is opened by name for each line, and a line for a table that no longer exists is
// dropped.
void WriteHandHistory(const std::string& Table, const std::string& Type, const std::string& line) {
  if (Type == "R") {
    RingRef ring = OpenRing(Table);
    if (ring) ring->HandHistory(line);
    return;
  }
  TourneyTableRef table = OpenTourneyTable(Table);
  if (table) table->HandHistory(line);
}

// The table engine's own state lines; empty for an unknown table.
std::string TableState(const std::string& Table, const std::string& Type) {
  if (Type == "R") {
    RingRef ring = OpenRing(Table);
    return ring ? ring->GetTablePacket() : std::string();
  }
  TourneyTableRef table = OpenTourneyTable(Table);
  return table ? table->GetTablePacket() : std::string();
}

// SendTableStateTo compares this number before and after it sends. An unknown table gives 0 both
// times, which ends that loop after one round.
uint64_t TableStateVersion(const std::string& Table, const std::string& Type) {
  if (Type == "R") {
    RingRef ring = OpenRing(Table);
    return ring ? ring->TablePacketVersion() : 0;
  }
  TourneyTableRef table = OpenTourneyTable(Table);
  return table ? table->TablePacketVersion() : 0;
}

// "Sunday" and 3 give "Sunday - Table 3", the form that HandleOpenTable also makes and that
// SplitTourneyTableName takes apart. All of them must agree, since tables are found by this name.
std::string TourneyTableName(const std::string& Tournament, int number) {
  return Tournament + " - Table " + IntText(number);
}

}  // namespace

std::string HandHistoryChatLine(const std::string& Sender, const std::string& Message) {
  std::string line = Sender + ": \"" + Message + "\"";
  // Breaks become spaces so that one chat message stays one history line. Each character is
  // replaced by itself, so a carriage return with a line feed leaves two spaces.
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  return line;
}

namespace {
// A test across all tables, cheap enough to make on each turn. True means only that some table may
// be watched, so the Write functions ask again about their own table.
bool MayHaveViewers() { return !NobodyViewsATable(); }
}  // namespace

bool TableHasViewers(const std::string& Table, const std::string& Type) {
  // The viewer index takes the type first and the table second, the reverse of the functions here.
  // Both are strings, so a swapped pair would compile and simply find nobody.
  return MayHaveViewers() && TableViewers().Has(Type, Table);
}

// The JSON text is made once, and only after a viewer has been found; all viewers then get the
// same string. An empty packet is not sent at all.
void SendToTableViewers(const std::string& Table, const std::string& Type, const TPacket& Packet) {
  if (Packet.empty()) return;
  SessionHolds viewers = Viewers(Table, Type);
  if (viewers.empty()) return;
  SendJsonTo(viewers, Packet.Json());
}

namespace {

// The packets a turn sends to the table, built out of line: while nobody watches any table the
// senders return at once, without setting up the builder's frame.
[[gnu::noinline]] void WriteActionChipsPacket(const std::string& Table, const std::string& Type,
                                              const std::string& Sound, TPlayerAction Action1, TPlayerAction Action2,
                                              int Time, int Seat, TMoney Chips) {
  // The caller has only asked whether any table is watched. This looks for viewers of this very
  // table before the builder and its texts are made, as the other Write functions do.
  if (!TableViewers().Has(Type, Table)) return;
  PacketBuilder b = AtTable("ActionChips", Table, Type);
  b.Text("Sound", Sound).Number("Time", Time).Money("Chips", Chips).Number("Seat", Seat);
  SendPerLanguage(Table, Type, b, [&](TPacket& p, int lang) {
    // SetText writes into p, the copy for this language, and leaves the builder as it was;
    // SendTableMessagePacket calls it on a const builder. The shared fields must therefore be set
    // on b before SendPerLanguage takes its packet.
    b.SetText(p, "Action1", PlayerActionText(Action1, lang));
    b.SetText(p, "Action2", PlayerActionText(Action2, lang));
  });
}

[[gnu::noinline]] void WriteBetPacket(const std::string& Table, const std::string& Type, int Seat, TMoney Bet) {
  if (!TableViewers().Has(Type, Table)) return;
  Send(Table, Type, AtTable("Bet", Table, Type).Money("Bet", Bet).Number("Seat", Seat));
}

[[gnu::noinline]] void WriteCardsPacket(const std::string& Table, const std::string& Type, const THoleCards& Cards,
                                        int Com7, int Seat) {
  if (!TableViewers().Has(Type, Table)) return;
  PacketBuilder b = AtTable("Cards", Table, Type);
  for (int i = 0; i < 6; ++i) b.Number("Card" + IntText(i + 1), Cards[static_cast<size_t>(i)]);
  // Card7 is sent as 0 when the seat's seventh card equals Com7: with Com7 at 23, a seventh card
  // of 23 goes out as 0, while 17 goes out as 17. The first six cards are sent as they are.
  b.Number("Card7", Cards[6] == Com7 ? 0 : Cards[6]).Number("Seat", Seat);
  Send(Table, Type, b);
}

[[gnu::noinline]] void WriteHotSeatPacket(const std::string& Table, const std::string& Type, int Seat) {
  if (!TableViewers().Has(Type, Table)) return;
  Send(Table, Type, AtTable("HotSeat", Table, Type).Number("Seat", Seat));
}

[[gnu::noinline]] void WriteTimeLeftPacket(const std::string& Table, const std::string& Type, int Seat, int Time,
                                           bool Beep) {
  if (!TableViewers().Has(Type, Table)) return;
  Send(Table, Type, AtTable("TimeLeft", Table, Type).Number("Seat", Seat).Number("Time", Time).YesNo("Beep", Beep));
}

[[gnu::noinline]] void WriteTotalPacket(const std::string& Table, const std::string& Type, TMoney Total) {
  if (!TableViewers().Has(Type, Table)) return;
  Send(Table, Type, AtTable("Total", Table, Type).Money("Total", Total));
}

}  // namespace

void SendActionChipsPacket(const std::string& Table, const std::string& Type, const std::string& Sound,
                           TPlayerAction Action1, TPlayerAction Action2, int Time, int Seat, TMoney Chips) {
  if (MayHaveViewers()) WriteActionChipsPacket(Table, Type, Sound, Action1, Action2, Time, Seat, Chips);
}

void SendBetPacket(const std::string& Table, const std::string& Type, int Seat, TMoney Bet) {
  if (MayHaveViewers()) WriteBetPacket(Table, Type, Seat, Bet);
}

void SendBetCollectionPacket(const std::string& Table, const std::string& Type, int Pot, const std::string& Lines) {
  if (!TableHasViewers(Table, Type)) return;
  Send(Table, Type, AtTable("BetCollection", Table, Type).Number("Pot", Pot).Lines("Seats", Lines));
}

void SendCardsPacket(const std::string& Table, const std::string& Type, const THoleCards& Cards, int Com7, int Seat) {
  if (MayHaveViewers()) WriteCardsPacket(Table, Type, Cards, Com7, Seat);
}

void SendChatPacket(const std::string& Table, const std::string& Type, const std::string& Color,
                    const std::string& Title, const TLangSlots& Names, const TLangSlots& Texts, bool Chips) {
  const std::string& sender = Names[0];
  // The history is written before the viewer test, because chat belongs in it even when nobody
  // watches. Slot 0 of the name is compared with the reserved names in language 0. With
  // HistoryChat on, dealer and system lines are still left out, and admin lines are kept only when
  // LogAdminChat is on too.
  if (!sender.empty() && SysVars::HistoryChat->bValue() && sender != LangVars::ReservedDealer->Value(0) &&
      sender != LangVars::ReservedSystem->Value(0) &&
      (sender != LangVars::ReservedAdmin->Value(0) || SysVars::LogAdminChat->bValue()))
    WriteHandHistory(Table, Type, HandHistoryChatLine(sender, Texts[0]));
  if (!TableHasViewers(Table, Type)) return;
  PacketBuilder b = AtTable("Chat", Table, Type);
  b.Text("Color", Color).Text("Title", Title).YesNo("Chips", Chips);
  SendPerLanguage(Table, Type, b, [&](TPacket& p, int lang) {
    // The language given here indexes the slot arrays directly, so it has to lie within their
    // range. The tournament-wide senders do not go through SendPerLanguage and call
    // PerLanguage::Slot for this themselves.
    b.SetText(p, "Player", Names[static_cast<size_t>(lang)]);
    b.SetText(p, "Text", Texts[static_cast<size_t>(lang)]);
  });
}

void SendDealPacket(const std::string& Table, const std::string& Type, const std::string& Seats) {
  if (!TableHasViewers(Table, Type)) return;
  Send(Table, Type, AtTable("Deal", Table, Type).Text("Seats", Seats));
}

std::string DealSeatsText(const std::vector<int>& Seats) {
  std::string digits;
  // One character is written for each seat, its last digit, so seats 3 and 10 give "30" and seats
  // 1 to 10 stay distinct. Adding 10 before the second remainder keeps a negative number within
  // the digits: -3 gives 7.
  for (int seat : Seats) digits += static_cast<char>('0' + ((seat % 10) + 10) % 10);
  return digits;
}

void SendDealerPacket(const std::string& Table, const std::string& Type, int Dealer) {
  if (!TableHasViewers(Table, Type)) return;
  Send(Table, Type, AtTable("Dealer", Table, Type).Number("Dealer", Dealer));
}

void SendFlopPacket(const std::string& Table, const std::string& Type, int Stage, int Board1, int Board2, int Board3,
                    bool Courchevel) {
  if (!TableHasViewers(Table, Type)) return;
  Send(Table, Type,
       AtTable("Flop", Table, Type)
           .Number("Stage", Stage)
           .YesNo("Courchevel", Courchevel)
           .Number("Board1", Board1)
           .Number("Board2", Board2)
           .Number("Board3", Board3));
}

void SendHistoryPacket(const std::string& Table, const std::string& Type, const std::string& Hand,
                       const TLangSlots& Lines) {
  if (!TableHasViewers(Table, Type)) return;
  PacketBuilder b = AtTable("History", Table, Type);
  b.Text("Hand", Hand);
  SendPerLanguage(Table, Type, b, [&](TPacket& p, int lang) {
    // The text goes out as a JSON array with one entry for each line. HistoryLines never returns
    // an empty list, so the array always has at least one entry.
    b.SetRaw(p, "Text", JsonArray(HistoryLines(Lines[static_cast<size_t>(lang)]), true));
  });
}

void SendHotSeatPacket(const std::string& Table, const std::string& Type, int Seat) {
  if (MayHaveViewers()) WriteHotSeatPacket(Table, Type, Seat);
}

// Returned rather than sent, because LoadTourneyTable needs the same packet for a single session,
// while SendLevelTimerPacket gives it to all viewers.
TPacket LevelTimerPacket(const std::string& Table, const std::string& Type, int Level, int Timer, bool Pause) {
  return AtTable("LevelTimer", Table, Type).Number("Level", Level).Number("Timer", Timer).YesNo("Pause", Pause).Packet();
}

void SendLevelTimerPacket(const std::string& Table, const std::string& Type, int Level, int Timer, bool Pause) {
  SendToTableViewers(Table, Type, LevelTimerPacket(Table, Type, Level, Timer, Pause));
}

void SendPotAwardPacket(const std::string& Table, const std::string& Type, int Pot, int Board, const std::string& Lines) {
  if (!TableHasViewers(Table, Type)) return;
  Send(Table, Type, AtTable("PotAward", Table, Type).Number("Pot", Pot).Number("Board", Board).Lines("Seats", Lines));
}

void SendPotRakePacket(const std::string& Table, const std::string& Type, int Pot, TMoney Value, TMoney Total,
                       TMoney Rake) {
  if (!TableHasViewers(Table, Type)) return;
  Send(Table, Type,
       AtTable("PotRake", Table, Type).Number("Pot", Pot).Money("Value", Value).Money("Total", Total).Money("Rake", Rake));
}

void SendPreFlopPacket(const std::string& Table, const std::string& Type, int Board1) {
  if (!TableHasViewers(Table, Type)) return;
  Send(Table, Type, AtTable("PreFlop", Table, Type).Number("Board1", Board1));
}

void SendReplayPacket(const std::string& Table, const std::string& Type, const TReplayRec& Replay) {
  if (!TableHasViewers(Table, Type)) return;
  PacketBuilder b = AtTable("Replay", Table, Type);
  SendPerLanguage(Table, Type, b, [&](TPacket& p, int lang) { b.SetRaw(p, "Data", ReplayToJson(Replay, lang)); });
}

void SendReservePacket(const std::string& Table, const std::string& Type, const std::string& Player, int Seat) {
  if (!TableHasViewers(Table, Type)) return;
  Send(Table, Type, AtTable("Reserve", Table, Type).Text("Player", Player).Number("Seat", Seat));
}

void SendRiverPacket(const std::string& Table, const std::string& Type, int Stage, int Board5) {
  if (!TableHasViewers(Table, Type)) return;
  Send(Table, Type, AtTable("River", Table, Type).Number("Stage", Stage).Number("Board5", Board5));
}

void SendRunItTwicePacket(const std::string& Table, const std::string& Type, const std::string& Seats) {
  if (!TableHasViewers(Table, Type)) return;
  // Raw places the value in the packet as it stands, so the caller must pass finished JSON. The
  // Seats of the Deal packet are plain text instead and go through Text.
  Send(Table, Type, AtTable("RunItTwice", Table, Type).Raw("Seats", Seats));
}

void SendSpecialSeatPacket(const std::string& Table, const std::string& Type, int Seat) {
  if (!TableHasViewers(Table, Type)) return;
  Send(Table, Type, AtTable("SpecialSeat", Table, Type).Number("Seat", Seat));
}

void SendStraddleLivePacket(const std::string& Table, const std::string& Type, bool Live) {
  if (!TableHasViewers(Table, Type)) return;
  Send(Table, Type, AtTable("StraddleLive", Table, Type).YesNo("Live", Live));
}

void SendStreetPacket(const std::string& Table, const std::string& Type, int Street, const TStreetCards& Cards) {
  if (!TableHasViewers(Table, Type)) return;
  Send(Table, Type,
       AtTable("Street", Table, Type).Number("Street", Street).Raw("Cards", IntArray(Cards.data(), Cards.size())));
}

void SendSuspendChatPacket(const std::string& Table, const std::string& Type, bool Suspend) {
  if (!TableHasViewers(Table, Type)) return;
  Send(Table, Type, AtTable("SuspendChat", Table, Type).YesNo("Suspend", Suspend));
}

void SendTablePacket(const std::string& Table, const std::string& Type, bool Closed) {
  if (!TableHasViewers(Table, Type)) return;
  // The state is asked from the table engine only after the viewer test, so an unwatched table
  // does not have it built for nothing.
  Send(Table, Type, AtTable("Table", Table, Type).Lines("State", TableState(Table, Type)).YesNo("Closed", Closed));
}

void SendTableBannersPacket(const std::string& Table, const std::string& Type) {
  if (!TableHasViewers(Table, Type)) return;
  PacketBuilder b = AtTable("TableBanners", Table, Type);
  SendPerLanguage(Table, Type, b, [&](TPacket& p, int lang) {
    // The banners are read from the game anew for each language at the moment of sending. A caller
    // that changes the game's status must do so before this call, as HandleStartCode does.
    const TTableBanners banners = GetTableBanners(Table, Type, lang);
    b.SetText(p, "Left", banners.Left);
    b.SetText(p, "Middle", banners.Middle);
    b.SetText(p, "Right", banners.Right);
  });
}

void SendTableGamePacket(const std::string& Table, const std::string& Type, const std::string& Game,
                         const std::string& Limit, bool Straddle) {
  if (!TableHasViewers(Table, Type)) return;
  Send(Table, Type, AtTable("TableGame", Table, Type).Text("Game", Game).Text("Limit", Limit).YesNo("Straddle", Straddle));
}

void SendEndBreakPacket(const std::string& Table, const std::string& Type, const TLangSlots& Caption) {
  // There is no viewer test up front here: only the short common part is built, and
  // SendPerLanguage returns by itself when nobody watches. The ICMChop packet works the same way.
  PacketBuilder b = AtTable("EndBreak", Table, Type);
  SendPerLanguage(Table, Type, b,
                  [&](TPacket& p, int lang) { b.SetText(p, "Caption", Caption[static_cast<size_t>(lang)]); });
}

void SendICMChopPacket(const std::string& Table, const std::string& Type, const std::string& Seats,
                       const TLangSlots& Caption) {
  PacketBuilder b = AtTable("ICMChop", Table, Type);
  b.Raw("Seats", Seats);
  SendPerLanguage(Table, Type, b,
                  [&](TPacket& p, int lang) { b.SetText(p, "Caption", Caption[static_cast<size_t>(lang)]); });
}

void SendObserverStatsPacket(const std::string& Table, const std::string& Type,
                             const std::array<std::vector<std::string>, kLanguageSlotCount>& Lines) {
  if (!TableHasViewers(Table, Type)) return;
  PacketBuilder b = AtTable("ObserverStats", Table, Type);
  std::array<std::string, kLanguageSlotCount> json;
  // The lines are turned into JSON for each language slot before the walk, so the inner function
  // only picks the finished text. Count is taken from the same list, so it agrees with the array
  // beside it.
  for (size_t lang = 0; lang < json.size(); ++lang) json[lang] = InfoLinesJson(Lines[lang]);
  SendPerLanguage(Table, Type, b, [&](TPacket& p, int lang) {
    b.SetNumber(p, "Count", static_cast<int64_t>(Lines[static_cast<size_t>(lang)].size()));
    b.SetRaw(p, "Line", json[static_cast<size_t>(lang)]);
  });
}

void SendTableMessagePacket(const std::string& Table, const std::string& Type) {
  // The text depends on the player as well as the language, so SendPerLanguage, which shares one
  // text among viewers of a language, would be wrong here. Each viewer gets a copy of its own.
  SessionHolds viewers = Viewers(Table, Type);
  if (viewers.empty()) return;
  const PacketBuilder b = AtTable("TableMessage", Table, Type);
  const TPacket shared = b.Packet();
  for (DXHold<TPlayerSession>& s : viewers) {
    const std::string text = GetTableMessageText(s->Player(), Table, Type, s->Language());
    // An empty text means that the viewer already sits in the game or that the table is unknown;
    // such a viewer gets no packet.
    if (text.empty()) continue;
    TPacket packet = shared;
    b.SetText(packet, "Text", text);
    s->SendPacket(packet);
  }
}

void SendTableHeaderPacket(const std::string& Table, const std::string& Type) {
  if (!TableHasViewers(Table, Type)) return;
  std::string hand;
  // An unknown table has no hand number, and then no header is sent, rather than one with an empty
  // hand.
  if (!GetTableHandNumber(Table, Type, hand)) return;
  Send(Table, Type, AtTable("TableHeader", Table, Type).Text("Hand", hand));
}

void SendTableImagePacket(const std::string& Table, const std::string& Type, const std::string& Graphic) {
  Send(Table, Type, AtTable("TableImage", Table, Type).Text("Graphic", Graphic));
}

void SendTimeLeftPacket(const std::string& Table, const std::string& Type, int Seat, int Time, bool Beep) {
  if (MayHaveViewers()) WriteTimeLeftPacket(Table, Type, Seat, Time, Beep);
}

void SendTotalPacket(const std::string& Table, const std::string& Type, TMoney Total) {
  if (MayHaveViewers()) WriteTotalPacket(Table, Type, Total);
}

void SendTurnPacket(const std::string& Table, const std::string& Type, int Stage, int Board4) {
  if (!TableHasViewers(Table, Type)) return;
  Send(Table, Type, AtTable("Turn", Table, Type).Number("Stage", Stage).Number("Board4", Board4));
}

// ---------------------------------------------------------------- tournament-wide

namespace {

// Every session viewing any of the tables, with the tables it views in table order; each viewer
// receives the tables' packets in that order.
struct TournamentViewer {
  DXHold<TPlayerSession> Session;
  // Positions in the list of names given to ViewersOfTables, not table numbers: position 0 is
  // Table 1. The list must stay unchanged for as long as these are in use.
  std::vector<size_t> Tables;
};

std::vector<TournamentViewer> ViewersOfTables(const std::vector<std::string>& names) {
  std::map<std::string, TournamentViewer> bySession;  // in key order
  for (size_t i = 0; i < names.size(); ++i) {
    for (DXHold<TPlayerSession>& s : OpenTableViewers(names[i], "T")) {
      // The entry is created empty the first time a session appears and found again for each
      // further table. A session watching tables 1 and 3 ends up as one viewer with the positions
      // 0 and 2, and a session watching none does not appear.
      TournamentViewer& v = bySession[s->ID()];
      // The first hold is moved into the entry, after the session's ID has been read from it.
      // Holds of the same session found at later tables are not needed and go with the temporary
      // list.
      if (!v.Session) v.Session = std::move(s);
      v.Tables.push_back(i);
    }
  }
  std::vector<TournamentViewer> result;
  for (auto& [id, v] : bySession) result.push_back(std::move(v));
  return result;
}

}  // namespace

void SendTournamentChatPacket(const std::string& Tournament, const std::string& Color, const TLangSlots& Names,
                              const TLangSlots& Texts, bool History) {
  // Filled while the tournament is held in the block below. The sending afterwards uses only these
  // copies, so the tournament is not kept open while sessions are served.
  std::vector<std::string> names;
  {
    if (!TournamentList) return;
    DXHold<TournamentBase> tournament(TournamentList->GetKeyObject(Tournament));
    if (!tournament) return;
    const std::string id = tournament->GameID();
    const int count = tournament->GetTableCount();
    const std::string line = HandHistoryChatLine(Names[0], Texts[0]);
    for (int n = 1; n <= count; ++n) {
      names.push_back(TourneyTableName(id, n));
      // The name is added before this test, since viewers get the chat whether or not it goes into
      // the history.
      if (!History) continue;
      TourneyTableBase* table = tournament->GetTable(n);
      // The chat line goes into the hand history of occupied tables only; a table that is missing
      // or has no players is passed over.
      if (table && table->Players(0) > 0) table->HandHistory(line);
    }
  }
  PacketBuilder b("TournamentChat");
  // Table starts empty and is overwritten in each copy below, so the shared packet fits all tables
  // and a session with two windows gets two packets with different names.
  b.Text("Color", Color).Text("Table", "");
  const TPacket shared = b.Packet();
  for (TournamentViewer& v : ViewersOfTables(names)) {
    const size_t lang = static_cast<size_t>(PerLanguage::Slot(v.Session->Language()));
    for (size_t t : v.Tables) {
      TPacket packet = shared;
      b.SetText(packet, "Table", names[t]);
      b.SetText(packet, "Player", Names[lang]);
      b.SetText(packet, "Text", Texts[lang]);
      v.Session->SendPacket(packet);
    }
  }
}

void SendTournamentTableInfoPacket(const std::string& Tournament) {
  std::vector<std::string> names;
  std::array<TPacket, kLanguageSlotCount> info;
  {
    if (!TournamentList) return;
    DXHold<TournamentBase> tournament(TournamentList->GetKeyObject(Tournament));
    if (!tournament) return;
    const std::string id = tournament->GameID();
    for (int n = 1; n <= tournament->GetTableCount(); ++n) names.push_back(TourneyTableName(id, n));
    // The info is made for every language slot while the tournament is held, at the cost of some
    // that no viewer may need; the walk below can then do without the tournament. The table name
    // is left empty and filled in for each copy.
    for (int lang = 0; lang < kLanguageSlotCount; ++lang)
      info[static_cast<size_t>(lang)] = TPacket::FromLines(tournament->GetInfoPacket("", lang));
  }
  for (TournamentViewer& v : ViewersOfTables(names)) {
    const TPacket& base = info[static_cast<size_t>(PerLanguage::Slot(v.Session->Language()))];
    for (size_t t : v.Tables) {
      TPacket packet = base;
      // SetValue takes a finished JSON value, so the name has to be quoted first.
      packet.SetValue("Table", JsonQuote(names[t]));
      v.Session->SendPacket(packet);
    }
  }
}

// ---------------------------------------------------------------- texts of a table view

TPacket TablePacketLines(const std::string& Table, const std::string& Type) {
  return AtTable("Table", Table, Type).Lines("State", TableState(Table, Type)).Packet();
}

void SendTableStateTo(TPlayerSession& Session, const std::string& Table, const std::string& Type) {
  // A busy table builds on: each of its builds goes to this viewer too, so a few rounds suffice.
  for (int round = 0; round < 4; ++round) {
    // The version is read before the state is built, so that a change made in between is noticed.
    // If it goes from 7 to 8 during the send, the state is sent again; if it is 8 both times, the
    // viewer has the latest one.
    const uint64_t before = TableStateVersion(Table, Type);
    Session.SendPacket(TablePacketLines(Table, Type));
    if (TableStateVersion(Table, Type) == before) return;
  }
}

std::string BuildTablePacket(const std::string& Table, const std::string& Type) {
  std::string text;
  // Each line ends with a line break, including the last.
  for (const std::string& line : TablePacketLines(Table, Type)) text += line + "\r\n";
  return text;
}

TPacket GetTableInfoPacket(const std::string& Table, const std::string& Type, int Lang) {
  if (Type == "R") {
    RingRef ring = OpenRing(Table);
    return ring ? TPacket::FromLines(ring->GetInfoPacket(Lang)) : TPacket();
  }
  std::string tournamentID;
  int number = 0;
  // The tournament is found by the first part of the name, and the number is not used here.
  // GetInfoPacket gets the full table name and picks the table itself. An unknown game gives an
  // empty packet, which HandleTableInfo reports.
  SplitTourneyTableName(Table, tournamentID, number);
  if (!TournamentList) return {};
  DXHold<TournamentBase> tournament(TournamentList->GetKeyObject(tournamentID));
  return tournament ? TPacket::FromLines(tournament->GetInfoPacket(Table, Lang)) : TPacket();
}

TTableBanners GetTableBanners(const std::string& Table, const std::string& Type, int Lang) {
  TTableBanners banners;
  if (Type == "R") {
    RingRef ring = OpenRing(Table);
    if (!ring) return banners;
    banners.Left = GameTypeText(ring->CurrentGame(), Lang);
    if (ring->IsCapGame()) banners.Left += " - " + MoneyText(ring->CapLimit());
    // Read once, so both tests below judge the same status even if the game changes meanwhile. The
    // other statuses leave the middle banner empty; a waiting game with a StartMin of 4 shows its
    // text with %1% replaced by 4.
    const TRingStatus status = ring->GameStatus();
    if (status == rsPaused)
      banners.Middle = LangVars::TableMessagePause->Value(Lang);
    else if (status == rsWaiting)
      banners.Middle = ReplaceFirst(LangVars::TableMessageStartMin->Value(Lang), "%1%", IntText(ring->StartMin()));
    banners.Right = ring->GetStakesBanner();
    return banners;
  }
  TourneyTableRef table = OpenTourneyTable(Table);
  if (!table) return banners;
  banners.Left = GameTypeText(table->CurrentGame(), Lang);
  // A break takes precedence over waiting for other tables. That second text appears only while
  // more than one table remains, since the last table has no other to wait for.
  if (table->OnBreak())
    banners.Middle = LangVars::TableMessageBreak->Value(Lang);
  else if (table->OnSync() && table.Tournament->TablesRemaining() > 1)
    banners.Middle = LangVars::TableMessageSync->Value(Lang);
  banners.Right = table->GetStakesBanner();
  return banners;
}

std::string GetTableMessageText(const std::string& Player, const std::string& Table, const std::string& Type,
                                int Lang) {
  auto position = [&](int place) {
    return ReplaceFirst(LangVars::TableMessagePosition->Value(Lang), "%1%", IntText(place));
  };
  if (Type == "R") {
    RingRef ring = OpenRing(Table);
    if (!ring) return {};
    // A session without a login has no seat or place to look up, so it goes straight to the
    // general texts below.
    const bool named = !Player.empty();
    if (named && ring->PlayerToSeat(Player) > 0) return {};
    // The cases run from the closest tie to the loosest: a seated player gets no text, a waiting
    // one his place in the list, and anyone else the invitation for a full or an open table.
    if (const int place = named ? ring->WaitPosition(Player) : 0; place > 0) return position(place);
    if (ring->FullTable()) return LangVars::TableMessageJoin->Value(Lang);
    return LangVars::TableMessageClick->Value(Lang);
  }
  TourneyTableRef table = OpenTourneyTable(Table);
  if (!table) return {};
  TournamentBase& tournament = *table.Tournament;
  const bool named = !Player.empty();
  // Seat and wait list are looked up in the whole tournament, so a player seated at another table
  // gets no invitation to register when he watches this one.
  if (named && tournament.IsSeated(Player, 0) > 0) return {};
  if (const int place = named ? tournament.WaitPosition(Player) : 0; place > 0) return position(place);
  return LangVars::TableMessageRegister->Value(Lang);
}

// The result tells an unknown table from a hand number that happens to be empty; on false, Hand is
// left as the caller passed it.
bool GetTableHandNumber(const std::string& Table, const std::string& Type, std::string& Hand) {
  if (Type == "R") {
    RingRef ring = OpenRing(Table);
    if (!ring) return false;
    Hand = ring->GetHandNumber();
    return true;
  }
  TourneyTableRef table = OpenTourneyTable(Table);
  if (!table) return false;
  Hand = table->GetHandNumber();
  return true;
}

bool IsPlayerStraddled(const std::string& Player, const std::string& Table, const std::string& Type) {
  // Straddles exist only in ring games here, so a tournament table is answered without opening
  // anything.
  if (Type != "R") return false;
  RingRef ring = OpenRing(Table);
  return ring && ring->IsPlayerStraddled(Player);
}
