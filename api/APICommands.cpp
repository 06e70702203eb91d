/*
 * Keeps the remote API's commands in one const table and serves it in two ways: a lookup by name
 * that leads to a handler, and a Markdown page that describes the rows. A name goes through an
 * index that ignores case to a pointer to its row, and the caller runs that row's Handler. The
 * page walks the same rows in table order and prints their texts between two fixed blocks of
 * prose. The index is built from the table at the first lookup, so that lookup must come after
 * this file's static objects are initialised. The texts steer no handler: when a handler changes,
 * its row has to be changed by hand.
 */
#include "api/APICommands.h"

#include <algorithm>
#include <map>

#include "api/APIHandlers.h"
#include "base/UnicodeText.h"

namespace {

// The family names are shared constants so that the rows of a family carry exactly the same text.
// APIReferenceText starts a heading whenever the text differs from the row before, so one row
// spelled "Account" in the middle of the "Accounts" rows would get a heading of its own, and the
// row after it a second "Accounts" heading. Lookup by name does not look at the family.
constexpr const char* kAccounts = "Accounts";
constexpr const char* kBlacklist = "Blacklist";
constexpr const char* kConnections = "Connections";
constexpr const char* kLogs = "Logs";
// Printed as it stands, as the heading "## Ring games". The commands under it are spelled
// RingGames..., and nothing derives one spelling from the other.
constexpr const char* kRingGames = "Ring games";
constexpr const char* kSystem = "System";
constexpr const char* kTournaments = "Tournaments";

// The whole Errors text of the rows that have only this error: TournamentsGet, TournamentsPlaying,
// TournamentsStats and TournamentsWaiting. Rows with more errors spell the words again inside a
// longer literal, because adjacent literals join at compile time and a pointer constant cannot be
// joined that way. A new wording therefore has to be made in those rows too. TournamentsDelete is
// different on purpose of its text: it lists "Tournament game not found", as a delete answers with
// K::DeleteMissing and not with NotFound().
constexpr const char* kTrnyNotFound = "Tournament not found";
// Shared by SystemAccount and SystemAccount2, whose Parameters differ only in the account names
// (Master against Master2, and so on). "; " separates one error from the next, as in the other
// rows. "Invalid Amount parameter" stands twice because it has two causes: alone, and then
// followed by the reason that the balance would pass the money limit.
constexpr const char* kHouseAccount =
    "Invalid Account parameter; Invalid Action parameter; Invalid Amount parameter; Invalid Amount parameter: the "
    "balance would pass the money limit (the balance is left as it was)";

// Documentation only: the constant is local to this file, so no handler elsewhere can send it. The
// shared game commands build their reply in APIGames::NotFound from K::Noun and " not found", so a
// change of the noun there has to be repeated here and in the ring game rows that spell the words
// out.
constexpr const char* kRingNotFound = "Ring game not found";
// Used by the five rows that change a table's state: RingGamesOffline, RingGamesOnline,
// RingGamesPause, RingGamesResume and RingGamesStart. It begins with "none", the word the other
// rows use for an ok reply without fields, and the brackets add only the side effect.
constexpr const char* kRingStateReply = "none (the table's live view is refreshed either way)";

// Parameters of the four logs that are read by day: LogsCallback, LogsError, LogsEvent and
// LogsLobbyChat. LogsHandHistory has its own text because it is asked by Hand, or by Date and Name
// together. Leaving Date out changes the form of the reply, so this text and kLogReply have to be
// changed together.
constexpr const char* kLogPage = "Date (YYYY-MM-DD; none lists the dates), Start, Count";
// Follows the two cases of kLogPage: the part before the semicolon is the list of dates, the part
// after it one page of a log. The brackets name the array that takes the place of the numbered or
// plain lines when the request asks for JSON.
constexpr const char* kLogReply =
    "without Date: Files, Date1..DateN (JSON: Date array); with Date: Start, Count and the page's lines "
    "(JSON: Data array)";

// The event callbacks, after the commands.
constexpr const char* kCallbacks =
    "\n## Event callbacks\n"
    "\n"
    "With CallbackEnable Yes and an event's own switch Yes (CallbackLogin, CallbackBalance, ...), the server\n"
    "posts each event to CallbackURL as an application/x-www-form-urlencoded form, one field per line of\n"
    "the record: Event, the event's fields, Time (local, YYYY-MM-DD HH:MM:SS), Index (the record's line\n"
    "in Logs/Callback<date>.txt, only with CallbackFileSave Yes) and Password (CallbackPassword, when set).\n"
    "With CallbackFileSave Yes every record is also written to that file, which LogsCallback reads, even\n"
    "with CallbackURL empty (nothing is posted then). The body of the receiver's reply is ignored; a\n"
    "status of 400 or above, like a connection error, is a failure.\n"
    "\n"
    "- Order and delivery: records are posted one at a time, in the order they were queued, by one\n"
    "  thread. A failed post is tried once more at once; if that fails too the record is dropped and the\n"
    "  error log says \"Callback event error: \" + why (once per run of failures; \"Callback events\n"
    "  resumed\" after the next success). The receiver may get a record twice when its reply is lost or\n"
    "  late (the second try): use Index (or Time and the fields) to recognise a repeat.\n"
    "- Bound: at most 10000 records wait; more are dropped and counted, with the error lines \"Callback\n"
    "  queue full (10000 limit); events are being dropped\" (once per overflow) and, when the queue next\n"
    "  empties, \"Callback queue recovered; <n> events were dropped\" (every drop since the last such\n"
    "  line). Records still waiting when the server process ends are lost.\n"
    "- Texts: a line break in a value becomes \" - \", except in LobbyChat's Chat, where line breaks are\n"
    "  blanks (a player's chat line reaches the room and the callback with blanks where he broke it).\n"
    "  CallbackLobbyChatRegEx, when set, chooses the chat lines that are posted; an invalid expression\n"
    "  posts none. CallbackHandPause holds each table that many seconds after a hand's event.\n"
    "\n"
    "Events and their fields, after Event:\n"
    "\n"
    "- Balance: Player, Change, Balance, Source; Balance2: Player, Change, Balance2, Source\n"
    "- Hand: Hand, Type (Ring or Tourney), Name, Table\n"
    "- LobbyChat: Player, Title, Chat\n"
    "- Login: Player, SessionID; Logout: Player\n"
    "- NewAccount: Player, Source (Client, Admin, API or Import)\n"
    "- RingGameError: Name, Error; RingGameJoin: Name, Player, Amount; RingGameLeave: Name, Player, Amount, Net,\n"
    "  Expired; RingGameStart: Name, Hand; RingGameStop: Name; RingGameWait: Name, Player, Action (Join, Leave,\n"
    "  Leave+)\n"
    "- Timer: none (every CallbackTimer seconds)\n"
    "- TourneyCancel: Name, Players; TourneyError: Name, Table, Error; TourneyFinish: Name, Number;\n"
    "  TourneyKnockout: Name, Table, Player, Place, Bounty, Hand; TourneyRegister: Name, Player, Amount, Late;\n"
    "  TourneyStart: Name, Number; TourneyTimer: Name, Number, Timer, Count; TourneyUnregister: Name, Player,\n"
    "  Amount\n";

// Each row fills APICommand by position: Name, Handler, Family, Parameters, Replies, Errors. The
// last three are all plain text, so the compiler accepts them in the wrong order. It also accepts
// a lost comma between two literals: they join, Errors is left null, and appending it in
// APIReferenceText is undefined behaviour. Write "none" where there is nothing to say. Sorting by
// name also keeps each family together, since its commands share a prefix, and the page needs
// that. Errors follow the order of the tests: RingGamesEdit lists unknown parameter, not found,
// online, exists, validation, as APIGames::Edit checks them.
const std::vector<APICommand> kCommandTable = {
    {"AccountsAdd", &APIAccountsAdd, kAccounts, "any API field of an account (Player, Creator, ..., Custom5, Note); PW or PWHash; AllowDupeEmail; Log",
     "Balance, Balance2",
     "Unknown parameter: <name>; No password (or invalid hash) specified; the validation message; Account already "
     "exists; Balance (or Balance2) cannot be set: the house's Master account would pass the money limit"},
    {"AccountsDecBalance", &APIAccountsDecBalance, kAccounts, "Player, Amount, Negative (Allow, Zero or Skip; default Allow), Log",
     "Amount (taken), Balance", "Invalid Amount; Unknown account; Invalid Negative"},
    {"AccountsDecBalance2", &APIAccountsDecBalance2, kAccounts, "Player, Amount, Negative (Allow, Zero or Skip; default Allow), Log",
     "Amount (taken), Balance2", "Invalid Amount; Unknown account; Invalid Negative"},
    {"AccountsDelete", &APIAccountsDelete, kAccounts, "Player", "none",
     "Player currently logged in; Player currently seated at one or more tables; Unknown account"},
    {"AccountsEdit", &APIAccountsEdit, kAccounts, "Player; any API field but Player; PW or PWHash; Log", "none",
     "Unknown parameter: <name>; Account not found; Invalid password hash; the validation messages; Balance (or "
     "Balance2) cannot be set: the house's Master account would pass the money limit"},
    {"AccountsGet", &APIAccountsGet, kAccounts, "Player", "every API field but PW, in field order", "Unknown account"},
    {"AccountsIncBalance", &APIAccountsIncBalance, kAccounts, "Player, Amount, Log", "Balance",
     "Invalid Amount; Unknown account"},
    {"AccountsIncBalance2", &APIAccountsIncBalance2, kAccounts, "Player, Amount, Log", "Balance2",
     "Invalid Amount; Unknown account"},
    {"AccountsList", &APIAccountsList, kAccounts, "Fields (API field names, comma-separated), Players (comma-separated)",
     "list reply, count key Accounts", "none"},
    {"AccountsNotes", &APIAccountsNotes, kAccounts,
     "Player, Action (get, set or add), Encrypted (for set and add: Yes when the notes are in stored form), "
     "Data (set and add: a JSON object with Player, Count, Label, Subject, Color, Chat and Note)",
     "get: Player, Count, Encrypted=Yes, Label1.., then Subject, Color, Chat, Note per note (JSON: arrays)",
     "No Action specified; Missing Encrypted parameter; Unknown account in Player parameter; Action parameter is "
     "invalid; Player name mismatch in Data parameter; Array count mismatch in Data parameter; <field><n> in Data "
     "parameter holds ... (the text rule; only a Note may hold line breaks)"},
    {"AccountsPassword", &APIAccountsPassword, kAccounts, "Player, PW", "Verified (Yes or No)",
     "Missing PW parameter; Unknown player"},
    {"AccountsPermission", &APIAccountsPermission, kAccounts, "Player, Permission, Action (add, remove or query)",
     "Query (Yes or No) for query",
     "No Permission specified; No Action specified; Unknown Player specified; Action parameter is invalid; "
     "Permission is invalid; Permission already assigned; Permission not found"},
    {"AccountsSearch", &APIAccountsSearch, kAccounts, "Player",
     "Player, LoggedIn, RingWaitCount, RingPlayCount, TrnyRegCount, TrnyPlayCount, then RingWaitName, RingPlayName, "
     "RingPlayChips, TrnyRegName, TrnyRegChips, TrnyPlayName, TrnyPlayTable numbered per kind (JSON: arrays)",
     "Unknown player"},
    {"AccountsSessionKey", &APIAccountsSessionKey, kAccounts, "Player", "Player, SessionKey", "Unknown player"},
    {"AccountsTicket", &APIAccountsTicket, kAccounts, "Player, Ticket, Action (add, remove or query), Log",
     "Query (Yes or No) and Count for query",
     "No Ticket specified; No Action specified; Unknown Player specified; Action parameter is invalid; "
     "Ticket is invalid; Ticket already assigned; Ticket not found"},
    {"AccountsTransactions", &APIAccountsTransactions, kAccounts, "DateStart, DateEnd, Player, UTC",
     "Count; Date, Player, Currency, Change, Balance, Source per transaction (JSON: arrays)", "none"},
    {"AccountsVerifyKey", &APIAccountsVerifyKey, kAccounts, "Player, Key", "none",
     "No Player specified; No Key specified; Player not logged in; Player key mismatch"},
    {"BlacklistAdd", &APIBlacklistAdd, kBlacklist, "Date, Player, IP, PC, Match (Any or All), Note", "none",
     "No blacklist parameters specified"},
    {"BlacklistDelete", &APIBlacklistDelete, kBlacklist, "ID", "none", "Invalid ID"},
    {"BlacklistEdit", &APIBlacklistEdit, kBlacklist, "ID; any of Date, Player, IP, PC, Match, Note", "none",
     "Invalid ID"},
    {"BlacklistGet", &APIBlacklistGet, kBlacklist, "ID", "ID, Date, Player, IP, PC, Match, Note", "Invalid ID"},
    {"BlacklistList", &APIBlacklistList, kBlacklist, "Fields (id, date, player, ip, pc, match, note)",
     "list reply, count key Count", "none"},
    {"ConnectionsGet", &APIConnectionsGet, kConnections, "SessionID",
     "SessionID, Status, Player, Lang, PC, IP, Proxy, Connect, Login, LastAction, PacketsIn, PacketsOut",
     "SessionID not found"},
    {"ConnectionsList", &APIConnectionsList, kConnections,
     "Fields (sessionid, status, player, lang, pc, ip, proxy, connect, login, lastaction, packetsin, packetsout)",
     "list reply, count key Connections", "none"},
    {"ConnectionsMessage", &APIConnectionsMessage, kConnections, "SessionID (* for all), Message", "none",
     "No message specified; SessionID not found"},
    {"ConnectionsTerminate", &APIConnectionsTerminate, kConnections, "SessionID", "none", "SessionID not found"},
    {"LogsAddEvent", &APILogsAddEvent, kLogs, "Log", "none", "none"},
    {"LogsCallback", &APILogsCallback, kLogs, kLogPage, kLogReply,
     "Callback log file not found; Could not load callback log file; Could not load callback log list"},
    {"LogsError", &APILogsError, kLogs, kLogPage, kLogReply,
     "Error log file not found; Could not load error log file; Could not load error log list"},
    {"LogsEvent", &APILogsEvent, kLogs, kLogPage, kLogReply,
     "Event log file not found; Could not load event log file; Could not load event log list"},
    {"LogsHandHistory", &APILogsHandHistory, kLogs, "Hand; or Date and Name, Start, Count",
     "one hand (JSON: Data array of its lines), a file list (Files, Date1, Name1, ...) or one page",
     "Hand not found in cache; Hand history file not found; Could not load hand history file; "
     "Could not load hand history list"},
    {"LogsLobbyChat", &APILogsLobbyChat, kLogs, kLogPage, kLogReply,
     "Lobby chat log file not found; Could not load lobby chat log file; Could not load lobby chat log list"},
    {"RingGamesAdd", &APIRingGamesAdd, kRingGames,
     "any API field of a table (Name, Creator, Description, Auto, Game, MixedList, MixedHands, PW, Private, "
     "PermVisible, PermPlay, PermObserve, PermPlayerChat, PermObserverChat, SuspendChatAllIn, Seats, StartMin, "
     "StartCode, PrimaryCurrency, SmallestChip, BuyInMin, BuyInMax, BuyInDef, CapLimit, RakePercent, RakeCap, "
     "TurnClock, TurnWarning, TimeBank, BankSync, BankReset, DisconBank, SmallBlind, BigBlind, AllowStraddle, "
     "SmallBet, BigBet, Ante, AnteAll, BringIn, DupeIPs, RatholeMinutes, RunItTwice, SitoutMinutes, SitoutRelaxed, "
     "TableGraphic, TableColorOn, TableColorOff, Note); the rest take their defaults; a new table is offline",
     "none", "Unknown parameter: <name>; the validation message; Ring game already exists; Ring game could not be "
     "stored; see the server's error log"},
    {"RingGamesDelete", &APIRingGamesDelete, kRingGames, "Name", "none",
     "Ring game not found; Ring game is online; Could not delete ring game (also when its stored row could not be "
     "deleted: the table stays)"},
    {"RingGamesEdit", &APIRingGamesEdit, kRingGames, "Name; NewName (a new ID); any API field of a table", "none",
     "Unknown parameter: <name>; Ring game not found; Ring game is online; Ring game already exists; the validation "
     "message"},
    {"RingGamesEject", &APIRingGamesEject, kRingGames, "Name, Player (off the waiting list, else out of his seat)",
     "none (queued for the table)", "Missing Player parameter; Ring game not found; Player not found"},
    {"RingGamesGet", &APIRingGamesGet, kRingGames, "Name", "every API field of the table, Status and PW included",
     kRingNotFound},
    {"RingGamesList", &APIRingGamesList, kRingGames, "Fields (API field names, comma-separated)",
     "list reply, count key RingGames", "none"},
    {"RingGamesMessage", &APIRingGamesMessage, kRingGames, "Message, Name (* for every table)", "none",
     "Message parameter missing; Ring game not found"},
    {"RingGamesOffline", &APIRingGamesOffline, kRingGames, "Name, Now (yes: at once; else after the hand)",
     kRingStateReply,
     "Ring game not found; Ring game is already offline; Ring game is already closing.; Ring game is already "
     "closing after current hand"},
    {"RingGamesOnline", &APIRingGamesOnline, kRingGames, "Name", kRingStateReply,
     "Ring game not found; Secondary currency setting not enabled; Ring game is closing; Ring game is paused; "
     "Ring game is already running; Ring game could not be started"},
    {"RingGamesOpen", &APIRingGamesOpen, kRingGames, "Player, Name (opens the table in the player's client)", "none",
     "No player specified; Player <name> not logged in; Ring game not found"},
    {"RingGamesPause", &APIRingGamesPause, kRingGames,
     "Name, Now (no: after the hand; else at once; a waiting table always after the hand)", kRingStateReply,
     "Ring game not found; Ring game is not running; Ring game is closing; Ring game is already paused"},
    {"RingGamesPlaying", &APIRingGamesPlaying, kRingGames, "Name",
     "Player1, Seat1, Chips1, Net1, Away1 (minutes away) per seated player, then Count (JSON: Count and arrays)",
     kRingNotFound},
    {"RingGamesResume", &APIRingGamesResume, kRingGames, "Name", kRingStateReply,
     "Ring game not found; Ring game is not paused"},
    {"RingGamesStart", &APIRingGamesStart, kRingGames, "Name (a table waiting for players plays on)",
     kRingStateReply, "Ring game not found; Ring game is not in wait mode"},
    {"RingGamesWaiting", &APIRingGamesWaiting, kRingGames, "Name", "Count, Wait1..WaitN (JSON: Wait array)",
     kRingNotFound},
    {"SystemAccount", &APISystemAccount, kSystem,
     "Account (Master, Ring, Rake, Tourney or EntryFee), Action (Get, Set, Inc or Dec), Amount (not for Get)",
     "Balance, Change", kHouseAccount},
    {"SystemAccount2", &APISystemAccount2, kSystem,
     "Account (Master2, Ring2, Rake2, Tourney2 or EntryFee2), Action (Get, Set, Inc or Dec), Amount (not for Get)",
     "Balance, Change", kHouseAccount},
    {"SystemBalance", &APISystemBalance, kSystem, "none", "Master, Ring, Rake, Tourney, EntryFee, House, Players",
     "none"},
    {"SystemBalance2", &APISystemBalance2, kSystem, "none",
     "Master2, Ring2, Rake2, Tourney2, EntryFee2, House2, Players2", "none"},
    {"SystemGet", &APISystemGet, kSystem, "Property (a setting's key, or * for all)",
     "Value, or Key=value for every setting (hash settings as their salted hash)", "Invalid System Property"},
    {"SystemLobbyMessage", &APISystemLobbyMessage, kSystem, "Message, Player (the sender; none: *Admin*)", "none",
     "Missing Message Property; Account not found for <player>"},
    {"SystemReboot", &APISystemReboot, kSystem, "none (asks the system to restart the computer)",
     "none; Ok only once the restart was requested", "why the restart could not be requested"},
    {"SystemSet", &APISystemSet, kSystem, "Property, Value (a password setting takes the password itself)", "none",
     "Invalid System Property; Value parameter missing; Property is read-only from API; Property is read-only; "
     "the validation message"},
    {"SystemStats", &APISystemStats, kSystem, "none",
     "Logins, FilledSeats, RunningRing, RunningTrny, Memory, Threads, CPU, UpSeconds, UpTime, LocalTime, UTCTime, "
     "DiskFree, Version",
     "none"},
    {"TournamentsAdd", &APITournamentsAdd, kTournaments,
     "any API field of a tournament (Name, Creator, Description, Auto, Game, ..., TableColorOff, Note; the "
     "TournamentsGet list); the rest take their defaults; a new tournament is offline",
     "none", "Unknown parameter: <name>; the validation message; Tournament already exists; Tournament could not be "
     "stored; see the server's error log"},
    {"TournamentsDelete", &APITournamentsDelete, kTournaments, "Name", "none",
     "Tournament game not found; Tournament is online; Could not delete tournament (also when its stored row could "
     "not be deleted: the tournament stays)"},
    {"TournamentsEdit", &APITournamentsEdit, kTournaments, "Name; NewName (a new ID); any API field of a tournament",
     "none",
     "Unknown parameter: <name>; Tournament not found; Tournament is online; Tournament already exists; the "
     "validation message"},
    {"TournamentsGet", &APITournamentsGet, kTournaments, "Name",
     "every API field of the tournament, Status and PW included", kTrnyNotFound},
    {"TournamentsList", &APITournamentsList, kTournaments, "Fields (API field names, comma-separated)",
     "list reply, count key Tournaments", "none"},
    {"TournamentsMessage", &APITournamentsMessage, kTournaments, "Message, Name (* for every tournament)", "none",
     "Message parameter missing; Tournament not found"},
    {"TournamentsOffline", &APITournamentsOffline, kTournaments,
     "Name, Now (yes: at once; else a running tournament ends after its game, and a second call takes that back)",
     "none", "Tournament not found; Tournament is already offline"},
    {"TournamentsOnline", &APITournamentsOnline, kTournaments, "Name", "none",
     "Tournament not found; Secondary currency setting not enabled; Tournament is paused; Tournament is already "
     "running; Tournament is still closing; Tournament could not be started"},
    {"TournamentsOpen", &APITournamentsOpen, kTournaments, "Player, Name, Table (number, default 1)", "none",
     "No player specified; Player <name> not logged in; Tournament not found; Tournament has no tables"},
    {"TournamentsPause", &APITournamentsPause, kTournaments, "Name, Now (no: after the hand; else at once)", "none",
     "Tournament not found; Tournament is not running; Tournament is closing; Tournament cannot be paused during "
     "registration; Tournament is already paused; Tournament cannot be paused during rest break."},
    {"TournamentsPlaying", &APITournamentsPlaying, kTournaments, "Name",
     "Number, Time, Count, then Player, Table, Seat, Chips, Rebuys, AddOns, Rank, NoShow, Away per player "
     "(JSON: arrays)",
     kTrnyNotFound},
    {"TournamentsRegister", &APITournamentsRegister, kTournaments,
     "Name, Player, Negative (allow or skip; else the BalanceNegative setting)", "none (queued for the tournament)",
     "Tournament not found; Tournament is offline; Registration period not open; Player account not found; Player "
     "already registered; Player cannot meet the buy-in requirement"},
    {"TournamentsRemoveNoShows", &APITournamentsRemoveNoShows, kTournaments, "Name", "none",
     "Tournament not found; No players seated; Already in the money"},
    {"TournamentsResults", &APITournamentsResults, kTournaments,
     "Number (a recent tournament); or Date (YYYY-MM-DD) and Name, Start, Count; or neither (the list)",
     "one result (JSON: Data array of its lines), a file list (Files, Date1, Name1, ...) or one page",
     "Tourney number not found in cache; Invalid date parameter; Results file not found; Could not load results "
     "file; Could not load results list"},
    {"TournamentsResume", &APITournamentsResume, kTournaments, "Name", "none",
     "Tournament not found; Tournment is not paused"},
    {"TournamentsStart", &APITournamentsStart, kTournaments, "Name (starts on the tournament's next pass)", "none",
     "Tournament not found; Tournament is not online; Tournament is closing; Tournament has less than 2 registered "
     "players; Tournament is already running; Tournament is paused; Tournament is still resetting"},
    {"TournamentsStats", &APITournamentsStats, kTournaments, "Name",
     "Number, Time, LevelNumber, LevelSeconds, Entrants, LateRegs, Playing, Removed, Rebuys, AddOns, Smallest, "
     "Average, Largest, Prizepool, Payouts, Payout1..PayoutN (JSON: Payout array)",
     kTrnyNotFound},
    {"TournamentsUnregister", &APITournamentsUnregister, kTournaments, "Name, Player", "none (queued)",
     "Tournament not found; Player not registered"},
    {"TournamentsWaiting", &APITournamentsWaiting, kTournaments, "Name", "Count, Wait1..WaitN (JSON: Wait array)",
     kTrnyNotFound},
};

// Maps each command name to its row in kCommandTable. The values are pointers into the vector,
// which hold because the vector is const and so never grows or moves its rows. Lookup does not
// depend on the table being sorted; only the page does.
const std::map<std::string, const APICommand*, TextLess>& CommandIndex() {
  // The lambda runs once, at the first call, and the language makes other threads that arrive
  // meanwhile wait for it. After that the map is only read. Building it on first use, and not as
  // another object at file level, means it is filled from whatever the table holds at that moment,
  // so a call from another file's static initialiser could come before the table exists.
  static const auto index = [] {
    // TextLess is what lets a name match in any mix of capitals: the keys keep the table's
    // spelling and the comparison ignores the case. With the default comparison, "accountsget"
    // would no longer find AccountsGet.
    std::map<std::string, const APICommand*, TextLess> m;
    // The loop variable must stay a reference: &c is then the address of the row itself, while
    // with a copy every entry would point at a variable that is gone after the loop. emplace keeps
    // the first of two equal names, so a second row that differs only in case would be printed on
    // the page but never found by name.
    for (const APICommand& c : kCommandTable) m.emplace(c.Name, &c);
    // Returning the map moves it at most, and its pointers lead to the table and not into m, so
    // they hold after the lambda ends.
    return m;
  }();
  return index;
}

}  // namespace

// Gives out the table itself and not a copy, so a row reached here has the same address as the one
// FindAPICommand returns. The rows come in table order, which the index does not promise. A static
// initialiser in another file must not rely on it, because the language does not fix which file's
// objects are built first.
const std::vector<APICommand>& APICommands() { return kCommandTable; }

// Turns a requested name into its row, whose Handler the caller then runs: "accountsget" gives the
// AccountsGet row and so &APIAccountsGet. The pointer is borrowed from the table: it stays good
// while the program runs and must not be deleted. The function checks no password or setting and
// runs nothing.
const APICommand* FindAPICommand(const std::string& name) {
  const auto& index = CommandIndex();
  // The name is looked up as it was passed, with no trimming here, so blanks around it have to be
  // taken off by the caller if they are to be ignored. An empty name finds nothing, as no row has
  // one.
  auto it = index.find(name);
  // The end of the map stands for an unknown command and must not be dereferenced, so it becomes
  // null. Callers have to test for that before they use Handler.
  return it == index.end() ? nullptr : it->second;
}

// Builds the page in three steps: the fixed rules for requests and replies, one section per table
// row under its family's heading, and the fixed part on callbacks. It takes nothing from settings,
// the clock or a game, so two calls in one build give the same text; that is what allows a stored
// copy to be compared with it. A change to any text used here, a row's included, therefore means
// renewing the stored page as well.
std::string APIReferenceText() {
  // The figures in this block, such as 65536 bytes, 8192 bytes and one second, are plain text and
  // are not read from the code that applies them, so a changed limit has to be changed here too.
  // The hint "the API's name is <field>" is, for games, the work of APIGames::UnknownParameter: it
  // finds the name sent among the stored keys of PropertyList, then looks in APIList for the entry
  // with the same property and gives that entry's name.
  std::string text =
      "# Remote API reference\n"
      "\n"
      "Generated from the server's command table (api/APICommands.cpp); a test keeps this file equal to it.\n"
      "\n"
      "A request goes to \"/\" + APIPath (default \"/api\", any case) of the player site while the game\n"
      "server runs, as a query string (GET) or a form-encoded POST body of at most 64 KB (65536 bytes; a\n"
      "longer Content-Length is answered 413 before the body is read; a request line over 8192 bytes 414).\n"
      "HEAD is answered 405 and runs nothing. Every request carries Command and Password; JSON=yes (any\n"
      "case) makes every reply, errors included, one JSON object.\n"
      "\n"
      "Checks, in order: EnableAPI (\"API access is not enabled\"); the failed-password throttle (\"Bad\n"
      "password max exceeded\"); APIWhitelist unless the client is loopback (\"Your IP (...) is not\n"
      "whitelisted for API access\"); Command present (\"Command parameter missing\"); Password present\n"
      "(\"Password parameter missing\"); the password (\"Password is incorrect\", counted against the\n"
      "address, answered after one second); the command (\"Invalid Command: \" + command). The requests of\n"
      "one address pass these checks one at a time, and a wrong password keeps the address's turn through\n"
      "its second: guesses sent in parallel are answered one a second, and each meets the block that the\n"
      "ones before it made, whatever BadPasswordMax says.\n"
      "A value that holds a line break is refused (\"Line breaks are not allowed in parameter values\").\n"
      "Every name and value must be valid UTF-8 without control characters (C0, DEL, C1) and without the\n"
      "direction embeddings, overrides and isolates U+202A to U+202E and U+2066 to U+2069: else\n"
      "\"<name> parameter holds invalid UTF-8\", \"... holds a control character (U+001B)\" or \"... holds a\n"
      "direction override (U+202E)\" (\"A parameter name holds ...\" for a bad name). The commands that set\n"
      "properties by name (AccountsAdd, AccountsEdit, RingGamesAdd, RingGamesEdit, TournamentsAdd,\n"
      "TournamentsEdit) refuse a name that is none of their fields (nor Command, Password, JSON, Log):\n"
      "\"Unknown parameter: <name>\", with \" (the API's name is <field>)\" when a stored key was sent in\n"
      "place of the API's name (LevelDuration for Level).\n"
      "The client address is the ProxyIPHeader value only when the connection comes from loopback or from\n"
      "an address of ProxyTrusted.\n"
      "\n"
      "Replies. The HTTP status is 200 for every reply the API makes, refusals included: read Result.\n"
      "Text replies come as text/plain, JSON replies as application/json, both UTF-8. Text: \"Result=Ok\"\n"
      "alone, or \"Result=Ok\" CR LF and Name=Value lines each ending CR LF; errors \"Result=Error\" CR LF\n"
      "\"Error=\" + message. In JSON texts are quoted; numbers, money and arrays are bare. Money is written\n"
      "with \".\" decimals, two only when there is a fraction.\n"
      "List replies: Fields names the columns (comma-separated, any case, no blanks); text mode numbers\n"
      "the rows (Player1, Balance1, ...), JSON gives one array per column.\n"
      "\"Result=Ok\" says the change was made and stored, so a read sent after it sees it; \"Result=Error\"\n"
      "that it was not, unless the message says otherwise (\"The change is made but not stored: ...\").\n"
      "A few commands only hand their change to a game's thread, and say so below (\"queued\"):\n"
      "TournamentsRegister, TournamentsUnregister, TournamentsStart, RingGamesEject; read the game to see\n"
      "it done.\n"
      "A request is not idempotent: one sent again (after a time-out or a lost reply) is carried out again,\n"
      "so a retried AccountsIncBalance adds twice. Before retrying a change whose reply was lost, read the\n"
      "state it would change (AccountsGet, AccountsTransactions, SystemAccount with Action=Get, ...).\n";
  // Starts empty, which no row's family is, so the first row always gets a heading. Keeping only
  // the pointer is enough because the family names are constants that outlive the call.
  const char* family = "";
  for (const APICommand& c : kCommandTable) {
    // One side is made a std::string so that the texts are compared. Two const char* would be
    // compared by address, and equal names are not bound to share one. Only the row before is
    // remembered, so a family that came back later in the table would get its heading again.
    if (std::string(family) != c.Family) {
      // Set before the heading is written, since the lines below print family. From here on, the
      // next rows of the same family skip this block.
      family = c.Family;
      // The leading line break makes the blank line before the heading. It works in both cases
      // because the opening prose and each row's section end in exactly one line break.
      text += "\n## ";
      text += family;
      text += "\n";
    }
    // Commands are one heading level below their family. For BlacklistDelete the steps below give
    // "### BlacklistDelete", a blank line, "- Parameters: ID", "- Reply: none" and "- Errors:
    // Invalid ID".
    text += "\n### ";
    text += c.Name;
    // The first line break ends the heading and the second leaves the blank line between it and
    // the list. The items after it are parted by one break each, which keeps them in one list.
    text += "\n\n- Parameters: ";
    text += c.Parameters;
    text += "\n- Reply: ";
    text += c.Replies;
    text += "\n- Errors: ";
    text += c.Errors;
    // Just one line break, as the next heading brings its own in front. A second one here would
    // put two blank lines between the sections.
    text += "\n";
  }
  // Has to come after the loop: its own "## Event callbacks" heading is on the level of the
  // families, so any command printed after it would read as part of the callbacks. It starts with
  // a line break and ends with one, like the sections before it.
  text += kCallbacks;
  return text;
}
