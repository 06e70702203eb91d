// The account commands of the API: accounts are opened through AccountList by "Player" (any case)
// and released after use; every money change is one money move with the house's Master account
// (accounts/MoneyMoves.h), both sides in one stored transaction.
#include "accounts/MoneyMoves.h"
#include "accounts/TAccountData.h"
#include "accounts/TAcctSettings.h"
#include "accounts/TPlayerData.h"
#include "api/APIHandlers.h"
#include "api/APIReply.h"
#include "base/DateText.h"
#include "base/Json.h"
#include "base/LogSink.h"
#include "base/Money.h"
#include "base/PasswordHash.h"
#include "base/Random.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "games/RingGameBase.h"
#include "games/RingGameList.h"
#include "games/TournamentBase.h"
#include "games/TournamentList.h"
#include "log/TCallbackManager.h"
#include "sessions/PlayerPackets.h"
#include "sessions/SessionSweeps.h"
#include "sessions/TPlayerSession.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

// The API's view of the property table: its API list without PW (which is never returned).
std::vector<TAcctListEntry> ReadableFields(TAcctSettings& s) {
  // The copied entries still point at the property objects inside s, so the result must not
  // outlive s, and a flag set through an entry's Prop is set in s itself.
  std::vector<TAcctListEntry> fields;
  for (const TAcctListEntry& e : s.APIList)
    if (!SameText(e.Name, "PW")) fields.push_back(e);
  return fields;
}

// The refusal of a parameter that is no name of the API's list (nor one of extra), naming it.
std::string UnknownAccountParameter(const APIRequest& req, std::initializer_list<const char*> extra) {
  // A settings object made just for its name tables; no account is loaded into it.
  TAcctSettings s;
  return APIUnknownParameter(
      req,
      [&](std::string_view name) {
        // The extra names are options of a single command, which the property table does not know.
        // Names compare without regard to case here and below.
        for (const char* e : extra)
          if (SameText(name, e)) return true;
        for (const TAcctListEntry& e : s.APIList)
          if (SameText(e.Name, name)) return true;
        return false;
      },
      [&](std::string_view name) {
        // A name used in storage is translated to the API's name by finding the API entry that
        // shares the same property object. The answer is empty when the name is no stored one or
        // the API does not offer that property.
        for (const TAcctListEntry& stored : s.DBList)
          if (SameText(stored.Name, name))
            for (const TAcctListEntry& e : s.APIList)
              if (e.Prop == stored.Prop) return e.Name;
        return std::string();
      });
}

// Without an update queue the change still stands and just goes unannounced.
void AddAccountUpdate(const char* command, const std::string& player) {
  if (AccountUpdates) AccountUpdates->QueueAdd(command, player);
}

// The amount of a balance command: money above zero, or none.
bool ReadAmount(const APIRequest& req, TMoney& amount) {
  // Text that is no money falls back to the raw value -1, which fails the test above zero just as
  // a sent "0" or a negative amount does. Blank text is refused on its own account. The amount is
  // written even when the result is false, so callers must look at the result first.
  const std::string text = Trim(req.Value("Amount"));
  const TMoney none = TMoney::FromRaw(-1);
  amount = TextToMoney(text, none);
  return !text.empty() && amount > TMoney();
}

// Serves both balances: primary picks Balance, otherwise Balance2, for the move as well as for the
// reply.
void IncBalanceCommand(const APIRequest& req, std::string& reply, bool primary) {
  TMoney amount;
  if (!ReadAmount(req, amount)) return APIErrorReply(req.Json, "Invalid Amount", reply);
  DXHold<TAccountData> account(AccountList->GetKeyObject(req.Value("Player")));
  if (!account) return APIErrorReply(req.Json, "Unknown account", reply);
  // A move that is refused is answered like a bad amount, and nothing is logged as done.
  if (!MoveHouseToPlayer(THouseAccount::Master, *account, primary, amount, APISource(req)))
    return APIErrorReply(req.Json, "Invalid Amount", reply);
  LogAPICommand(req);
  APIReplyList list;
  // Read from the account after the move, so the caller gets the new balance.
  APIAddValue(primary ? "Balance" : "Balance2", MoneyText(primary ? account->Balance() : account->Balance2()), false,
              list);
  APIOkReply(req.Json, &list, reply);
}

// The counterpart of IncBalanceCommand, with a rule for what happens when the player has less than
// the amount.
void DecBalanceCommand(const APIRequest& req, std::string& reply, bool primary) {
  TMoney amount;
  if (!ReadAmount(req, amount)) return APIErrorReply(req.Json, "Invalid Amount", reply);
  DXHold<TAccountData> account(AccountList->GetKeyObject(req.Value("Player")));
  if (!account) return APIErrorReply(req.Json, "Unknown account", reply);
  // The rule is settled before any money moves, so a misspelt one costs the player nothing.
  // Leaving Negative out means the same as "allow".
  const std::string rule = LowerCase(req.Value("Negative"));
  TAllowNegative allow;
  if (rule.empty() || rule == "allow")
    allow = negAllow;
  else if (rule == "zero")
    allow = negZero;
  else if (rule == "skip")
    allow = negSkip;
  else
    return APIErrorReply(req.Json, "Invalid Negative", reply);
  // The move returns what was really taken, and the reply gives that as Amount, since under a rule
  // other than "allow" it need not be what was asked for.
  const TMoney taken = MovePlayerToHouse(*account, primary, amount, allow, THouseAccount::Master, APISource(req));
  LogAPICommand(req);
  APIReplyList list;
  APIAddValue("Amount", MoneyText(taken), false, list);
  APIAddValue(primary ? "Balance" : "Balance2", MoneyText(primary ? account->Balance() : account->Balance2()), false,
              list);
  APIOkReply(req.Json, &list, reply);
}

// A permission or ticket token: 1 to 15 letters or digits of any alphabet.
bool TokenOk(const std::string& token) {
  // Must come first: the loop below decodes character by character and relies on well-formed
  // UTF-8.
  if (!IsValidUtf8(token)) return false;
  size_t count = 0;
  // The loop has no step of its own because Utf8Next moves the position past the character it
  // reads.
  for (size_t at = 0; at < token.size();) {
    if (!IsUnicodeLetterOrDigit(Utf8Next(token, at))) return false;
    // Characters are counted, not bytes: fifteen two-byte letters make 30 bytes and pass, while a
    // sixteenth letter brings the count to 16 and is refused.
    if (++count > 15) return false;
  }
  // Empty text never enters the loop, so its count is 0 and it is refused here.
  return count >= 1;
}

}  // namespace

API_HANDLER_DEF(AccountsIncBalance) { IncBalanceCommand(req, reply, true); }
API_HANDLER_DEF(AccountsIncBalance2) { IncBalanceCommand(req, reply, false); }
API_HANDLER_DEF(AccountsDecBalance) { DecBalanceCommand(req, reply, true); }
API_HANDLER_DEF(AccountsDecBalance2) { DecBalanceCommand(req, reply, false); }

API_HANDLER_DEF(AccountsAdd) {
  // AllowDupeEmail steers this command and is no account property, so it has to be named as an
  // extra or it would be refused as unknown.
  if (std::string unknown = UnknownAccountParameter(req, {"AllowDupeEmail"}); !unknown.empty())
    return APIErrorReply(req.Json, unknown, reply);
  TAcctSettings s;
  // Only parameters that were sent overwrite the table; the others keep the defaults of a fresh
  // settings object.
  for (const TAcctListEntry& e : s.APIList)
    if (req.Has(e.Name)) e.Prop->Value = req.Value(e.Name);
  // A plain password wins over a hash sent with it. Without a password the request must bring a
  // valid hash, so no account is opened without either.
  if (!s.Password.Value.empty())
    s.PasswordToHash();
  else if (!s.HashOK())
    return APIErrorReply(req.Json, "No password (or invalid hash) specified", reply);
  // From here on only the hash is needed, so the plain text is dropped before the checks and
  // before the account is made.
  s.Password.Value.clear();
  const std::string dupe = LowerCase(req.Value("AllowDupeEmail"));
  // The request overrides the room's setting in both directions: "yes" skips the e-mail test and
  // "no" demands it. Anything else, or nothing, leaves it to AllowDupeEmails, so with that setting
  // on no test is made.
  const bool testEmail = dupe == "yes" ? false : dupe == "no" ? true : !SysVars::AllowDupeEmails->bValue();
  std::string error = s.Validate1(true, testEmail);
  // The values checked as an edit checks them: an amount that is no money, a bad token or date
  // would otherwise be dropped while the reply says the account was made with it.
  if (error.empty()) error = s.Validate2();
  if (!error.empty()) return APIErrorReply(req.Json, error, reply);
  const std::string player = s.Player.Value;
  // The caller's Log text goes along only while the setting for API transactions logging is on;
  // otherwise an empty text is passed.
  DXHold<TAccountData> account =
      s.CreateAccount("API", SysVars::DBTransAPILog->bValue() ? Trim(req.Value("Log")) : std::string(), error);
  // No account and no error text together are taken to mean that the name is already in use.
  if (!account) return APIErrorReply(req.Json, error.empty() ? "Account already exists" : error, reply);
  LogEvent("Account", "New account created for " + player + " (*API*)");
  account->SaveAccount();
  AddAccountUpdate("Add", player);
  // The callback needs both its own setting switched on and a running manager; the account is made
  // either way.
  if (SysVars::CallbackOn(SysVars::CallbackNewAccount) && CallbackManager)
    CallbackManager->QueueAdd(CallbackRecord("NewAccount", {{"Player", player}, {"Source", "API"}}));
  LogAPICommand(req);
  APIReplyList list;
  APIAddValue("Balance", MoneyText(account->Balance()), false, list);
  APIAddValue("Balance2", MoneyText(account->Balance2()), false, list);
  APIOkReply(req.Json, &list, reply);
}

API_HANDLER_DEF(AccountsEdit) {
  if (std::string unknown = UnknownAccountParameter(req, {}); !unknown.empty())
    return APIErrorReply(req.Json, unknown, reply);
  DXHold<TAccountData> account(AccountList->GetKeyObject(req.Value("Player")));
  if (!account) return APIErrorReply(req.Json, "Account not found", reply);
  TAcctSettings s;
  // The stored values go in first, so that fields the request leaves out are validated and saved
  // as they are.
  s.LoadFrom(*account, false);
  for (const TAcctListEntry& e : s.APIList) {
    // Player only selects the account here and cannot rename it, and PW needs hashing, so it is
    // handled below. Has is used rather than a test for empty text, so a field sent empty does
    // overwrite the stored value.
    if (SameText(e.Name, "Player") || SameText(e.Name, "PW") || !req.Has(e.Name)) continue;
    e.Prop->Value = req.Value(e.Name);
    e.Prop->canEdit = true;
  }
  const std::string pw = req.Value("PW");
  // An empty PW means no new password. Then the hash in the table, whether loaded or just sent,
  // must still be a valid one.
  if (!pw.empty()) {
    s.Password.Value = pw;
    s.PasswordToHash();
    s.PasswordHash.canEdit = true;
  } else if (!s.HashOK()) {
    return APIErrorReply(req.Json, "Invalid password hash", reply);
  }
  s.Password.Value.clear();
  std::string error = s.Validate1(false, false);
  if (error.empty()) error = s.Validate2();
  if (!error.empty()) return APIErrorReply(req.Json, error, reply);
  // The name in the account's own spelling, which the log and the consoles get instead of the
  // caller's.
  const std::string player = account->Player();
  error = s.SaveTo(*account, false, "API", SysVars::DBTransAPILog->bValue() ? Trim(req.Value("Log")) : std::string());
  if (!error.empty()) {
    account->SaveAccount();  // whatever went in after all is stored, never left half in memory
    return APIErrorReply(req.Json, error, reply);
  }
  LogEvent("Account", player + " edited (*API*)");
  account->SaveAccount();
  // Queued only after the account is saved, and not at all when the edit was refused.
  AddAccountUpdate("Ref", player);
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}

API_HANDLER_DEF(AccountsGet) {
  DXHold<TAccountData> account(AccountList->GetKeyObject(req.Value("Player")));
  if (!account) return APIErrorReply(req.Json, "Unknown account", reply);
  TAcctSettings s;
  // Marks every property as wanted before the load; AccountsList does the same for a chosen few.
  for (const TAcctListEntry& e : s.APIList) e.Prop->apiInclude = true;
  s.LoadFrom(*account, true);
  APIReplyList list;
  // Strings are quoted in a JSON reply only; numbers and the plain text form go out bare.
  for (const TAcctListEntry& e : ReadableFields(s)) APIAddValue(e.Name, e.Prop->Value, req.Json && e.Prop->isStr(), list);
  LogAPICommand(req);
  APIOkReply(req.Json, &list, reply);
}

API_HANDLER_DEF(AccountsList) {
  const std::string fields = req.Value("Fields");
  TAcctSettings s;
  // One settings object serves the whole listing and is loaded anew for each account, so readable
  // stays valid throughout and each row must be copied out before the next load.
  const std::vector<TAcctListEntry> readable = ReadableFields(s);
  std::vector<APIColumn> columns;
  bool any = false;
  for (const TAcctListEntry& e : readable) {
    columns.push_back({e.Name.c_str(), e.Prop->isStr()});
    // Set through the shared pointer, so LoadFrom on s below sees which fields are wanted.
    e.Prop->apiInclude = APIFieldWanted(fields, e.Name.c_str());
    any |= e.Prop->apiInclude;
  }
  std::vector<std::vector<std::string>> rows;
  // No field chosen: the rows are empty strings and are there to be counted, and no account is
  // opened for them.
  if (!any) {
    // Without columns the reply is the count of all accounts, whatever Players says.
    rows.resize(AccountList->GetKeys().size(), std::vector<std::string>(columns.size()));
  } else {
    // Commas around both the list and the name make only whole names match. Players "Ann,Bob"
    // becomes ",ann,bob,", which contains ",ann," but not ",an,". The list is not trimmed, so it
    // must have no blanks beside its commas.
    const std::string players = "," + LowerCase(req.Value("Players")) + ",";
    const bool filtered = req.Has("Players") && !req.Value("Players").empty();
    for (const std::string& key : AccountList->GetKeys()) {
      if (filtered && players.find("," + LowerCase(key) + ",") == std::string::npos) continue;
      DXHold<TAccountData> account(AccountList->GetKeyObject(key));
      // An account may be deleted between the reading of the keys and this lookup; it is then left
      // out.
      if (!account) continue;
      s.LoadFrom(*account, true);
      std::vector<std::string> row;
      row.reserve(readable.size());
      // Fields that were not asked for stay as empty places, because a value belongs to its column
      // by position alone.
      for (const TAcctListEntry& e : readable) row.push_back(e.Prop->apiInclude ? e.Prop->Value : std::string());
      rows.push_back(std::move(row));
    }
  }
  LogAPICommand(req);
  APIListReply(req, "Accounts", columns, rows, reply);
}

API_HANDLER_DEF(AccountsDelete) {
  const std::string name = req.Value("Player");
  // Both refusals come before anything is changed: a player who is online or sitting at a table
  // still has the account in use.
  if (!GetPlayerSessionID(name).empty()) return APIErrorReply(req.Json, "Player currently logged in", reply);
  if (IsPlayerSeated(name)) return APIErrorReply(req.Json, "Player currently seated at one or more tables", reply);
  DXHold<TAccountData> account(AccountList->GetKeyObject(name));
  if (!account) return APIErrorReply(req.Json, "Unknown account", reply);
  // Copied now, as the name is still needed once the account is gone.
  const std::string player = account->Player();
  // Done while the account still exists and before its balances are taken to the house's Master
  // account.
  UnregisterFromTournaments(player, true);
  TMoney bal, bal2;
  if (!DeleteAccountToMaster(*account, "API " + player, bal, bal2))
    return APIErrorReply(req.Json, "Unknown account", reply);
  // The list lets go of the account only after the deletion has succeeded; when it fails the
  // account stays reachable.
  AccountList->RemoveKey(player);
  AddAccountUpdate("Del", player);
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}

API_HANDLER_DEF(AccountsPassword) {
  const std::string pw = req.Value("PW");
  if (pw.empty()) return APIErrorReply(req.Json, "Missing PW parameter", reply);
  DXHold<TAccountData> account(AccountList->GetKeyObject(req.Value("Player")));
  if (!account) return APIErrorReply(req.Json, "Unknown player", reply);
  // A wrong password is a valid answer, not an error: the reply is OK with Verified "No". Errors
  // are kept for a missing PW or an unknown player.
  const bool verified = PasswordMatchesHash(pw, account->PasswordHash());
  LogAPICommand(req);
  APIReplyList list;
  APIAddValue("Verified", verified ? "Yes" : "No", req.Json, list);
  APIOkReply(req.Json, &list, reply);
}

API_HANDLER_DEF(AccountsSessionKey) {
  DXHold<TAccountData> account(AccountList->GetKeyObject(req.Value("Player")));
  if (!account) return APIErrorReply(req.Json, "Unknown player", reply);
  // A new key is drawn on each call and set on the account, and the same text goes back to the
  // caller.
  const std::string key = CryptoRandomHex(10);
  account->SetSessionKey(key);
  LogAPICommand(req);
  APIReplyList list;
  APIAddValue("Player", account->Player(), req.Json, list);
  APIAddValue("SessionKey", key, req.Json, list);
  APIOkReply(req.Json, &list, reply);
}

// AccountsPermission and AccountsTicket: one shape, two token kinds.
static void TokenCommand(const APIRequest& req, std::string& reply, bool ticket) {
  // The word is the name of the request parameter as well as the subject of the error texts.
  const char* kind = ticket ? "Ticket" : "Permission";
  const std::string token = Trim(req.Value(kind));
  if (token.empty()) return APIErrorReply(req.Json, std::string("No ") + kind + " specified", reply);
  const std::string action = LowerCase(Trim(req.Value("Action")));
  if (action.empty()) return APIErrorReply(req.Json, "No Action specified", reply);
  DXHold<TAccountData> account(AccountList->GetKeyObject(req.Value("Player")));
  if (!account) return APIErrorReply(req.Json, "Unknown Player specified", reply);
  const std::string source = ticket ? APISource(req) : std::string("API");
  std::string error;
  APIReplyList list;
  bool changed = false;
  if (action == "add") {
    // The form is checked on adding only, so a token already assigned can be removed or queried
    // whatever it looks like.
    if (!TokenOk(token))
      error = std::string(kind) + " is invalid";
    else if (!(ticket ? account->AddTicket(token, source) : account->AddPermission(token, source)))
      error = std::string(kind) + " already assigned";
    else
      changed = true;
  } else if (action == "remove") {
    if (!(ticket ? account->DeleteTicket(token, source) : account->DeletePermission(token, source)))
      error = std::string(kind) + " not found";
    else
      changed = true;
  } else if (action == "query") {
    // Tickets are counted, as a player may hold several of one kind; a permission is either there
    // or not. With three copies a ticket query answers Yes and Count 3.
    const int copies = ticket ? account->HasTicket(token) : (account->HasPermission(token) ? 1 : 0);
    APIAddValue("Query", copies > 0 ? "Yes" : "No", req.Json, list);
    if (ticket) APIAddValue("Count", IntText(copies), false, list);
  } else {
    error = "Action parameter is invalid";
  }
  // Only a real change is saved and shown in the consoles; a query or a failed action leaves both
  // alone.
  if (changed) {
    account->SaveAccount();
    AddAccountUpdate("Ref", account->Player());
  }
  // Logged before the outcome is looked at, so a failed add, remove or unknown action is recorded
  // too.
  LogAPICommand(req);
  if (!error.empty()) return APIErrorReply(req.Json, error, reply);
  APIOkReply(req.Json, action == "query" ? &list : nullptr, reply);
}

API_HANDLER_DEF(AccountsPermission) { TokenCommand(req, reply, false); }
API_HANDLER_DEF(AccountsTicket) { TokenCommand(req, reply, true); }

API_HANDLER_DEF(AccountsTransactions) {
  std::string start = req.Value("DateStart"), end = req.Value("DateEnd");
  // Missing bounds become texts that sort before and after every real date of this form, which
  // leaves that end of the range open.
  if (start.empty()) start = "0000-00-00 00:00:00";
  if (end.empty()) end = "9999-99-99 99:99:99";
  const bool utc = req.Value("UTC") == "Yes";
  // Empty JSON arrays, so that the reply keeps its shape with a count of 0 when there is no player
  // data.
  std::string date = "[]", player = "[]", currency = "[]", change = "[]", balance = "[]", source = "[]";
  int count = 0;
  if (PlayerData)
    count = PlayerData->GetTransactions(start, end, req.Value("Player"), utc, date, player, currency, change, balance,
                                        source);
  APIReplyList list;
  APIAddValue("Count", IntText(count), false, list);
  const std::pair<const char*, std::string*> arrays[] = {{"Date", &date},       {"Player", &player},
                                                         {"Currency", &currency}, {"Change", &change},
                                                         {"Balance", &balance}, {"Source", &source}};
  if (req.Json) {
    // The arrays are JSON text already; quoting them would turn each into one string.
    for (const auto& [name, array] : arrays) APIAddValue(name, *array, false, list);
  } else {
    // The plain form turns the columns into numbered values, record by record: for a count of 2 it
    // gives Date1, Player1 and so on to Source1, then Date2 to Source2. A column shorter than the
    // count is filled up with empty values.
    std::vector<std::vector<std::string>> values;
    for (const auto& a : arrays) values.push_back(ParseJsonArray(*a.second));
    for (int i = 0; i < count; ++i)
      for (size_t a = 0; a < values.size(); ++a)
        APIAddValue(arrays[a].first + IntText(i + 1),
                    static_cast<size_t>(i) < values[a].size() ? values[a][static_cast<size_t>(i)] : std::string(),
                    false, list);
  }
  LogAPICommand(req);
  APIOkReply(req.Json, &list, reply);
}

API_HANDLER_DEF(AccountsVerifyKey) {
  const std::string player = req.Value("Player"), key = req.Value("Key");
  if (player.empty()) return APIErrorReply(req.Json, "No Player specified", reply);
  if (key.empty()) return APIErrorReply(req.Json, "No Key specified", reply);
  // The key belongs to the live session, not to the account, so the player must be online. The
  // name leads to the session ID, and that to the session.
  DXHold<TPlayerSession> session(PlayerSessions->GetKeyObject(GetPlayerSessionID(player)));
  if (!session) return APIErrorReply(req.Json, "Player not logged in", reply);
  // Stands before the comparison, so that a mismatch is logged as well.
  LogAPICommand(req);
  if (session->PlayerKey() != key) return APIErrorReply(req.Json, "Player key mismatch", reply);
  APIOkReply(req.Json, nullptr, reply);
}

API_HANDLER_DEF(AccountsNotes) {
  const std::string action = LowerCase(Trim(req.Value("Action")));
  if (action.empty()) return APIErrorReply(req.Json, "No Action specified", reply);
  const std::string encrypted = LowerCase(Trim(req.Value("Encrypted")));
  // Whether the notes come scrambled cannot be told from the data, so writing insists on being
  // told; "get" ignores the parameter.
  if ((action == "set" || action == "add") && encrypted.empty())
    return APIErrorReply(req.Json, "Missing Encrypted parameter", reply);
  DXHold<TAccountData> account(AccountList->GetKeyObject(req.Value("Player")));
  if (!account) return APIErrorReply(req.Json, "Unknown account in Player parameter", reply);
  const std::string player = account->Player();
  LogAPICommand(req);
  if (action == "get") {
    std::vector<std::string> subject, color, chat, note, labels;
    const int count = PlayerData ? PlayerData->GetNotesAPI(player, subject, color, chat, note, labels) : 0;
    if (!labels.empty()) labels.erase(labels.begin());  // the stored list begins with an empty entry
    APIReplyList list;
    APIAddValue("Player", player, req.Json, list);
    APIAddValue("Count", IntText(count), false, list);
    // Tells the caller that the notes are given in their scrambled form, so what was read here
    // goes back with Encrypted "yes".
    APIAddValue("Encrypted", "Yes", req.Json, list);
    if (req.Json) {
      APIAddValue("Label", JsonArray(labels, true), false, list);
      APIAddValue("Subject", JsonArray(subject, true), false, list);
      APIAddValue("Color", JsonArray(color, true), false, list);
      APIAddValue("Chat", JsonArray(chat, true), false, list);
      APIAddValue("Note", JsonArray(note, true), false, list);
    } else {
      // Labels have a number of their own, which Count does not cover.
      for (size_t i = 0; i < labels.size(); ++i) APIAddValue("Label" + IntText(static_cast<int64_t>(i + 1)), labels[i], false, list);
      // Bounded by both the count and the subjects really returned; the other columns fall back to
      // empty text.
      for (size_t i = 0; i < static_cast<size_t>(count) && i < subject.size(); ++i) {
        const std::string n = IntText(static_cast<int64_t>(i + 1));
        APIAddValue("Subject" + n, subject[i], false, list);
        APIAddValue("Color" + n, i < color.size() ? color[i] : std::string(), false, list);
        APIAddValue("Chat" + n, i < chat.size() ? chat[i] : std::string(), false, list);
        APIAddValue("Note" + n, i < note.size() ? note[i] : std::string(), false, list);
      }
    }
    return APIOkReply(req.Json, &list, reply);
  }
  if (action != "set" && action != "add") return APIErrorReply(req.Json, "Action parameter is invalid", reply);
  const TPacket data = ParseJsonObject(req.Value("Data"));
  // The data names its player as well, so notes read from one account cannot be written to another
  // by a wrong Player parameter.
  if (!SameText(data.Value("Player"), player))
    return APIErrorReply(req.Json, "Player name mismatch in Data parameter", reply);
  // A missing or unreadable Count becomes -1 and is refused below.
  const int count = TextToInt(data.Value("Count"), -1);
  const std::vector<std::string> labels = ParseJsonArray(data.Value("Label"));
  const std::vector<std::string> subject = ParseJsonArray(data.Value("Subject")),
                                 color = ParseJsonArray(data.Value("Color")), chat = ParseJsonArray(data.Value("Chat")),
                                 note = ParseJsonArray(data.Value("Note"));
  const size_t n = static_cast<size_t>(count);
  // The sign is tested first, as a negative count has turned into a huge n. All four arrays must
  // match: Count 2 with three subjects is refused. Labels are free of this rule.
  if (count < 0 || subject.size() != n || color.size() != n || chat.size() != n || note.size() != n)
    return APIErrorReply(req.Json, "Array count mismatch in Data parameter", reply);
  // Any value but "yes" means the notes are plain text and are to be scrambled when stored.
  const bool encrypt = encrypted != "yes";
  // The texts as they will be read: the notes in plain text (a stored one unscrambled), which
  // alone may run over several lines.
  auto fault = [&](const char* field, size_t i, const std::string& text, bool lineBreaks) {
    const std::string f = StoredTextFault(text, lineBreaks);
    return f.empty() ? f : std::string(field) + IntText(static_cast<int64_t>(i + 1)) + " in Data parameter " + f;
  };
  // Every text is checked before the first write, so a refused request leaves the player's old
  // notes as they were.
  for (size_t i = 0; i < labels.size(); ++i)
    if (std::string f = fault("Label", i, labels[i], false); !f.empty()) return APIErrorReply(req.Json, f, reply);
  for (size_t i = 0; i < n; ++i) {
    for (const std::string& f : {fault("Subject", i, subject[i], false), fault("Color", i, color[i], false),
                                 fault("Chat", i, chat[i], false),
                                 fault("Note", i, encrypt ? note[i] : NoteDecrypt(note[i]), true)})
      if (!f.empty()) return APIErrorReply(req.Json, f, reply);
  }
  if (!PlayerData) return APIErrorReply(req.Json, "Player data not available", reply);
  // "set" replaces the notes and "add" keeps the old ones; the rest is the same for both.
  if (action == "set") PlayerData->DeleteNotes(player, false);
  // An empty label list means that no labels are written, not that a blank list is.
  if (!labels.empty()) PlayerData->SaveLabels(player, labels, encrypt);
  for (size_t i = 0; i < n; ++i) PlayerData->SaveNote(player, subject[i], color[i], chat[i], note[i], encrypt);
  APIOkReply(req.Json, nullptr, reply);
}

API_HANDLER_DEF(AccountsSearch) {
  DXHold<TAccountData> account(AccountList->GetKeyObject(req.Value("Player")));
  if (!account) return APIErrorReply(req.Json, "Unknown player", reply);
  const std::string player = account->Player();
  std::vector<std::string> ringWait, ringPlay, ringChips, trnyReg, trnyRegChips, trnyPlay, trnyTable;
  if (RingGameList)
    for (const std::string& key : RingGameList->GetKeys()) {
      DXHold<RingGameBase> game(RingGameList->GetKeyObject(key));
      if (!game) continue;
      if (game->WaitPosition(player) > 0) ringWait.push_back(game->GameID());
      // Waiting and playing are tested separately, so one game may appear in both lists. Name and
      // chips are added together, which keeps the two columns in step.
      if (game->PlayerToSeat(player) > 0) {
        ringPlay.push_back(game->GameID());
        ringChips.push_back(
            MoneyText(TextToMoney(TPacket::FromLines(game->GetBalancePacket()).Value(player), TMoney())));
      }
    }
  if (TournamentList)
    for (const std::string& key : TournamentList->GetKeys()) {
      DXHold<TournamentBase> t(TournamentList->GetKeyObject(key));
      if (!t) continue;
      if (t->WaitPosition(player) > 0) {
        trnyReg.push_back(t->GameID());
        // What the registration cost so far: with a buy-in of 10 and a fee of 1 this is 11 once
        // paid, and zero until then.
        trnyRegChips.push_back(MoneyText(t->PlayerPaid(player) ? t->BuyIn() + t->EntryFee() : TMoney()));
      }
      // The result is the number of the table, so it serves as the test and as the value reported.
      if (const int table = t->IsSeated(player, 0); table > 0) {
        trnyPlay.push_back(t->GameID());
        trnyTable.push_back(IntText(table));
      }
    }
  APIReplyList list;
  APIAddValue("Player", player, req.Json, list);
  APIAddValue("LoggedIn", GetPlayerSessionID(player).empty() ? "No" : "Yes", req.Json, list);
  APIAddValue("RingWaitCount", IntText(static_cast<int64_t>(ringWait.size())), false, list);
  APIAddValue("RingPlayCount", IntText(static_cast<int64_t>(ringPlay.size())), false, list);
  APIAddValue("TrnyRegCount", IntText(static_cast<int64_t>(trnyReg.size())), false, list);
  APIAddValue("TrnyPlayCount", IntText(static_cast<int64_t>(trnyPlay.size())), false, list);
  const std::pair<const char*, const std::vector<std::string>*> columns[] = {
      {"RingWaitName", &ringWait}, {"RingPlayName", &ringPlay},   {"RingPlayChips", &ringChips},
      {"TrnyRegName", &trnyReg},   {"TrnyRegChips", &trnyRegChips}, {"TrnyPlayName", &trnyPlay},
      {"TrnyPlayTable", &trnyTable}};
  for (const auto& [name, values] : columns) {
    // Decides the quoting in JSON: the columns with "Name" in their name hold game names, the
    // others hold numbers. A new column must follow this naming.
    const bool text = std::string(name).find("Name") != std::string::npos;
    if (req.Json) {
      APIAddValue(name, JsonArray(*values, text), false, list);
    } else {
      // The plain form numbers the values from 1, such as RingWaitName1, and writes nothing for an
      // empty list.
      for (size_t i = 0; i < values->size(); ++i)
        APIAddValue(name + IntText(static_cast<int64_t>(i + 1)), (*values)[i], false, list);
    }
  }
  LogAPICommand(req);
  APIOkReply(req.Json, &list, reply);
}
