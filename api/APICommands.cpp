#include "api/APICommands.h"

#include <algorithm>
#include <map>

#include "api/APIHandlers.h"
#include "base/UnicodeText.h"

namespace {

constexpr const char* kAccounts = "Accounts";
constexpr const char* kBlacklist = "Blacklist";
constexpr const char* kConnections = "Connections";
constexpr const char* kLogs = "Logs";

constexpr const char* kLogPage = "Date (YYYY-MM-DD; none lists the dates), Start, Count";
constexpr const char* kLogReply =
    "without Date: Files, Date1..DateN (JSON: Date array); with Date: Start, Count and the page's lines "
    "(JSON: Data array)";

const std::vector<APICommand> kCommandTable = {
    {"AccountsAdd", &APIAccountsAdd, kAccounts, "any API field of an account (Player, Creator, ..., Custom5, Note); PW or PWHash; AllowDupeEmail; Log",
     "Balance, Balance2", "No password (or invalid hash) specified; the validation message; Account already exists"},
    {"AccountsDecBalance", &APIAccountsDecBalance, kAccounts, "Player, Amount, Negative (Allow, Zero or Skip; default Allow), Log",
     "Amount (taken), Balance", "Invalid Amount; Unknown account; Invalid Negative"},
    {"AccountsDecBalance2", &APIAccountsDecBalance2, kAccounts, "Player, Amount, Negative (Allow, Zero or Skip; default Allow), Log",
     "Amount (taken), Balance2", "Invalid Amount; Unknown account; Invalid Negative"},
    {"AccountsDelete", &APIAccountsDelete, kAccounts, "Player", "none",
     "Player currently logged in; Player currently seated at one or more tables; Unknown account"},
    {"AccountsEdit", &APIAccountsEdit, kAccounts, "Player; any API field but Player; PW or PWHash; Log", "none",
     "Account not found; Invalid password hash; the validation messages"},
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
     "invalid; Player name mismatch in Data parameter; Array count mismatch in Data parameter"},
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
};

const std::map<std::string, const APICommand*, TextLess>& CommandIndex() {
  static const auto index = [] {
    std::map<std::string, const APICommand*, TextLess> m;
    for (const APICommand& c : kCommandTable) m.emplace(c.Name, &c);
    return m;
  }();
  return index;
}

}  // namespace

const std::vector<APICommand>& APICommands() { return kCommandTable; }

const APICommand* FindAPICommand(const std::string& name) {
  const auto& index = CommandIndex();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

std::string APIReferenceText() {
  std::string text =
      "# Remote API reference\n"
      "\n"
      "Generated from the server's command table (api/APICommands.cpp); a test keeps this file equal to it.\n"
      "\n"
      "A request goes to \"/\" + APIPath (default \"/api\", any case) of the player site while the game\n"
      "server runs, as a query string or a form-encoded POST body. Every request carries Command and\n"
      "Password; JSON=yes (any case) makes every reply, errors included, one JSON object.\n"
      "\n"
      "Checks, in order: EnableAPI (\"API access is not enabled\"); the failed-password throttle (\"Bad\n"
      "password max exceeded\"); APIWhitelist unless the client is loopback (\"Your IP (...) is not\n"
      "whitelisted for API access\"); Command present (\"Command parameter missing\"); Password present\n"
      "(\"Password parameter missing\"); the password (\"Password is incorrect\", counted against the\n"
      "address, answered after one second); the command (\"Invalid Command: \" + command). A value that\n"
      "holds a line break is refused (\"Line breaks are not allowed in parameter values\").\n"
      "The client address is the ProxyIPHeader value only when the connection comes from loopback or from\n"
      "an address of ProxyTrusted.\n"
      "\n"
      "Text replies: \"Result=Ok\" alone, or \"Result=Ok\" CR LF and Name=Value lines each ending CR LF;\n"
      "errors \"Result=Error\" CR LF \"Error=\" + message. In JSON texts are quoted; numbers, money and\n"
      "arrays are bare. Money is written with \".\" decimals, two only when there is a fraction.\n"
      "List replies: Fields names the columns (comma-separated, any case, no blanks); text mode numbers\n"
      "the rows (Player1, Balance1, ...), JSON gives one array per column.\n";
  const char* family = "";
  for (const APICommand& c : kCommandTable) {
    if (std::string(family) != c.Family) {
      family = c.Family;
      text += "\n## ";
      text += family;
      text += "\n";
    }
    text += "\n### ";
    text += c.Name;
    text += "\n\n- Parameters: ";
    text += c.Parameters;
    text += "\n- Reply: ";
    text += c.Replies;
    text += "\n- Errors: ";
    text += c.Errors;
    text += "\n";
  }
  return text;
}
