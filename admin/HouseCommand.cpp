/*
 * Answers the console's house account command: it shows or logs the balances of the primary or
 * secondary currency, or raises, lowers or sets one of five house accounts. A request passes the
 * rights checks, then the amount check, and only then reaches its action. A change that succeeds
 * answers with freshly read balances, in the same packet that a plain update request gets.
 */
#include "admin/HouseCommand.h"

#include <string>

#include "accounts/THouseAccounts.h"
#include "admin/TAdminSession.h"
#include "base/LogSink.h"
#include "settings/CurrencyText.h"

namespace {

// The amount that marks a text that is no money value.
const TMoney kInvalidAmount = TMoney::FromRaw(-9999999999999LL * kMoneyScale);

// House() sums the five house accounts and leaves the players' money out: master 100, ring 20,
// tourney 10, rake 5 and fee 1 give 136, whatever player holds.
struct HouseBalances {
  TMoney master, ring, rake, tourney, fee, player;
  TMoney House() const { return master + ring + tourney + rake + fee; }
};

HouseBalances ReadBalances(bool primary) {
  HouseBalances b;
  // The six amounts are filled by position and share one type, so the compiler would not notice
  // two of them swapped.
  if (primary)
    HouseAccounts->GetAll(b.master, b.ring, b.rake, b.tourney, b.fee, b.player);
  else
    HouseAccounts->GetAll2(b.master, b.ring, b.rake, b.tourney, b.fee, b.player);
  return b;
}

// The balances are read again here, so after a change the console gets the stored result and not a
// figure worked out from the request.
void SendBalances(TAdminSession& Session, bool primary) {
  const HouseBalances b = ReadBalances(primary);
  TPacket answer;
  answer.AddText("Command", "HouseAction");
  const std::pair<const char*, TMoney> values[] = {{"Master", b.master},   {"Ring", b.ring}, {"Rake", b.rake},
                                                   {"Tourney", b.tourney}, {"Fee", b.fee},   {"House", b.House()},
                                                   {"Players", b.player}};
  for (const auto& [name, amount] : values)
    answer.AddText(name, ApplyCurrencyFormat(GroupedMoneyText(amount), primary));
  Session.SendPacket(answer);
}

// The secondary currency's lines carry a "2" after the account name, as in "Ring2 Account balance
// is", which tells the two sets apart in the event log.
void LogBalances(TAdminSession& Session, bool primary) {
  const HouseBalances b = ReadBalances(primary);
  const std::string s = primary ? "" : "2";
  LogEvent("Audit", "Master" + s + " Account balance is " + MoneyText(b.master));
  LogEvent("Audit", "Ring" + s + " Account balance is " + MoneyText(b.ring));
  LogEvent("Audit", "Rake" + s + " Account balance is " + MoneyText(b.rake));
  LogEvent("Audit", "Tourney" + s + " Account balance is " + MoneyText(b.tourney));
  LogEvent("Audit", "Entry Fee" + s + " Account balance is " + MoneyText(b.fee));
  LogEvent("Audit", "Total House" + s + " balance is " + MoneyText(b.House()));
  LogEvent("Audit", "Total Player" + s + " balance is " + MoneyText(b.player));
  Session.AdminMessage(primary ? "Primary house balances recorded to event log"
                               : "Secondary house balances recorded to event log");
}

}  // namespace

void HouseAction(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminRead("acctHouseButton")) {
    Session.AdminMessage("You do not have access to the House feature");
    return;
  }
  const std::string action = Packet.Value("Action");
  // Showing and logging the balances need read access only; every other action, an unknown one
  // included, needs write access as well.
  if (action != "LogBalances" && action != "UpdateBalances" && !Session.AdminWrite("acctHouseButton")) {
    Session.AdminMessage("You do not have write to the House feature");
    return;
  }
  const std::string text = Packet.Value("Amount");
  const TMoney amount = TextToMoney(text, kInvalidAmount);
  // This runs before the action is looked at, so a request that only shows or logs balances also
  // needs an Amount that converts.
  if (amount == kInvalidAmount) {
    Session.AdminMessage("Amount is invalid: " + text);
    return;
  }
  // Anything but the exact text "No" selects the primary currency.
  const bool primary = Packet.Value("Primary") != "No";
  if (action == "UpdateBalances") {
    SendBalances(Session, primary);
    return;
  }
  if (action == "LogBalances") {
    LogBalances(Session, primary);
    return;
  }
  static const std::pair<const char*, THouseAccount> kAccounts[] = {{"Master", THouseAccount::Master},
                                                                    {"Ring", THouseAccount::Ring},
                                                                    {"Rake", THouseAccount::Rake},
                                                                    {"Tourney", THouseAccount::Tourney},
                                                                    {"Fee", THouseAccount::Fee}};
  const std::string source = "Admin: " + Session.UserName();
  // The action is matched against names built from the table: "DecRingBalance" with Amount 50 fits
  // no Master name, then matches at Ring and adds -50 there. The first match ends the function, so
  // a request changes one account at most.
  for (const auto& [name, account] : kAccounts) {
    const std::string balance = std::string(name) + "Balance";
    bool done;
    TMoney change;
    if (action == "Inc" + balance) {
      done = HouseAccounts->TryIncBalance(account, primary, amount, source);
    } else if (action == "Dec" + balance) {
      done = HouseAccounts->TryIncBalance(account, primary, -amount, source);
    } else if (action == "Set" + balance) {
      done = HouseAccounts->TrySetBalance(account, primary, amount, source, change);
    } else {
      continue;
    }
    // A change the balance cannot take is refused, never answered as made.
    if (!done) {
      Session.AdminMessage(std::string(name) + " balance not changed: the balance would pass the money limit");
      return;
    }
    SendBalances(Session, primary);
    return;
  }
  // Reached only when no account's Inc, Dec or Set name matched, so nothing has been changed.
  Session.AdminMessage("Unknown House Action: " + action);
}
