/*
 * Sends changes on the server to the connected consoles as JSON packets. A Broadcast function
 * gives up at once when no console is connected; otherwise it builds its packet and hands it to
 * the sessions through ForEachConsole, which opens them one at a time. Rows whose content depends
 * on the receiver's rights go through LiveViewBroadcast, which loads the subject once and renders
 * it per console; other packets are rendered once and shared. The Send functions for watched games
 * reach only consoles that have that game open, and ask the game for its text only if there is
 * one.
 */
#include "admin/Broadcasts.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "accounts/TAccountData.h"
#include "accounts/TAcctSettings.h"
#include "accounts/TBlacklistData.h"
#include "accounts/TEMailData.h"
#include "admin/ConnectionViews.h"
#include "admin/TAdminSession.h"
#include "admin/TConnSettings.h"
#include "base/Clock.h"
#include "games/RingGameList.h"
#include "games/TournamentList.h"
#include "sessions/TPlayerSession.h"
#include "settings/LanguageSlots.h"
#include "settings/SysVarEditRules.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "tables/TRingGame.h"
#include "tables/TRingSettings.h"
#include "tournaments/TTournament.h"
#include "tournaments/TTrnySettings.h"

namespace {

// Runs f on every console session (logged in or not when all), each opened on its own.
void ForEachConsole(bool all, const std::function<void(TAdminSession&)>& f) {
  if (!AdminSessions || AdminSessions->Count() == 0) return;
  for (const std::string& key : AdminSessions->GetKeys()) {
    // The keys are listed first and each session is opened by its key, so one that ended meanwhile
    // comes back null and is skipped. f runs while the session is held.
    DXHold<TAdminSession> session(AdminSessions->GetKeyObject(key));
    if (!session) continue;
    if (!all && !session->LoggedInNow()) continue;
    f(*session);
  }
}

TPacket Head(const char* command, const char* keyName, const std::string& key, const std::string& action) {
  TPacket packet;
  packet.AddText("Command", command);
  packet.AddText(keyName, key);
  packet.AddText("Action", action);
  return packet;
}

bool IsAddOrRef(const std::string& action) { return action == "Add" || action == "Ref"; }

std::string NumberJson(const std::string& text);

// "Values": one member per grid property, "?" where the receiver lacks its read right. Every value
// is a string, numbers too, as in the grid's full rows (one type per column for the console).
template <class List>
std::string GridValuesJson(TAdminSession& receiver, const List& grid) {
  std::vector<std::string> members;
  for (const auto& entry : grid) {
    const auto& [name, prop] = entry;
    // JsonObject takes its members as name=JSON text. The quoting wraps the whole choice, so the
    // placeholder is a string as well: a property N holding 9 becomes N="9", or N="?" without the
    // right.
    members.push_back(name + "=" + JsonQuote(receiver.AdminRead(prop->AdminKey) ? prop->Value : std::string("?")));
  }
  return JsonObject(members);
}

// The steps every live-view broadcast of a queue shares. An action without a row ("Del", and for
// the property tables "Pause" and "Resume") sends the head alone to every logged-in console's gate.
// Otherwise the subject is loaded once (gone: nothing is sent) and each logged-in receiver gets the
// head with the "Values" it may see; values() gives "" for a receiver that may not see the subject.
template <class Row, class Load, class Values>
void LiveViewBroadcast(const TPacket& head, bool headAlone, Load&& load, Values&& values,
                       void (TAdminSession::*gate)(const std::string&)) {
  if (headAlone) {
    const std::string json = head.Json();
    ForEachConsole(false, [&](TAdminSession& s) { (s.*gate)(json); });
    return;
  }
  Row row;
  // The row is filled by copying, and the load functions let go of the subject when they return,
  // before the loop opens any console. In the list of consoles the subject is itself a session,
  // which the loop may open again.
  if (!load(row)) return;
  ForEachConsole(false, [&](TAdminSession& s) {
    const std::string shown = values(s, row);
    if (shown.empty()) return;
    // A fresh copy of the head for each console, since Values holds what this receiver may see;
    // adding to head itself would carry one console's values into the next packet.
    TPacket packet = head;
    packet.Add("Values", shown);
    (s.*gate)(packet.Json());
  });
}

// A property table's broadcast: "Add"/"Ref" carry the whole grid, to receivers that may read the
// creator's objects.
template <class Table, class Open>
void PropertyBroadcast(const char* command, const char* keyName, const std::string& key, const std::string& action,
                       Open&& open, bool (TAdminSession::*canRead)(const std::string&),
                       void (TAdminSession::*gate)(const std::string&)) {
  LiveViewBroadcast<Table>(
      Head(command, keyName, key, action), !IsAddOrRef(action), open,
      [&](TAdminSession& s, const Table& table) {
        // The empty string tells LiveViewBroadcast to pass this console over; rights on single
        // properties are then applied inside GridValuesJson.
        return (s.*canRead)(table.Creator.Value) ? GridValuesJson(s, table.GridList) : std::string();
      },
      gate);
}

}  // namespace

// The count is tested before the packet is built, so a log line costs next to nothing here while
// no console is connected.
void BroadcastEventLogAddPacket(const std::string& line) {
  if (!AdminSessions || AdminSessions->Count() == 0) return;
  TPacket packet;
  packet.AddText("Command", "EventLogAdd");
  packet.AddText("Log", line);
  const std::string json = packet.Json();
  ForEachConsole(false, [&](TAdminSession& s) { s.EventLogAdd(json); });
}

void BroadcastErrorLogAddPacket(const std::string& line) {
  if (!AdminSessions || AdminSessions->Count() == 0) return;
  TPacket packet;
  packet.AddText("Command", "ErrorLogAdd");
  packet.AddText("Log", line);
  const std::string json = packet.Json();
  ForEachConsole(false, [&](TAdminSession& s) { s.ErrorLogAdd(json); });
}

// command becomes the packet's Action; the packet's Command is fixed as AccountsUpdate. The ring
// game, tournament and connection functions below use their command parameter the same way.
void BroadcastAccountsUpdatePacket(const std::string& key, const std::string& command) {
  if (!AdminSessions || AdminSessions->Count() == 0) return;
  PropertyBroadcast<TAcctSettings>(
      "AccountsUpdate", "ID", key, command,
      [&](TAcctSettings& table) {
        DXHold<TAccountData> account(AccountList ? AccountList->GetKeyObject(key) : nullptr);
        if (!account) return false;
        table.LoadFrom(*account, false);
        return true;
      },
      &TAdminSession::CanReadAcct, &TAdminSession::AccountsUpdate);
}

void BroadcastRingGamesUpdatePacket(const std::string& key, const std::string& command) {
  if (!AdminSessions || AdminSessions->Count() == 0) return;
  PropertyBroadcast<TRingSettings>(
      "RingGamesUpdate", "GameID", key, command,
      [&](TRingSettings& table) {
        DXHold<DXObject> game(RingGameList ? RingGameList->GetKeyObject(key) : nullptr);
        // The hold is on a plain DXObject, so the cast tells whether the game is a TRingGame; a
        // missing game gives null too, and then no packet goes out.
        auto* ring = dynamic_cast<TRingGame*>(game.get());
        if (ring) table.LoadFrom(*ring);
        return ring != nullptr;
      },
      &TAdminSession::CanReadRing, &TAdminSession::RingGamesUpdate);
}

void BroadcastTournamentsUpdatePacket(const std::string& key, const std::string& command) {
  if (!AdminSessions || AdminSessions->Count() == 0) return;
  PropertyBroadcast<TTrnySettings>(
      "TournamentsUpdate", "GameID", key, command,
      [&](TTrnySettings& table) {
        DXHold<DXObject> game(TournamentList ? TournamentList->GetKeyObject(key) : nullptr);
        auto* trny = dynamic_cast<TTournament*>(game.get());
        if (trny) table.LoadFrom(*trny);
        return trny != nullptr;
      },
      &TAdminSession::CanReadTrny, &TAdminSession::TournamentsUpdate);
}

void BroadcastAdminConnectionsUpdatePacket(const std::string& key, const std::string& command) {
  if (!AdminSessions || AdminSessions->Count() == 0) return;
  // Unlike the property tables, only "Del" goes out as the head alone here; any other action
  // carries a row.
  LiveViewBroadcast<std::vector<std::string>>(
      Head("AdminConnectionsUpdate", "ID", key, command), command == "Del",
      [&](std::vector<std::string>& values) {
        DXHold<TAdminSession> subject(AdminSessions->GetKeyObject(key));
        if (subject) values = AdminConnectionValues(*subject);
        return static_cast<bool>(subject);
      },
      [](TAdminSession& s, const std::vector<std::string>& values) { return AdminConnectionRowJson(s, values); },
      &TAdminSession::AdminConnectionsUpdate);
}

void BroadcastConnectionsUpdatePacket(const std::string& key, const std::string& command) {
  if (!AdminSessions || AdminSessions->Count() == 0) return;
  LiveViewBroadcast<TConnSettings>(
      Head("ConnectionsUpdate", "ID", key, command), command == "Del",
      [&](TConnSettings& row) {
        DXHold<TPlayerSession> player(PlayerSessions ? PlayerSessions->GetKeyObject(key) : nullptr);
        if (player) row.LoadFrom(*player);
        return static_cast<bool>(player);
      },
      [](TAdminSession& s, const TConnSettings& row) { return ConnectionRowJson(s, row); },
      &TAdminSession::ConnectionsUpdate);
}

void BroadcastBlacklistUpdatePacket(const std::string& ID, const std::string& Action) {
  if (!AdminSessions || AdminSessions->Count() == 0) return;
  TPacket packet = Head("BlacklistUpdate", "ID", ID, Action);
  // A removal must not look the entry up: it may be gone from the list by now, and the ID is
  // enough to tell which row is meant.
  if (Action != "Del") {
    DXHold<TBlacklistData> entry(BlacklistList ? BlacklistList->GetKeyObject(ID) : nullptr);
    if (!entry) return;
    packet.AddText("Player", entry->Player());
    packet.AddText("Date", entry->Date());
    packet.AddText("IP", entry->IP());
    packet.AddText("PC", entry->PC());
    packet.AddText("Match", entry->Match());
    packet.AddText("Note", entry->Note());
  }
  const std::string json = packet.Json();
  ForEachConsole(false, [&](TAdminSession& s) { s.BlacklistUpdate(json); });
}

void BroadcastEMailListsUpdatePacket(const std::string& Name, const std::string& Action) {
  if (!AdminSessions || AdminSessions->Count() == 0) return;
  TPacket packet = Head("EMailListsUpdate", "Name", Name, Action);
  if (Action != "Del") {
    DXHold<TEMailData> list(EmailLists ? EmailLists->GetKeyObject(Name) : nullptr);
    if (!list) return;
    packet.Add("List", JsonArray(list->Lines(), true));
  }
  const std::string json = packet.Json();
  ForEachConsole(false, [&](TAdminSession& s) { s.EMailListsUpdate(json); });
}

void BroadcastLanguageUpdatePacket(const std::vector<std::string>& Keys, const std::vector<std::string>& Values,
                                   int Language) {
  if (!AdminSessions || AdminSessions->Count() == 0) return;
  TPacket packet;
  packet.AddText("Command", "LanguageUpdate");
  packet.Add("Keys", JsonArray(Keys, true));
  packet.Add("Values", JsonArray(Values, true));
  packet.AddInt("Language", Language);
  const std::string json = packet.Json();
  // One right per language: number 2 asks for "lang2". Consoles without it get no packet at all,
  // rather than a "?" as in the grids.
  const std::string right = "lang" + std::to_string(Language);
  ForEachConsole(false, [&](TAdminSession& s) {
    if (s.AdminRead(right)) s.QueueAdd(json);
  });
}

void BroadcastSystemUpdatePacket(const TSysVar* Setting) {
  if (!Setting || !AdminSessions || AdminSessions->Count() == 0) return;
  TPacket packet;
  packet.AddText("Command", "SystemUpdate");
  packet.AddText("Key", Setting->Key());
  packet.AddText("Value", SysVarDisplayValue(Setting));
  const std::string json = packet.Json();
  const std::string right = "sys" + Setting->Key();
  ForEachConsole(false, [&](TAdminSession& s) {
    if (s.AdminRead(right)) s.QueueAdd(json);
  });
}

void BroadcastLanguageStatusPacket() {
  if (!AdminSessions || AdminSessions->Count() == 0) return;
  std::vector<std::string> enable;
  // The position in the array is the language number, so all six are sent even when disabled: the
  // third element is language 2.
  for (int n = 0; n < 6; ++n) enable.push_back(LanguageEnabled(n) ? "Yes" : "No");
  TPacket packet;
  packet.AddText("Command", "LanguageStatus");
  packet.Add("Enable", JsonArray(enable, true));
  const std::string json = packet.Json();
  ForEachConsole(false, [&](TAdminSession& s) { s.QueueAdd(json); });
}

TPacket BuildStatusUpdatePacket() {
  TPacket packet;
  packet.AddText("Command", "StatusUpdate");
  packet.AddText("Running", GlobalVar->Running() ? "Yes" : "No");
  packet.AddInt("Logins", GlobalVar->Logins());
  packet.AddInt("FilledSeats", GlobalVar->FilledSeats());
  packet.AddInt("RunningRing", GlobalVar->RunningRing());
  packet.AddInt("RunningTrny", GlobalVar->RunningTrny());
  packet.AddInt("Memory", GlobalVar->Memory());
  packet.AddInt("Threads", GlobalVar->Threads());
  // to_chars: a JSON number whatever the locale (printf would write "1,5" in a German one).
  char cpu[64];
  // JSON has no NaN or infinity, so those become 0. 12.34 is written as 12.3; a value too long for
  // the buffer makes to_chars report an error, and 0 is sent instead.
  const double percent = GlobalVar->CPUPercent();
  const auto written = std::to_chars(cpu, cpu + sizeof cpu, std::isfinite(percent) ? percent : 0.0,
                                     std::chars_format::fixed, 1);
  packet.Add("CPU", written.ec == std::errc() ? std::string(cpu, written.ptr) : std::string("0"));
  packet.AddInt("UpSeconds", GlobalVar->UpSeconds());
  packet.AddText("UpTime", GlobalVar->UpTime());
  return packet;
}

void BroadcastStatusUpdatePacket() {
  if (!AdminSessions || AdminSessions->Count() == 0) return;
  const std::string json = BuildStatusUpdatePacket().Json();
  ForEachConsole(false, [&](TAdminSession& s) { s.QueueAdd(json); });
}

// Zero or less in AdminTimeout turns the idle logout off.
void SendIdleAdminLogoutPacket() {
  const int minutes = SysVars::AdminTimeout->iValue();
  if (minutes <= 0 || !AdminSessions || AdminSessions->Count() == 0) return;
  // TDateTime counts in days, so 30 minutes are 1800 / 86400, about 0.0208. A session whose last
  // action is earlier than the cutoff gets the logout; one exactly at it stays.
  const TDateTime cutoff = Now() - minutes * 60.0 / 86400.0;
  TPacket packet;
  packet.AddText("Command", "AdminLogout");
  packet.AddText("Message", "Session exceeded idle timeout limit");
  const std::string json = packet.Json();
  // Sessions that are not logged in are visited too, so a connection left idle before its login
  // times out as well.
  ForEachConsole(true, [&](TAdminSession& s) {
    if (s.LastAction() < cutoff) s.QueueLast(json);
  });
}

// Goes to the single console named by AdminID. True means that session still existed and was given
// the packet; false means it has gone.
bool SendConnectionsDebugPacket(const std::string& AdminID, const std::string& ID, const std::string& Info) {
  if (!AdminSessions) return false;
  DXHold<TAdminSession> session(AdminSessions->GetKeyObject(AdminID));
  if (!session) return false;
  TPacket packet;
  packet.AddText("Command", "ConnectionsDebug");
  packet.AddText("ID", ID);
  // The browser's answer goes in unchanged when it is JSON; anything else as a string.
  const std::string trimmed = Info;
  const bool json = !trimmed.empty() && (trimmed.front() == '[' || trimmed.front() == '{' || trimmed.front() == '"');
  packet.Add("Info", json ? trimmed : JsonQuote(trimmed));
  session->SendPacket(packet);
  return true;
}

// ---------------------------------------------------------------- watched games

namespace {

// Digits only and at most six of them, so stoi can neither throw nor overflow and the loops over
// the count stay below a million rounds. "12" gives 12; "", "-1" and "1234567" give 0.
int CountOf(const TPacket& lines) {
  const std::string text = lines.Value("Count");
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 6) return 0;
  return std::stoi(text);
}

std::vector<std::string> WaitingNames(const std::string& Waiting) {
  std::vector<std::string> names;
  for (const std::string& line : TPacket::FromLines(Waiting)) names.emplace_back(LineName(line));
  return names;
}

// A number as the game wrote it, or 0 when it is none (the packet must stay JSON).
// Checked by JSON's own grammar (-?digits[.digits]), not by strtod, which reads by the locale.
std::string NumberJson(const std::string& text) {
  // i walks through the text and must reach its end for the text to pass. With "-12.50" it starts
  // at 1, takes two whole digits, the point and two more, and stands at 6, the length, so the text
  // is returned unchanged. "1,5" stops at the comma and "1e5" at the e; both give "0".
  size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
  auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  const size_t whole = digits();
  // i stands just past the whole digits, so i - whole is the first of them. JSON forbids leading
  // zeros: "007" gives "0", while "0.5" has a single whole digit and passes.
  if (whole == 0 || (whole > 1 && text[i - whole] == '0')) return "0";
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (digits() == 0) return "0";
  }
  return i == text.size() ? text : "0";
}

bool Watched(const std::string& GameID, bool ring) {
  bool watched = false;
  ForEachConsole(false, [&](TAdminSession& s) { watched = watched || (ring ? s.RingView() : s.TrnyView()) == GameID; });
  return watched;
}

void SendToWatchers(const std::string& GameID, bool ring, const std::function<TPacket()>& build);

// The game's text is read before any console is opened: the game may hold its own lock while it
// logs, and a log line reaches the consoles.
void SendWatchedText(const std::string& GameID, bool ring, const GameWatchText& text,
                     TPacket (*build)(const std::string&, const std::string&)) {
  // text() is called only if some console has the game open, so an unwatched game costs no more
  // than this check. A console may switch its view before the packet is sent; SendToWatchers
  // therefore compares again.
  if (!AdminSessions || AdminSessions->Count() == 0 || !Watched(GameID, ring)) return;
  const std::string lines = text();
  SendToWatchers(GameID, ring, [&] { return build(GameID, lines); });
}

void SendToWatchers(const std::string& GameID, bool ring, const std::function<TPacket()>& build) {
  if (!AdminSessions || AdminSessions->Count() == 0) return;
  std::string json;
  ForEachConsole(false, [&](TAdminSession& s) {
    if ((ring ? s.RingView() : s.TrnyView()) != GameID) return;
    // Empty means not built yet: build runs for the first matching console and the others reuse
    // its result; when none matches, it does not run.
    if (json.empty()) json = build().Json();
    s.QueueAdd(json);
  });
}

}  // namespace

// Seats is text whose lines are read by name: Count, then Player1, Chips1, Net1 and so on. The
// numbers start at 1 and the arrays at 0, so Player1 is the first element of Players, with its
// chips and net at the same index.
TPacket BuildRingGamesPlayingPacket(const std::string& GameID, const std::string& Seats) {
  const TPacket lines = TPacket::FromLines(Seats);
  const int count = CountOf(lines);
  std::vector<std::string> players, chips, nets;
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    players.push_back(lines.Value("Player" + n));
    // Chips and nets go into their arrays unquoted, so anything that is no JSON number would break
    // the packet; NumberJson turns it into 0.
    chips.push_back(NumberJson(lines.Value("Chips" + n)));
    nets.push_back(NumberJson(lines.Value("Net" + n)));
  }
  TPacket packet;
  packet.AddText("Command", "RingGamesPlaying");
  packet.AddText("Table", GameID);
  packet.AddInt("Count", count);
  packet.Add("Players", JsonArray(players, true));
  packet.Add("Chips", JsonArray(chips, false));
  packet.Add("Nets", JsonArray(nets, false));
  return packet;
}

TPacket BuildRingGamesWaitingPacket(const std::string& GameID, const std::string& Waiting) {
  const std::vector<std::string> names = WaitingNames(Waiting);
  TPacket packet;
  packet.AddText("Command", "RingGamesWaiting");
  packet.AddText("Table", GameID);
  packet.AddInt("Count", static_cast<int64_t>(names.size()));
  packet.Add("Players", JsonArray(names, true));
  return packet;
}

TPacket BuildTournamentsPlayingPacket(const std::string& GameID, const std::string& Players) {
  const TPacket lines = TPacket::FromLines(Players);
  const int count = CountOf(lines);
  std::vector<std::string> names, noShows, tables, chips, ranks;
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    names.push_back(lines.Value("Player" + n));
    noShows.push_back(lines.Value("NoShow" + n));
    tables.push_back(lines.Value("Table" + n));
    // Kept as text and quoted, unlike the ring game's chips, so no number check is needed.
    chips.push_back(lines.Value("Chips" + n));
    ranks.push_back(lines.Value("Rank" + n));
  }
  TPacket packet;
  packet.AddText("Command", "TournamentsPlaying");
  packet.AddText("Table", GameID);
  packet.AddInt("Count", count);
  packet.Add("Players", JsonArray(names, true));
  packet.Add("NoShows", JsonArray(noShows, true));
  packet.Add("Tables", JsonArray(tables, true));
  packet.Add("Chips", JsonArray(chips, true));
  packet.Add("Ranks", JsonArray(ranks, true));
  return packet;
}

TPacket BuildTournamentsWaitingPacket(const std::string& GameID, const std::string& Waiting) {
  TPacket packet = BuildRingGamesWaitingPacket(GameID, Waiting);
  // The layout is the ring game's; only the command differs. The value is set as JSON text, hence
  // the quoting.
  packet.SetValue("Command", JsonQuote("TournamentsWaiting"));
  return packet;
}

// Seats is a function, not the text: it is called before this returns, and only if a console
// watches the ring game.
void SendRingGamesPlayingPacket(const std::string& GameID, const GameWatchText& Seats) {
  SendWatchedText(GameID, true, Seats, &BuildRingGamesPlayingPacket);
}
void SendRingGamesWaitingPacket(const std::string& GameID, const GameWatchText& Waiting) {
  SendWatchedText(GameID, true, Waiting, &BuildRingGamesWaitingPacket);
}
// false selects TrnyView, so a console that has a ring game of the same ID open is not taken for a
// watcher of this tournament.
void SendTournamentsPlayingPacket(const std::string& GameID, const GameWatchText& Players) {
  SendWatchedText(GameID, false, Players, &BuildTournamentsPlayingPacket);
}
void SendTournamentsWaitingPacket(const std::string& GameID, const GameWatchText& Waiting) {
  SendWatchedText(GameID, false, Waiting, &BuildTournamentsWaitingPacket);
}
