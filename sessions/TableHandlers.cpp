/*
 * Turns a client's table packets into queued commands, window loads or refusals. A handler reads
 * the packet's fields, opens the ring game, tournament or account by name, tests login, permission
 * or password as the request needs, and then builds a CommandRecord. Records reach a game only
 * through Queue, which drops refused ones and ties the rest to the login that sent them. Table
 * windows open through LoadRing and LoadTourneyTable, both for HandleOpenTable and for
 * LoadSeatedTables after a login. Start codes and self-suspension are the exceptions to the queue:
 * they act on the game or the account at once.
 */
#include "sessions/TableHandlers.h"

#include <type_traits>

#include "accounts/TAccountData.h"
#include "base/DateText.h"
#include "base/LogSink.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "base/XmlText.h"
#include "games/CommandRecord.h"
#include "games/RingGameList.h"
#include "games/TournamentList.h"
#include "sessions/LobbyPackets.h"
#include "sessions/PacketCatalogue.h"
#include "sessions/TPlayerSession.h"
#include "sessions/TablePackets.h"
#include "sessions/TableRef.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/StructureTexts.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

// A client's text as a log line shows it: one line, at most 100 characters.
std::string Shown(const std::string& text) { return LineBreaksToDashes(Utf8Left(text, 100)); }

// The table name is escaped only where it is filled into the dialog text; the separate table
// argument of SendMessage gets it as it came, so that it still matches the real table name.
void Message(TPlayerSession& s, const TLangVar* text, const std::string& table, const std::string& type) {
  const int lang = s.Language();
  s.SendMessage(LangVars::DialogMessage->Value(lang), text->Fill(lang, {XmlEscape(table)}), table, type);
}

// Queues a checked record; a refused one is logged and goes nowhere.
template <class Game>
void Queue(TPlayerSession& s, Game& game, const CommandRecord& record) {
  // Handlers chain client values into a record without testing them one by one, so this is the
  // place where a value that did not fit its field stops the command.
  if (!record.Ok()) {
    LogError("Command refused from session " + s.ID() + " (" + Shown(s.Player()) + "): " + record.Refusal());
    return;
  }
  // A record carries the mark of the login that queued it, and the game drops it once that login
  // has ended; the player's ways out (leaving a seat or a list, resigning) run whenever they come,
  // as his logout asks the same. A table takes the record already split (it skips reading the text
  // again).
  ParsedCommand command(record);
  const std::string name = command.Command();
  // A way out gets a default CommandOrigin instead of the session's, so the end of the login does
  // not hold it back at the Lasts test below. A new command that must still work after a logout
  // has to be added to this list.
  const bool wayOut = name == "UnseatPlayer" || name == "Unregister" || name == "Resign";
  const CommandOrigin origin = wayOut ? CommandOrigin() : s.Origin();
  // The login ended since the handler looked (a logout on another thread): nothing is queued, as
  // for a session that never logged in.
  if (!origin.Lasts()) return;
  // The choice is made at compile time, so a game type needs only the QueueAdd form of its own
  // branch. A tournament takes the record's text with the origin beside it; the other games take
  // the parsed command, which must have its origin set before it is moved away.
  if constexpr (std::is_base_of_v<TournamentBase, Game>) {
    game.QueueAdd(record.Text(), origin);
  } else {
    command.SetOrigin(origin);
    game.QueueAdd(std::move(command));
  }
}

// An empty player name is how these handlers recognise a session without a login.
bool LoggedIn(TPlayerSession& s) { return !s.Player().empty(); }

// The hold is empty when there is no account list or no player name, so callers test it before
// use; a session without a login therefore fails every permission check made through it.
DXHold<TAccountData> OpenAccount(const std::string& player) {
  return DXHold<TAccountData>(AccountList && !player.empty() ? AccountList->GetKeyObject(player) : nullptr);
}

DXHold<TournamentBase> OpenTournament(const std::string& id) {
  return DXHold<TournamentBase>(TournamentList ? TournamentList->GetKeyObject(id) : nullptr);
}

// LoadTable comes before Reconnect, so the table can act on the command only once the session has
// begun to load the window. The player name may be empty here, because HandleOpenTable does not
// ask for a login.
void LoadRing(TPlayerSession& s, RingGameBase& ring, const std::string& table) {
  s.LoadTable(table, "R", ring.ShortType(), ring.ShortLimit(), ring.ShortMix(), ring.GraphicID(),
              ring.TableColorOn(), ring.TableColorOff(), false, false, ring.StraddleOk(), ring.PrimaryCurrency(),
              false, false, TMoney(), ring.SmallestChip());
  Queue(s, ring, CommandRecord("Reconnect").Text("Player", s.Player()));
}

// Type, limit, graphic and break state come from the single table, while colours, mix, currency
// and the right to resign come from the tournament. The rebuy price is cost and fee together, so
// 20 and 2 are passed as 22.
void LoadTourneyTable(TPlayerSession& s, TournamentBase& t, TourneyTableBase& table, const std::string& name) {
  s.LoadTable(name, "T", table.ShortType(), table.ShortLimit(), t.ShortMix(), table.GraphicID(), t.TableColorOn(),
              t.TableColorOff(), false, t.IsSitnGo(), false, t.PrimaryCurrency(), t.CanResign(), table.OnBreak(),
              t.RebuyCost() + t.RebuyFee(), TMoney::FromUnits(1));
  // The level and its clock at once: the table tells its viewers of them only as its next hand
  // begins (a break or a long hand would leave a new viewer without them).
  const TourneyTableBase::LevelClock clock = table.CurrentLevelClock();
  s.SendPacket(LevelTimerPacket(name, "T", clock.Level, clock.SecondsLeft, clock.Paused));
  Queue(s, table, CommandRecord("Reconnect").Text("Player", s.Player()));
}

// The ring game or tournament table the packet names ("R" a ring game, any other Type a tournament
// table) gets the record; unknown tables are ignored.
void QueueAtTable(TPlayerSession& s, const std::string& table, const std::string& type, const CommandRecord& record) {
  // The reference made in the condition lives until the end of the if statement, so the game stays
  // open while the record is added to its queue.
  if (type == "R") {
    if (RingRef ring = OpenRing(table)) Queue(s, *ring, record);
    return;
  }
  if (TourneyTableRef t = OpenTourneyTable(table)) Queue(s, *t.Table, record);
}

}  // namespace

// Both kinds of game follow the same pattern: a configured permission is checked in place of the
// password, and without one only a private game asks for the password. A login is needed only on
// the permission path, where a missing account ends the request without an answer.
void HandleOpenTable(TPlayerSession& s, const TPacket& p) {
  std::string table = p.Value("Table");
  const std::string type = p.Value("Type");
  const std::string player = s.Player();
  if (type == "R") {
    RingRef ring = OpenRing(table);
    if (!ring) {
      LogError("OpenTable error: \"" + Shown(table) + "\" (R) not found, session ID: " + s.ID());
      return;
    }
    const std::string permPlay = Trim(ring->PermPlay());
    if (!permPlay.empty()) {
      DXHold<TAccountData> account = OpenAccount(player);
      if (!account) return;
      // Either permission is enough to watch. HandleRequestSeat is stricter and accepts only the
      // play permission, so a holder of the observe permission can open the window but not take a
      // seat.
      if (!account->HasPermission(permPlay) && !account->HasPermission(Trim(ring->PermObserve()))) {
        Message(s, LangVars::MessageObservePerm, table, type);
        return;
      }
    } else if (ring->PrivateGame() && (player.empty() || ring->PlayerToSeat(player) == 0) &&
               p.Value("Password") != ring->Password()) {
      s.BadPassword(table, type, false);
      return;
    }
    LoadRing(s, *ring, table);
    return;
  }
  if (type != "T") return;
  std::string id;
  int number = 0;
  SplitTourneyTableName(table, id, number);
  // A name without a table number is taken as the tournament itself and opens its first table:
  // "Sunday" gives the id "Sunday", the number 1 and the table name "Sunday - Table 1". The name
  // has to be rewritten too, because the window is loaded under it.
  if (number == 0) {
    id = table;
    table += " - Table 1";
    number = 1;
  }
  DXHold<TournamentBase> t = OpenTournament(id);
  if (!t) {
    LogError("OpenTable error: \"" + Shown(id) + "\" (T) not found, session ID: " + s.ID());
    return;
  }
  // The number comes from the client's text, so both ends are tested before GetTable is called;
  // with 5 tables, 1 to 5 pass and 6 is ignored.
  if (number < 1 || number > t->GetTableCount()) return;
  const std::string permRegister = Trim(t->PermRegister());
  // Without a permission, a private tournament spares the password for a player who is seated or
  // on its wait list. The ring game above spares it only for a seated player.
  if (!permRegister.empty()) {
    DXHold<TAccountData> account = OpenAccount(player);
    if (!account) return;
    if (!account->HasPermission(permRegister) && !account->HasPermission(Trim(t->PermObserve()))) {
      Message(s, LangVars::MessageObservePerm, table, type);
      return;
    }
  } else if (t->PrivateGame() && (player.empty() || (t->SeatedTable(player).empty() && t->WaitPosition(player) == 0)) &&
             p.Value("Password") != t->Password()) {
    s.BadPassword(table, type, false);
    return;
  }
  TourneyTableBase* tt = t->GetTable(number);
  if (!tt) return;
  LoadTourneyTable(s, *t, *tt, table);
}

void HandleCloseTable(TPlayerSession& s, const TPacket& p) {
  const std::string table = p.Value("Table"), type = p.Value("Type");
  s.CloseTable(table, type);
  // The window is closed for any session, but only a ring game loses a player this way; closing a
  // tournament window queues nothing, and the seat there stays as it is.
  if (!LoggedIn(s) || type != "R") return;
  // Closing a cash table's window gives up the seat there.
  if (RingRef ring = OpenRing(table)) Queue(s, *ring, CommandRecord("UnseatPlayer").Text("Player", s.Player()));
}

void HandleTableInfo(TPlayerSession& s, const TPacket& p) {
  std::string table = p.Value("Table");
  const std::string type = p.Value("Type");
  // The suffix is added without looking for one, so the packet must name the bare tournament;
  // GetTableInfoPacket splits the name again to find it.
  if (type == "T") table += " - Table 1";
  TPacket info = GetTableInfoPacket(table, type, s.Language());
  if (info.empty()) {
    LogError("TableInfo error: \"" + Shown(table) + "\" (" + Shown(type) + ") not found, session ID: " + s.ID());
    return;
  }
  // Added after the empty test, because with this field in it the packet of an unknown table would
  // no longer be empty.
  info.Add("Target", JsonQuote("Lobby"));
  s.SendPacket(info);
}

// The Password answer follows the rule of HandleOpenTable: it is Yes only for a private tournament
// with a password set. HandleRegisterRequest reports a password even when the tournament is not
// private, since registering compares it in both cases.
void HandleTableSelect(TPlayerSession& s, const TPacket& p) {
  DXHold<TournamentBase> t = OpenTournament(p.Value("Table"));
  if (!t) return;
  s.SendPacket(PacketBuilder("TableSelect")
                   .Text("Name", t->GameID())
                   .YesNo("Password", !t->Password().empty() && t->PrivateGame())
                   .Raw("Players", t->PlayerCounts())
                   .Packet());
}

void HandleGameSelected(TPlayerSession& s, const TPacket& p) {
  const std::string table = p.Value("Table"), type = p.Value("Type");
  // The session keeps separate choices for ring games, SnG games and other tournaments, so
  // choosing one kind leaves the others alone. An unknown type changes no choice, yet the two
  // packets below are still requested for it.
  if (type == "R") s.SetCurrentRingGame(table);
  else if (type == "T") {
    if (p.Value("SnG") == "Yes") s.SetCurrentSitNGo(table);
    else s.SetCurrentTournament(table);
  }
  s.SendPacket(GetPlayerInfoPacket(table, type));
  s.SendPacket(GetWaitingPacket(table, type));
}

void HandleRequestSeat(TPlayerSession& s, const TPacket& p) {
  const std::string table = p.Value("Table"), type = p.Value("Type");
  if (!LoggedIn(s) || type != "R") return;
  const std::string seatText = Trim(p.Value("Seat"));
  // The number is parsed only to drop 0 and unreadable text such as "abc" without an answer. The
  // record receives the text itself, and its own Int check judges it again.
  const int seat = TextToInt(seatText, 0);
  if (seat == 0) return;
  RingRef ring = OpenRing(table);
  if (!ring) return;
  // The comparison relies on the order of the status values: whatever stands at or before
  // rsCloseHand counts as closed. RegisterRing uses the same limit but returns without a message.
  if (ring->GameStatus() <= rsCloseHand) {
    Message(s, LangVars::MessageTableClosed, table, "R");
    return;
  }
  const std::string player = s.Player();
  const std::string permPlay = Trim(ring->PermPlay());
  // Without a permission the password is compared even when the game is not private; a game with
  // no password set accepts an empty one.
  if (!permPlay.empty()) {
    DXHold<TAccountData> account = OpenAccount(player);
    if (!account || !account->HasPermission(permPlay)) {
      Message(s, LangVars::MessagePlayPerm, table, "R");
      return;
    }
  } else if (p.Value("Password") != ring->Password()) {
    // The last argument is true only here; the other BadPassword calls in these handlers pass
    // false. It is what tells a refused seat request from a refused opening or registration.
    s.BadPassword(table, type, true);
    return;
  }
  if (!ring->AllowDupeIPs() && ring->IsDupeIP(s.IP())) {
    Message(s, LangVars::MessageDupeIP, table, "R");
    return;
  }
  Queue(s, *ring, CommandRecord("SeatRequest").Text("Player", player).Int("Seat", seatText).Text("IP", s.IP()));
}

void HandleRSVP(TPlayerSession& s, const TPacket& p) {
  if (!LoggedIn(s) || p.Value("Type") != "R") return;
  RingRef ring = OpenRing(p.Value("Table"));
  if (!ring) return;
  // The record names no seat, unlike the SeatRequest of HandleRequestSeat; it gives the table the
  // buy-in, the rebuy choice and the language for texts to this player.
  Queue(s, *ring,
        CommandRecord("SeatPlayer")
            .Text("Player", s.Player())
            .Money("BuyIn", Trim(p.Value("BuyIn")))
            .YesNo("AutoRebuy", p.Value("AutoRebuy"))
            .Int("Lang", s.Language()));
}

void HandleLeaveSeat(TPlayerSession& s, const TPacket& p) {
  if (!LoggedIn(s) || p.Value("Type") != "R") return;
  if (RingRef ring = OpenRing(p.Value("Table"))) Queue(s, *ring, CommandRecord("UnseatPlayer").Text("Player", s.Player()));
}

void HandleAddChips(TPlayerSession& s, const TPacket& p) {
  if (!LoggedIn(s)) return;
  const std::string table = p.Value("Table"), type = p.Value("Type");
  if (type == "R") {
    RingRef ring = OpenRing(table);
    if (!ring) return;
    const std::string amount = Trim(p.Value("Amount"));
    CommandRecord record("AddChips");
    record.Text("Player", s.Player());
    // Amount is either one of three words or a sum, and each form needs its own field check: "Max"
    // goes through OneOf, while "250" goes through Money and is refused there if it does not read
    // as one.
    if (SameText(amount, "Min") || SameText(amount, "Max") || SameText(amount, "Last"))
      record.OneOf("Amount", amount, {"Min", "Max", "Last"});
    else
      record.Money("Amount", amount);
    record.YesNo("AutoRebuy", p.Value("AutoRebuy"));
    Queue(s, *ring, record);
    return;
  }
  TourneyTableRef t = OpenTourneyTable(table);
  if (!t) return;
  TournamentBase& tournament = *t.Tournament;
  // The order decides the command: the add-on period is tested before the rebuy period, so a
  // tournament in both gets AddOn. The client's Amount plays no part here, since the table is told
  // only who asks.
  if (tournament.RebuyLevels() == 0) Message(s, LangVars::ChipsNoRebuys, table, "T");
  else if (tournament.AddOnPeriod()) Queue(s, *t.Table, CommandRecord("AddOn").Text("Player", s.Player()));
  else if (tournament.RebuyPeriod()) Queue(s, *t.Table, CommandRecord("Rebuy").Text("Player", s.Player()));
  else Message(s, LangVars::ChipsRebuyExpired, table, "T");
}

void HandleButton(TPlayerSession& s, const TPacket& p) {
  if (!LoggedIn(s)) return;
  const std::string button = p.Value("Button");
  std::string amount = Trim(p.Value("Amount"));
  // Buttons that carry no sum leave the field empty; a plain zero lets the Money check below pass
  // for them.
  if (amount.empty()) amount = "0";
  CommandRecord record("ButtonClick");
  record.Text("Player", s.Player()).Text("Button", button);
  if (button == "Fold" || button == "Show") {
    // These carry the show mask, one "u" (shown) or "d" letter a hole card; anything else shows
    // nothing, and the fold itself always reaches the table.
    const bool mask = amount.size() <= 7 && amount.find_first_not_of("ud") == std::string::npos;
    // "ud" is kept as a mask of two cards. "10" has other characters and "uuuuuuuu" is longer than
    // seven, so both become "0", which also stands in for an empty field.
    record.Text("Amount", mask ? amount : "0");
  } else {
    record.Money("Amount", amount);
  }
  QueueAtTable(s, p.Value("Table"), p.Value("Type"), record);
}

void HandleSitOut(TPlayerSession& s, const TPacket& p) {
  if (!LoggedIn(s)) return;
  QueueAtTable(s, p.Value("Table"), p.Value("Type"),
               CommandRecord("SitOut")
                   .Text("Player", s.Player())
                   .OneOf("Box", p.Value("Box"), {"SitHand", "SitBlind"})
                   .YesNo("Checked", p.Value("Checked")));
}

void HandleStraddle(TPlayerSession& s, const TPacket& p) {
  if (!LoggedIn(s) || p.Value("Type") != "R") return;
  RingRef ring = OpenRing(p.Value("Table"));
  // A table that does not offer straddles ignores the request without a message.
  if (!ring || !ring->StraddleOk()) return;
  Queue(s, *ring, CommandRecord("Straddle").Text("Player", s.Player()).YesNo("Checked", p.Value("Checked")));
}

void HandleRunItTwice(TPlayerSession& s, const TPacket& p) {
  if (!LoggedIn(s) || p.Value("Type") != "R") return;
  if (RingRef ring = OpenRing(p.Value("Table")))
    Queue(s, *ring, CommandRecord("RunItTwice").Text("Player", s.Player()).YesNo("Checked", p.Value("Checked")));
}

void HandleMixedChoice(TPlayerSession& s, const TPacket& p) {
  if (!LoggedIn(s)) return;
  // Type is not looked at: the name is searched among the ring games only, so a tournament table's
  // name finds nothing here.
  if (RingRef ring = OpenRing(p.Value("Table")))
    Queue(s, *ring, CommandRecord("MixedChoice").Text("Player", s.Player()).Int("Choice", Trim(p.Value("Choice"))));
}

void HandleSuspend(TPlayerSession& s, const TPacket& p) {
  if (!LoggedIn(s) || !SysVars::AllowSuspend->bValue()) return;
  const std::string text = Trim(p.Value("Minutes"));
  // The length is tested before parsing, which keeps very long digit strings away from the number
  // conversion. Unreadable text also becomes -1, and the next line then drops everything outside 0
  // to 1000000.
  const int64_t minutes = text.size() > 9 ? -1 : TextToInt64(text, -1);
  if (minutes < 0 || minutes > 1000000) return;
  const std::string player = s.Player();
  DXHold<TAccountData> account = OpenAccount(player);
  if (!account) return;
  const int lang = s.Language();
  std::string until, notice;
  // Zero minutes lifts a suspension: a zero date is stored, and the player gets the other notice.
  if (minutes == 0) {
    until = "0000-00-00 00:00";
    notice = LangVars::SuspendCleared->Value(lang);
  } else {
    // Dates count in days, so minutes are divided by 1440. The added minute makes up for the
    // seconds lost in a text that ends at the minute: 30 minutes asked at 12:00:40 reach 12:31:40,
    // and 12:31 is still more than 30 minutes away.
    until = DateTimeText(16, Now() + static_cast<double>(minutes + 1) / 1440.0);
    notice = LangVars::SuspendNotice->Value(lang);
  }
  account->SetSuspend(until);
  account->SaveAccount();
  // Queued after the save, so that whoever reloads the account because of this entry finds the new
  // date in it.
  if (AccountUpdates) AccountUpdates->QueueAdd("Ref", player);
  LogEvent("Account", player + " self-suspends account to " + until);
  // The account is given back before the session sends, so it is not held during the send.
  account.reset();
  s.SendMessage(LangVars::DialogMessage->Value(lang), notice, "", "");
}

// No password or permission is asked, since the player already has the seat. The keys are a list
// taken beforehand and a game may have gone since, so each one is opened again and tested. A
// tournament yields at most one window, that of the table SeatedTable names.
void LoadSeatedTables(TPlayerSession& s) {
  const std::string player = s.Player();
  if (player.empty()) return;
  if (RingGameList)
    for (const std::string& id : RingGameList->GetKeys()) {
      RingRef ring = OpenRing(id);
      if (ring && ring->PlayerToSeat(player) > 0) LoadRing(s, *ring, ring->GameID());
    }
  if (TournamentList)
    for (const std::string& id : TournamentList->GetKeys()) {
      DXHold<TournamentBase> t = OpenTournament(id);
      if (!t) continue;
      const std::string name = t->SeatedTable(player);
      if (name.empty()) continue;
      TourneyTableRef table = OpenTourneyTable(name);
      if (table) LoadTourneyTable(s, *table.Tournament, *table.Table, name);
    }
}

// --- Registration, start and tournament-table requests

namespace {

// The record of a tournament registration; the permission's holders get Notify before Source.
CommandRecord TourneyRegisterRecord(TPlayerSession& s, bool permFirst, bool ignoreTicket) {
  CommandRecord r("Register");
  r.Text("Player", s.Player());
  if (permFirst) r.YesNo("Notify", true).Text("Source", "Client");
  else r.Text("Source", "Client").YesNo("Notify", true);
  return r.YesNo("IgnoreTicket", ignoreTicket).Int("Lang", s.Language());
}

void RegisterTournament(TPlayerSession& s, const std::string& table, const std::string& type, const TPacket& p,
                        bool ignoreTicket) {
  DXHold<TournamentBase> t = OpenTournament(table);
  // Both cases end silently; a client that asked through HandleRegisterRequest first has already
  // been told that registration is not open yet.
  if (!t || t->GameStatus() < tsRegistering || t->PreRegPeriod()) return;
  const std::string permRegister = Trim(t->PermRegister());
  if (!permRegister.empty()) {
    DXHold<TAccountData> account = OpenAccount(s.Player());
    if (!account || !account->HasPermission(permRegister)) {
      Message(s, LangVars::MessageRegPerm, table, type);
      return;
    }
    Queue(s, *t, TourneyRegisterRecord(s, true, ignoreTicket));
    return;
  }
  if (p.Value("Password") != t->Password()) {
    s.BadPassword(table, type, false);
    return;
  }
  Queue(s, *t, TourneyRegisterRecord(s, false, ignoreTicket));
}

void RegisterRing(TPlayerSession& s, const std::string& table, const std::string& type, const TPacket& p) {
  RingRef ring = OpenRing(table);
  // A wait list entry carries the player's address with it, but the shared-address test of
  // HandleRequestSeat is not made at this point.
  if (!ring || ring->GameStatus() <= rsCloseHand) return;
  const std::string permPlay = Trim(ring->PermPlay());
  if (!permPlay.empty()) {
    DXHold<TAccountData> account = OpenAccount(s.Player());
    if (!account || !account->HasPermission(permPlay)) {
      Message(s, LangVars::MessagePlayPerm, table, type);
      return;
    }
  } else if (p.Value("Password") != ring->Password()) {
    s.BadPassword(table, type, false);
    return;
  }
  Queue(s, *ring,
        CommandRecord("Register").Text("Player", s.Player()).Text("IP", s.IP()).Int("Lang", s.Language()));
}

void Register(TPlayerSession& s, const TPacket& p, bool ignoreTicket) {
  if (!LoggedIn(s)) return;
  const std::string table = p.Value("Table"), type = p.Value("Type");
  // Every Type but "R" is looked up as a tournament. The ticket choice has no meaning for a ring
  // game and is not passed on.
  if (type == "R") RegisterRing(s, table, type, p);
  else RegisterTournament(s, table, type, p, ignoreTicket);
}

// A refusal of a start code, shown in the lobby.
void LobbyMessage(TPlayerSession& s, const TLangVar* text, const std::string& table) {
  const int lang = s.Language();
  s.SendMessage(LangVars::DialogMessage->Value(lang), text->Fill(lang, {XmlEscape(table)}), "", "");
}

// The tournament table a packet names gets the record (nothing for an unknown one).
void QueueAtTourneyTable(TPlayerSession& s, const TPacket& p, const CommandRecord& record, bool resign) {
  if (!LoggedIn(s)) return;
  TourneyTableRef t = OpenTourneyTable(p.Value("Table"));
  // CanResign belongs to the tournament, not the table, and is asked only for the Resign command;
  // break and chop requests pass without it.
  if (!t || (resign && !t.Tournament->CanResign())) return;
  Queue(s, *t.Table, record);
}

}  // namespace

void HandleRegisterRequest(TPlayerSession& s, const TPacket& p) {
  if (!LoggedIn(s)) return;
  const std::string table = p.Value("Table");
  // These are left unset because every early exit of the block below returns from the handler. The
  // block copies what is needed and ends the tournament's hold before the account is opened, so
  // the two are not held together.
  bool hasPassword, primary, required, funded;
  TMoney buyIn, fee;
  std::string ticket;
  {
    DXHold<TournamentBase> t = OpenTournament(table);
    if (!t || t->GameStatus() <= tsClosing) return;
    if (t->PreRegPeriod()) {
      Message(s, LangVars::MessageRegOpen, table, "T");
      return;
    }
    hasPassword = !t->Password().empty();
    primary = t->PrimaryCurrency();
    buyIn = t->BuyIn();
    fee = t->EntryFee();
    ticket = t->Ticket();
    required = t->TicketRequired();
    funded = t->TicketFunded();
  }
  DXHold<TAccountData> account = OpenAccount(s.Player());
  if (!account) return;
  // The balance shown is the one of the currency the tournament is played in, so that it can be
  // compared with the price beside it.
  const TMoney balance = primary ? account->Balance() : account->Balance2();
  const bool hasTicket = !ticket.empty() && account->HasTicket(ticket) > 0;
  account.reset();
  // Nothing is registered here; the client only gets the price and what it can pay with. A buy-in
  // of 50 and a fee of 5 are sent as 55, while -1 units replaces the price when a ticket is both
  // required and funded.
  s.SendPacket(PacketBuilder("RegisterRequest")
                   .Text("Table", table)
                   .Money("BuyIn", required && funded ? TMoney::FromUnits(-1) : buyIn + fee)
                   .Text("Ticket", ticket)
                   .YesNo("TicketRequired", required)
                   .YesNo("HasTicket", hasTicket)
                   .YesNo("Password", hasPassword)
                   .Money("Balance", balance)
                   .YesNo("Primary", primary)
                   .Packet());
}

void HandleRegister(TPlayerSession& s, const TPacket& p) { Register(s, p, p.Value("IgnoreTicket") == "Yes"); }

// The same as HandleRegister with IgnoreTicket set to Yes, whatever the packet says.
void HandleRegisterPay(TPlayerSession& s, const TPacket& p) { Register(s, p, true); }

void HandleUnregister(TPlayerSession& s, const TPacket& p) {
  if (!LoggedIn(s)) return;
  const std::string table = p.Value("Table"), type = p.Value("Type");
  const CommandRecord record =
      CommandRecord("Unregister").Text("Player", s.Player()).Int("Lang", s.Language());
  // Leaving a ring game's wait list needs no further check, whereas a tournament asks for its
  // unregister permission or, without one, its password. Queue treats Unregister as a way out, so
  // the command also survives the end of the login.
  if (type == "R") {
    if (RingRef ring = OpenRing(table)) Queue(s, *ring, record);
    return;
  }
  DXHold<TournamentBase> t = OpenTournament(table);
  if (!t) return;
  const std::string permUnregister = Trim(t->PermUnregister());
  if (!permUnregister.empty()) {
    DXHold<TAccountData> account = OpenAccount(s.Player());
    if (!account || !account->HasPermission(permUnregister)) {
      Message(s, LangVars::MessageUnregPerm, table, type);
      return;
    }
  } else if (p.Value("Password") != t->Password()) {
    s.BadPassword(table, type, false);
    return;
  }
  Queue(s, *t, record);
}

void HandleStartNow(TPlayerSession& s, const TPacket& p) {
  if (!LoggedIn(s)) return;
  DXHold<TournamentBase> t = OpenTournament(p.Value("Table"));
  if (!t) return;
  Queue(s, *t,
        CommandRecord("StartNow")
            .Text("Player", s.Player())
            .YesNo("Checked", p.Value("Checked"))
            .Int("Lang", s.Language()));
}

void HandleStartCode(TPlayerSession& s, const TPacket& p) {
  if (!LoggedIn(s)) return;
  const std::string table = p.Value("Table"), type = p.Value("Type");
  // An unreadable code becomes 0. A game whose own code is 0 has start codes switched off and is
  // refused before the comparison, so 0 can never match.
  const int code = TextToInt(Trim(p.Value("Code")), 0);
  if (type == "R") {
    RingRef ring = OpenRing(table);
    if (!ring) return;
    const int startCode = ring->StartCode();
    if (startCode == 0) return LobbyMessage(s, LangVars::StartCodeDisabled, table);
    if (ring->GameStatus() != rsWaiting) return LobbyMessage(s, LangVars::StartCodeNoWait, table);
    if (code != startCode) return LobbyMessage(s, LangVars::StartCodeIncorrect, table);
    // Not over an Offline or a Pause that came since the look above.
    if (!ring->ChangeStatus({rsWaiting}, rsRunning)) return LobbyMessage(s, LangVars::StartCodeNoWait, table);
    // Sent after the status change, because GetTableBanners reads the current status and would
    // otherwise still show the text of a waiting game.
    SendTableBannersPacket(table, "R");
    LogEvent("Table", s.Player() + " enters ring game start code for " + table);
    return;
  }
  DXHold<TournamentBase> t = OpenTournament(table);
  if (!t) return;
  const int startCode = t->StartCode();
  if (startCode == 0) return LobbyMessage(s, LangVars::StartCodeDisabled, table);
  if (t->GameStatus() != tsRegistering) return LobbyMessage(s, LangVars::StartCodeNoReg, table);
  // A tournament needs at least two registered players before its code is accepted; with 0 or 1
  // this answer comes even for a correct code.
  if (t->WaitCount() <= 1) return LobbyMessage(s, LangVars::StartCodeNoMin, table);
  if (code != startCode) return LobbyMessage(s, LangVars::StartCodeIncorrect, table);
  // Only the reason is set, and the tournament's status is left alone, unlike the ring game above,
  // whose status changes on the spot.
  t->SetStartReason(srCode);
  LogEvent("Table", s.Player() + " enters tournament start code for " + table);
}

void HandleResignTournament(TPlayerSession& s, const TPacket& p) {
  QueueAtTourneyTable(s, p, CommandRecord("Resign").Text("Player", s.Player()), true);
}

void HandleEndBreakRequest(TPlayerSession& s, const TPacket& p) {
  QueueAtTourneyTable(
      s, p, CommandRecord("EndBreak").Text("Player", s.Player()).YesNo("Checked", p.Value("Checked")), false);
}

void HandleICMChopRequest(TPlayerSession& s, const TPacket& p) {
  QueueAtTourneyTable(
      s, p, CommandRecord("ICMChop").Text("Player", s.Player()).YesNo("Checked", p.Value("Checked")), false);
}

void HandleICMChopSelect(TPlayerSession& s, const TPacket& p) {
  QueueAtTourneyTable(s, p, CommandRecord("ICMChopSelect").Text("Player", s.Player()).Text("Select", p.Value("Select")),
                      false);
}
