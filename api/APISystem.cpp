// The system commands of the API: house balances, settings, the lobby chat, the restart and the
// server's figures.
#include <sys/statvfs.h>

#include "accounts/TAccountData.h"
#include "accounts/THouseAccounts.h"
#include "admin/SystemSettingsCommands.h"
#include "api/APIHandlers.h"
#include "api/APIReply.h"
#include "base/Clock.h"
#include "base/DateText.h"
#include "base/DXObjectList.h"
#include "base/Money.h"
#include "base/PasswordHash.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "log/TCallbackManager.h"
#include "net/InternetURL.h"
#include "net/TWebListeners.h"
#include "platform/RebootComputer.h"
#include "sessions/LobbyPackets.h"
#include "settings/SysVarEditRules.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "settings/TSysVarList.h"

namespace {

// SystemAccount and SystemAccount2: one house balance read, set, raised or lowered.
void HouseAccountCommand(const APIRequest& req, bool primary, std::string& reply) {
  // Pairs the Account texts with the account values; the request says EntryFee where the code's
  // account is called Fee.
  static const std::pair<const char*, THouseAccount> kHouse[] = {{"Master", THouseAccount::Master},
                                                                 {"Ring", THouseAccount::Ring},
                                                                 {"Rake", THouseAccount::Rake},
                                                                 {"Tourney", THouseAccount::Tourney},
                                                                 {"EntryFee", THouseAccount::Fee}};
  // The second set of balances is addressed by names ending in 2. With primary false,
  // Account=Ring2 matches and plain Ring falls through to the Invalid Account error, so a caller
  // cannot change the wrong set by leaving out the digit.
  const std::string suffix = primary ? "" : "2";
  const std::string name = req.Value("Account");
  const THouseAccount* account = nullptr;
  for (const auto& [text, which] : kHouse)
    if (SameText(name, text + suffix)) account = &which;
  // The account, the action and the amount are all checked before HouseAccounts is touched, so a
  // request refused here leaves the balances as they were.
  if (!account) return APIErrorReply(req.Json, "Invalid Account parameter", reply);
  const std::string action = LowerCase(req.Value("Action"));
  if (action != "get" && action != "set" && action != "inc" && action != "dec")
    return APIErrorReply(req.Json, "Invalid Action parameter", reply);
  // Amount is parsed only for set, inc and dec. A get ignores it, so a malformed Amount does not
  // make a read fail.
  TMoney amount;
  if (action != "get" && !TryTextToMoney(Trim(req.Value("Amount")), amount))
    return APIErrorReply(req.Json, "Invalid Amount parameter", reply);
  // A get never assigns change, so its reply still carries a Change line, with the value TMoney
  // starts with.
  TMoney balance, change;
  bool done = true;
  if (action == "get") {
    balance = HouseAccounts->Balance(*account, primary);
  } else if (action == "set") {
    // Nothing in this branch assigns change directly; the Change in the reply is what
    // TrySetBalance leaves in its last argument.
    done = HouseAccounts->TrySetBalance(*account, primary, amount, "API", change);
    balance = HouseAccounts->Balance(*account, primary);
  } else {
    // A dec is an inc with the sign turned: Amount=25 is passed on as minus 25, and the reply's
    // Change is minus 25 too.
    change = action == "inc" ? amount : -amount;
    done = HouseAccounts->TryIncBalance(*account, primary, change, "API");
    // The balance is read back with a call of its own after the change, not worked out here from
    // the amount.
    balance = HouseAccounts->Balance(*account, primary);
  }
  // A change the balance cannot take (it would pass the money limit) is refused, never answered
  // as made.
  if (!done)
    return APIErrorReply(req.Json, "Invalid Amount parameter: the balance would pass the money limit", reply);
  APIReplyList list;
  APIAddValue("Balance", MoneyText(balance), false, list);
  APIAddValue("Change", MoneyText(change), false, list);
  // The command is logged after the last refusal has been passed, so this entry stands for a
  // balance that was read or changed.
  LogAPICommand(req);
  APIOkReply(req.Json, &list, reply);
}

void HouseBalances(const APIRequest& req, bool primary, std::string& reply) {
  // One call fills all six amounts, so the sum below is built from the same figures that the reply
  // lists one by one.
  TMoney master, ring, rake, tourney, fee, players;
  if (primary) HouseAccounts->GetAll(master, ring, rake, tourney, fee, players);
  else HouseAccounts->GetAll2(master, ring, rake, tourney, fee, players);
  const std::string s = primary ? "" : "2";
  APIReplyList list;
  // House is the sum of the five house accounts and leaves Players out: 100, 50, 25, 0 and 5 give
  // a House of 180, whatever the players hold.
  const std::pair<const char*, TMoney> values[] = {{"Master", master},   {"Ring", ring},
                                                   {"Rake", rake},       {"Tourney", tourney},
                                                   {"EntryFee", fee},    {"House", master + ring + rake + tourney + fee},
                                                   {"Players", players}};
  // The suffix goes on every name, the House and Players totals included, so the second set
  // answers with House2 and Players2.
  for (const auto& [name, amount] : values) APIAddValue(name + s, MoneyText(amount), false, list);
  LogAPICommand(req);
  APIOkReply(req.Json, &list, reply);
}

// What a setting's change sets going beyond its stored value.
// The free bytes of the file system that holds the data folder; 0 when it cannot be read.
uint64_t DataFolderFreeBytes() {
  struct statvfs fs {};
  if (!GlobalVar || statvfs(GlobalVar->DataFolder().c_str(), &fs) != 0) return 0;
  // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize. The cast
  // comes before the multiplication so that the product is formed in 64 bits: 2,000,000 blocks of
  // 4096 bytes are 8,192,000,000 bytes, more than 32 bits can hold.
  return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
}

}  // namespace

API_HANDLER_DEF(SystemAccount) { HouseAccountCommand(req, true, reply); }
API_HANDLER_DEF(SystemAccount2) { HouseAccountCommand(req, false, reply); }
API_HANDLER_DEF(SystemBalance) { HouseBalances(req, true, reply); }
API_HANDLER_DEF(SystemBalance2) { HouseBalances(req, false, reply); }

API_HANDLER_DEF(SystemGet) {
  const std::string property = Trim(req.Value("Property"));
  if (property.empty()) return APIErrorReply(req.Json, "Invalid System Property", reply);
  APIReplyList list;
  // An asterisk lists the settings under their own keys, passing over the header entries. A single
  // property is answered under the fixed name Value instead, so a caller reads the two replies
  // differently.
  if (property == "*") {
    for (TSysVar* setting : *SysVarList)
      if (setting->VarType() != vtHeader) APIAddValue(setting->Key(), setting->sValue(), req.Json, list);
  } else {
    TSysVar* setting = SysVarList->Find(property);
    if (!setting) return APIErrorReply(req.Json, "Invalid System Property", reply);
    APIAddValue("Value", setting->sValue(), req.Json, list);
  }
  LogAPICommand(req);
  APIOkReply(req.Json, &list, reply);
}

API_HANDLER_DEF(SystemSet) {
  const std::string property = Trim(req.Value("Property"));
  if (property.empty()) return APIErrorReply(req.Json, "Invalid System Property", reply);
  // Only a missing parameter is refused here. An empty Value goes on to the checks below, which is
  // how a setting can be asked to become empty.
  if (!req.Has("Value")) return APIErrorReply(req.Json, "Value parameter missing", reply);
  TSysVar* setting = SysVarList->Find(property);
  if (!setting) return APIErrorReply(req.Json, "Invalid System Property", reply);
  if (!SysVarAPIEdit(setting)) return APIErrorReply(req.Json, "Property is read-only from API", reply);
  // A setting that cannot be edited live is refused only while the server runs; the other two
  // permissions are needed at any time.
  if (!SysVarSMEdit(setting) || (GlobalVar && GlobalVar->Running() && !SysVarLiveEdit(setting)))
    return APIErrorReply(req.Json, "Property is read-only", reply);
  std::string value = req.Value("Value");
  // The site description is shortened to fit instead of being refused for its length. Line breaks
  // become single spaces first, so the limit applies to the text as it will be kept.
  if (setting == SysVars::SiteDescription) {
    value = ReplaceAll(value, "\r\n", " ");
    value = Utf8Left(value, 500);
  }
  // The order matters: this step sees the password as typed, while ValidateSysVar and SetsValue
  // below see its hash. Hashing earlier would have the preparation work on the hash.
  std::string error = PrepareSysVarValue(setting, value, false);
  // An empty password is not hashed, so it stays empty instead of turning into the hash of an
  // empty text.
  if (!error.empty()) return APIErrorReply(req.Json, error, reply);
  // A password setting receives the password; its salted hash is what is kept.
  if (setting->EditType() == etHash && !value.empty()) value = NewPasswordHash(value);
  error = ValidateSysVar(setting, value);
  if (!error.empty()) return APIErrorReply(req.Json, error, reply);
  error = setting->SetsValue(value);
  if (!error.empty()) return APIErrorReply(req.Json, error, reply);
  // Reached only when SetsValue reported no error, so a refused value sets nothing further going.
  SystemSettingChanged(setting);
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}

API_HANDLER_DEF(SystemLobbyMessage) {
  const std::string message = Trim(req.Value("Message"));
  if (message.empty()) return APIErrorReply(req.Json, "Missing Message Property", reply);
  const std::string player = Trim(req.Value("Player"));
  // These are the values for a message without a Player; naming a player replaces the sender and
  // the colour, and the title if titles are switched on.
  std::string sender = "*Admin*", title, color = SysVars::ChatColorAdmin->sValue();
  if (!player.empty()) {
    DXHold<TAccountData> account(AccountList->GetKeyObject(player));
    if (!account) return APIErrorReply(req.Json, "Account not found for " + player, reply);
    // The sender is taken from the account, not from the request, so the chat shows the name as
    // the account holds it.
    sender = account->Player();
    if (SysVars::ChatTitle->bValue()) title = Trim(account->Title());
    const std::string own = Trim(account->ChatColor1());
    // A player without a colour of their own gets the general player colour, not the admin colour
    // set above.
    color = own.empty() ? SysVars::ChatColorPlayer->sValue() : own;
  }
  // The setting governs only the saved copy; the broadcast goes out either way.
  if (SysVars::LogAdminChat->bValue()) SaveLobbyChat("", sender, message);
  BroadcastLobbyChatPacket(sender, message, color, title);
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}

API_HANDLER_DEF(SystemReboot) {
  // Answered Ok only once the system took the request; a refusal is an error, never a silent Ok.
  const std::string error = RebootComputer();
  if (!error.empty()) return APIErrorReply(req.Json, error, reply);
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}

API_HANDLER_DEF(SystemStats) {
  // The time is taken once and UTCTime is converted from this same text, so the two times in the
  // reply describe one moment even if the clock ticks in between.
  const std::string local = DateTimeText(19, Now());
  APIReplyList list;
  APIAddValue("Logins", IntText(GlobalVar->Logins()), false, list);
  APIAddValue("FilledSeats", IntText(GlobalVar->FilledSeats()), false, list);
  APIAddValue("RunningRing", IntText(GlobalVar->RunningRing()), false, list);
  APIAddValue("RunningTrny", IntText(GlobalVar->RunningTrny()), false, list);
  APIAddValue("Memory", IntText(GlobalVar->Memory()), false, list);
  APIAddValue("Threads", IntText(GlobalVar->Threads()), false, list);
  APIAddValue("CPU", FixedDecimalText(1, GlobalVar->CPUPercent()), false, list);
  APIAddValue("UpSeconds", IntText(GlobalVar->UpSeconds()), false, list);
  APIAddValue("UpTime", GlobalVar->UpTime(), req.Json, list);
  APIAddValue("LocalTime", local, req.Json, list);
  APIAddValue("UTCTime", LocalToUTCText(local, 19), req.Json, list);
  // A 0 here can mean a full disk or a folder that could not be read; the reply does not tell the
  // two apart.
  APIAddValue("DiskFree", IntText(static_cast<int64_t>(DataFolderFreeBytes())), false, list);
  APIAddValue("Version", "7.33", req.Json, list);
  LogAPICommand(req);
  APIOkReply(req.Json, &list, reply);
}
