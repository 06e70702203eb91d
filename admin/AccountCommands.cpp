/*
 * Carries out console commands on accounts, which the packet names. Commands that change accounts
 * check the administrator's right first, then open the accounts one by one and test the creator
 * right on each, so one refused account does not stop the rest. Permissions and tickets share
 * TokenCommand, told apart by a TokenKind; balance changes and deletions go through money moves
 * that book the house's side too. Lines about single accounts gather in a notes string and go back
 * in one message with the count, after RedrawPause has queued its Resume.
 */
#include "admin/AccountCommands.h"

#include <string>
#include <vector>

#include "accounts/MoneyMoves.h"
#include "accounts/TAccountData.h"
#include "accounts/TPlayerData.h"
#include "admin/TAdminSession.h"
#include "base/LogSink.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "sessions/PlayerPackets.h"
#include "sessions/SessionSweeps.h"

namespace {

std::vector<std::string> SelectedAccounts(const TPacket& Packet) { return ParseJsonArray(Packet.Value("Accounts")); }

DXHold<TAccountData> OpenAccount(const std::string& name) {
  return DXHold<TAccountData>(AccountList ? AccountList->GetKeyObject(name) : nullptr);
}

// The line break at the end lets a summary follow directly; a caller that shows the notes alone
// cuts the last two characters off.
void Note(std::string& notes, const std::string& line) { notes += line + "\r\n"; }

// "Pause"/"Resume" around a batch over several accounts, so that consoles hold their redraw.
class RedrawPause {
 public:
  RedrawPause() {
    if (AccountUpdates) AccountUpdates->QueueAdd("Pause", "*");
  }
  // Runs however the block is left, so a Pause does not stay without its Resume. The commands
  // close the block before they send their message.
  ~RedrawPause() {
    if (AccountUpdates) AccountUpdates->QueueAdd("Resume", "*");
  }
};

void Saved(TAccountData& account, const std::string& name) {
  account.SaveAccount();
  if (AccountUpdates) AccountUpdates->QueueAdd("Ref", name);
}

// A token of a permission or ticket: 1 to 15 letters or digits.
bool TokenValid(const std::string& token) {
  if (token.empty() || token.size() > 15) return false;
  for (char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> tokens;
  size_t start = 0;
  // The <= lets a trailing comma yield a last empty token: for "a,b," the starts are 0, 2 and 4,
  // and 4 equals the size. Empty text likewise gives one empty token. The last round sets start to
  // size + 1, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    tokens.push_back(Trim(std::string_view(text).substr(start, end - start)));
    start = end + 1;
  }
  return tokens;
}

// What differs between the permission and the ticket commands.
struct TokenKind {
  const char* Command;  // "AccountsPermission" / "AccountsTicket"
  const char* Field;    // "Permission" / "Ticket"
  const char* Right;    // "acctPermissions" / "acctTickets"
  const char* Noun;     // "permissions" / "tickets"
  // Picks the account operations in the helpers below. The callers fill this struct by position,
  // so the order of its fields matters.
  bool Permissions;
};

bool Holds(const TokenKind& k, TAccountData& a, const std::string& token) {
  return k.Permissions ? a.HasPermission(token) : a.HasTicket(token) > 0;
}
bool AddToken(const TokenKind& k, TAccountData& a, const std::string& token, const std::string& source) {
  return k.Permissions ? a.AddPermission(token, source) : a.AddTicket(token, source);
}
bool DeleteToken(const TokenKind& k, TAccountData& a, const std::string& token, const std::string& source) {
  return k.Permissions ? a.DeletePermission(token, source) : a.DeleteTicket(token, source);
}
std::string TokenText(const TokenKind& k, TAccountData& a) { return k.Permissions ? a.Permissions() : a.Tickets(); }
void SetTokenText(const TokenKind& k, TAccountData& a, const std::string& text) {
  if (k.Permissions)
    a.SetPermissions(text);
  else
    a.SetTickets(text);
}

// Find only reads and answers with a packet; the other actions need write access and answer with a
// message. Their tokens are checked before the first account is opened, so a bad one leaves the
// accounts unchanged.
void TokenCommand(TAdminSession& Session, const TPacket& Packet, const TokenKind& k) {
  const std::string action = Packet.Value("Action");
  const std::string token = Packet.Value(k.Field);
  const std::vector<std::string> names = SelectedAccounts(Packet);
  if (action == "Find") {
    if (!Session.AdminRead(k.Right)) {
      Session.AdminMessage(std::string("You do not have access to account ") + k.Noun);
      return;
    }
    if (token.empty()) return;
    std::vector<std::string> found;
    if (AccountList) {
      // Find searches the whole account list, not the selected names, and leaves out accounts the
      // administrator may not read without saying so.
      for (const std::string& key : AccountList->GetKeys()) {
        DXHold<TAccountData> a = OpenAccount(key);
        if (!a || !Session.CanReadAcct(a->Creator()) || !Holds(k, *a, token)) continue;
        found.push_back(a->Player());
      }
    }
    TPacket answer;
    answer.AddText("Command", k.Command);
    answer.AddText("Action", "Find");
    answer.AddText(k.Field, token);
    answer.Add("Accounts", JsonArray(found, true));
    Session.SendPacket(answer);
    return;
  }
  // Permissions know Remove, tickets RemoveOne and RemoveAll. An action of the other kind ends
  // below without an answer, as an unknown one does.
  const bool removeOne = k.Permissions ? action == "Remove" : action == "RemoveOne";
  const bool removeAll = !k.Permissions && action == "RemoveAll";
  if (action != "Add" && action != "Set" && !removeOne && !removeAll) return;
  if (!Session.AdminWrite(k.Right)) {
    Session.AdminMessage(std::string("You do not have write access to account ") + k.Noun);
    return;
  }
  if (token.empty() && action != "Set") return;
  std::vector<std::string> tokens;
  if (action == "Add" || action == "Set") {
    std::string bad;
    for (const std::string& t : Tokens(token)) {
      // Set lets empty entries pass, so "A,,B" is accepted; for Add the empty entry fails
      // TokenValid and refuses the whole command.
      if (t.empty() && action == "Set") continue;
      if (TokenValid(t)) {
        tokens.push_back(t);
        continue;
      }
      Note(bad, action == "Add" ? std::string(k.Field) + " token \"" + t + "\" is invalid (15 alphanumeric characters max)"
                                : std::string(k.Field) + " token is invalid: " + t);
    }
    if (!bad.empty()) {
      Session.AdminMessage(bad.substr(0, bad.size() - 2));
      return;
    }
  }
  const std::string source = "Admin: " + Session.UserName();
  std::string notes;
  int count = 0, removed = 0;
  {
    RedrawPause pause;
    for (const std::string& name : names) {
      DXHold<TAccountData> a = OpenAccount(name);
      if (!a) continue;
      if (!Session.CanWriteAcct(a->Creator())) {
        Note(notes, "NonCreator write accessed denied: " + name);
        continue;
      }
      bool changed = false;
      if (action == "Add") {
        // AddToken stands left of the || so that it runs for each token; with changed first, one
        // success would skip the rest.
        for (const std::string& t : tokens) changed = AddToken(k, *a, t, source) || changed;
      } else if (action == "Set") {
        const std::string before = TokenText(k, *a);
        // The text is handed over as sent, not as the checked list, so a change is found by
        // comparing the account's text before and after. Set saves even when they are equal, but
        // counts the account only when they differ.
        SetTokenText(k, *a, token);
        changed = TokenText(k, *a) != before;
        Saved(*a, name);
        if (k.Permissions) SendPermissionsPacket(a->Player(), a->Permissions());
        count += changed ? 1 : 0;
        continue;
      } else {
        // Repeated until DeleteToken returns false: if three calls succeed, RemoveAll adds 3 to
        // removed and stops at the fourth. The single removals leave after the first success.
        while (DeleteToken(k, *a, token, source)) {
          changed = true;
          ++removed;
          if (!removeAll) break;
        }
      }
      if (!changed) continue;
      ++count;
      Saved(*a, name);
      if (k.Permissions) SendPermissionsPacket(a->Player(), a->Permissions());
    }
  }
  // The second number is the size of the selection, including accounts that were missing, refused
  // or unchanged.
  notes += "Accounts affected: " + std::to_string(count) + " of " + std::to_string(names.size());
  if (removeOne || removeAll) {
    if (!k.Permissions) notes += "\r\nTotal tickets removed: " + std::to_string(removed);
  }
  Session.AdminMessage(notes);
}

}  // namespace

void AccountsBalance(TAdminSession& Session, const TPacket& Packet) {
  // Any value but "No" means the primary balance. The choice also picks the right to ask for, so
  // write access to one balance does not open the other.
  const bool primary = Packet.Value("Primary") != "No";
  const std::string key = primary ? "acctBalance" : "acctBalance2";
  if (!Session.AdminWrite(key)) {
    Session.AdminMessage("You do not have write access to this feature (" + key + ")");
    return;
  }
  const std::string text = Packet.Value("Amount");
  TMoney amount;
  if (!TryTextToMoney(text, amount)) {
    Session.AdminMessage("Amount is invalid: " + text);
    return;
  }
  const std::string action = Packet.Value("Action");
  const bool dec = action == "DecAllow" || action == "DecZero" || action == "DecSkip";
  // An amount to add or take below zero would move the other way round.
  if ((action == "Inc" || dec) && amount < TMoney()) {
    Session.AdminMessage("Amount is invalid: " + text);
    return;
  }
  const std::string source = "Admin: " + Session.UserName();
  std::string notes;
  int count = 0;
  {
    RedrawPause pause;
    for (const std::string& name : SelectedAccounts(Packet)) {
      DXHold<TAccountData> a = OpenAccount(name);
      if (!a || a->Deleted()) {
        Note(notes, "Unknown account: " + name);
        continue;
      }
      if (!Session.CanWriteAcct(a->Creator())) {
        Note(notes, "NonCreator write access denied for: " + name);
        continue;
      }
      const std::string houseSource = source + ", Player: " + a->Player();
      // Each change is one money move with the house's Master account: nothing is made or lost. A
      // move either side cannot take is refused whole, noted and not counted.
      bool refused = false;
      if (action == "Set") {
        SetPlayerAgainstHouse(*a, primary, amount, THouseAccount::Master, source, houseSource, &refused);
      } else if (action == "Inc") {
        // This move reports success by its result, while the other two set refused through a
        // pointer; hence the negation.
        refused = !MoveHouseToPlayer(THouseAccount::Master, *a, primary, amount, source, houseSource);
      } else if (dec) {
        // dec has already limited the action to three names, so what remains after the first two
        // tests is DecSkip.
        const TAllowNegative neg = action == "DecAllow" ? negAllow : action == "DecZero" ? negZero : negSkip;
        MovePlayerToHouse(*a, primary, amount, neg, THouseAccount::Master, source, houseSource, &refused);
      } else {
        continue;  // any other action changes nothing and counts nothing
      }
      if (refused) {
        Note(notes, name + " not updated: the balance would pass the money limit");
        continue;
      }
      a->SaveAccount();
      ++count;
    }
  }
  Session.AdminMessage(notes + "Accounts updated: " + std::to_string(count));
}

// Accounts that are missing or may not be read are left out of the totals and the count. The
// balance rights are tested only when the text is built, so an administrator with one of them sees
// that total and the "no access" text for the other.
void AccountsCalcTotal(TAdminSession& Session, const TPacket& Packet) {
  TMoney total, total2;
  int count = 0;
  for (const std::string& name : SelectedAccounts(Packet)) {
    DXHold<TAccountData> a = OpenAccount(name);
    if (!a || !Session.CanReadAcct(a->Creator())) continue;
    total = total + a->Balance();
    total2 = total2 + a->Balance2();
    ++count;
  }
  const std::string hidden = "(no access rights)";
  Session.AdminMessage("Selected players: " + std::to_string(count) + "\r\nPrimary balance total: " +
                       (Session.AdminRead("acctBalance") ? MoneyText(total) : hidden) +
                       "\r\nSecondary balance total: " + (Session.AdminRead("acctBalance2") ? MoneyText(total2) : hidden));
}

void AccountsDelete(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminWrite("acctDeleteButton")) {
    Session.AdminMessage("You do not have write access to the Delete feature");
    return;
  }
  const std::string admin = Session.UserName();
  std::string notes;
  int count = 0;
  {
    RedrawPause pause;
    for (const std::string& name : SelectedAccounts(Packet)) {
      if (!GetPlayerSessionID(name).empty()) {
        Note(notes, name + " is currently logged in (delete failed)");
        continue;
      }
      if (IsPlayerSeated(name)) {
        Note(notes, name + " is currently seated at one or more tables (delete failed)");
        continue;
      }
      DXHold<TAccountData> a = OpenAccount(name);
      if (!a) {
        Note(notes, name + " account not found (delete failed)");
        continue;
      }
      if (!Session.CanWriteAcct(a->Creator())) {
        Note(notes, "NonCreator write access denied for: " + name);
        continue;
      }
      // Copied before the deletion, because the Del update needs the name after the object has
      // left the list.
      const std::string player = a->Player();
      UnregisterFromTournaments(player, true);
      TMoney bal, bal2;
      // Both balances go to the house's Master accounts in the same move as the deletion.
      if (!DeleteAccountToMaster(*a, "Admin: " + admin + ", Player: " + player, bal, bal2)) {
        Note(notes, name + " account not found (delete failed)");
        continue;
      }
      // A filled hold proves that AccountList is set, since OpenAccount gives an empty one without
      // it. The object leaves the list only after the deletion and its money move have succeeded.
      AccountList->RemoveObject(a.get());
      if (AccountUpdates) AccountUpdates->QueueAdd("Del", player);
      ++count;
    }
  }
  Session.AdminMessage(notes + "Account deleted: " + std::to_string(count));
}

void AccountsLogBalance(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminRead("acctBalance")) {
    Session.AdminMessage("You do not have access to account balances");
    return;
  }
  int count = 0;
  std::string first;
  for (const std::string& name : SelectedAccounts(Packet)) {
    DXHold<TAccountData> a = OpenAccount(name);
    if (!a || !Session.CanReadAcct(a->Creator())) continue;
    LogEvent("Audit", "Balance for player " + a->Player() + " is " + MoneyText(a->Balance()));
    // Keeps the first name for the message, which uses it when exactly one balance was logged; for
    // three it says "3 selected players".
    if (count++ == 0) first = a->Player();
  }
  Session.AdminMessage("Balance recorded to event log for " +
                       (count == 1 ? first : std::to_string(count) + " selected players"));
}

void AccountsPermission(TAdminSession& Session, const TPacket& Packet) {
  TokenCommand(Session, Packet, {"AccountsPermission", "Permission", "acctPermissions", "permissions", true});
}

void AccountsTicket(TAdminSession& Session, const TPacket& Packet) {
  TokenCommand(Session, Packet, {"AccountsTicket", "Ticket", "acctTickets", "tickets", false});
}

void AccountsTransactions(TAdminSession& Session, const TPacket& Packet) {
  // These start as empty JSON arrays, with count 0, so the packet is complete even when access is
  // refused or there is no store. After a refusal the console gets the message and then this empty
  // answer.
  std::string date = "[]", player = "[]", currency = "[]", change = "[]", balance = "[]", source = "[]";
  int count = 0;
  if (!Session.AdminRead("acctTransactionsButton")) {
    Session.AdminMessage("You do not have read access to the Transactions feature");
  } else if (PlayerData) {
    count = PlayerData->GetTransactions(Packet.Value("DateStart"), Packet.Value("DateEnd"), Packet.Value("Player"),
                                        false, date, player, currency, change, balance, source);
  }
  TPacket answer;
  answer.AddText("Command", "AccountsTransactions");
  answer.AddInt("Count", count);
  answer.Add("Date", date);
  answer.Add("Player", player);
  answer.Add("Currency", currency);
  answer.Add("Change", change);
  answer.Add("Balance", balance);
  answer.Add("Source", source);
  Session.SendPacket(answer);
}
