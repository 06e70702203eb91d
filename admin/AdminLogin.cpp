#include "admin/AdminLogin.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "accounts/TAdminRights.h"
#include "admin/AccountGrid.h"
#include "admin/RingGameGrid.h"
#include "admin/TournamentGrid.h"
#include "admin/PropertyGrid.h"
#include "admin/TAdminSession.h"
#include "base/LogSink.h"
#include "base/NetHelpers.h"
#include "base/PasswordHash.h"
#include "base/TGUIUpdate.h"
#include "base/TSHAObject.h"
#include "base/TextHelpers.h"
#include "crashreport/ThreadNames.h"
#include "net/TInvalidLogins.h"
#include "platform/Registry.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

constexpr int kWrongSecretPauseMs = 1000;
const char* const kManagerKey = "Software\\Quellby\\Drovix 7";

// Orders the server's own changes of AdminHash and its looks at the registry's value.
std::mutex AdminHashLock;

// The pause after a wrong password, with the address's turn held when there is one.
void PauseAfterRefusal(std::optional<TInvalidLogins::Turn>& turn) {
  if (turn.has_value())
    turn->PauseAfterFailure(kWrongSecretPauseMs);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(kWrongSecretPauseMs));
}

// AdminHash split at its first "-"; false when it has none (the console login is disabled).
bool StoredAdminHash(std::string& salt, std::string& hash) {
  const std::string stored = SysVars::AdminHash->sValue();
  const size_t dash = stored.find('-');
  if (dash == std::string::npos) return false;
  salt = stored.substr(0, dash);
  hash = stored.substr(dash + 1);
  return true;
}

// A refused reconnect is answered with a logout that says why; the session stays on its connection,
// not logged in, so that the console can log in there again. Unanswered, the page went on showing
// the views of a login the server no longer knew.
void RefuseReconnect(TAdminSession& Session, const std::string& Why) {
  Session.SetUserName("");
  TPacket answer;
  answer.AddText("Command", "AdminLogout");
  answer.AddText("Message", Why);
  Session.SendPacket(answer);
}

void NameThread(TAdminSession& Session) {
  AssignThreadName(CurrentThreadId(),
                   "WebSocket Admin (" + Session.UserName() + " - " + Session.ID() + " - " + Session.IP() + ")");
}

std::vector<std::string> WhitelistEntries() {
  std::vector<std::string> entries;
  std::string text = SysVars::AdminWhitelist->sValue();
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ',';
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string entry = Trim(std::string_view(text).substr(start, end - start));
    if (!entry.empty()) entries.push_back(entry);
    start = end + 1;
  }
  return entries;
}

}  // namespace

bool AdminAddressAllowed(const std::string& IP) {
  if (Trim(SysVars::AdminWhitelist->sValue()).empty()) return true;
  if (IP == "127.0.0.1" || NormalizeIP(IP) == "::1") return true;
  for (const std::string& entry : WhitelistEntries())
    if (MatchIPWhitelist(IP, entry, true)) return true;
  return false;
}

void TakeRegistryAdminHash() {
  std::lock_guard<std::mutex> hold(AdminHashLock);
  platform::RegistryKey key;
  if (!key.Open(platform::RegistryHive::LocalMachine, kManagerKey, false)) return;
  std::optional<std::string> stored;
  try {
    stored = key.ReadString("AdminHash");
  } catch (const platform::KeyValueFileError& e) {
    LogError(std::string("Error reading AdminHash from the registry (") + e.what() + ")");
    return;
  }
  if (!stored || *stored == SysVars::AdminHash->sValue()) return;
  SysVars::AdminHash->SetsValue(*stored);
  LogEvent("Admin", "Administrator password set outside the console");
}

bool AdminHashUpdate(const std::string& Before, const std::string& Next) {
  std::lock_guard<std::mutex> hold(AdminHashLock);
  platform::RegistryKey key;
  std::optional<std::string> found;
  using Result = platform::RegistryKey::WriteResult;
  const Result result = key.Open(platform::RegistryHive::LocalMachine, kManagerKey, true)
                            ? key.WriteStringIf("AdminHash", Before, Next, &found)
                            : Result::Failed;
  if (result == Result::Changed && found) {
    SysVars::AdminHash->SetsValue(*found);
    LogEvent("Admin", "Administrator password set outside the console");
    return false;
  }
  SysVars::AdminHash->SetsValue(Next);
  if (result == Result::Failed) LogError("Error saving AdminHash to the registry (" + key.LastError() + ")");
  return true;
}

void AdminLoginRequest(TAdminSession& Session, const TPacket& Packet) {
  std::string name = Trim(Packet.Value("UserName"));
  if (name.empty()) {
    Session.AdminMessage("No user name specified");
    return;
  }
  const std::string ip = Session.IP();
  if (!AdminAddressAllowed(ip)) {
    LogError("Failed Admin Console login attempt from " + ip + " (not in whitelist)");
    Session.AdminMessage("Your IP (" + ip + ") is not whitelisted for admin console access");
    return;
  }
  if (LowerCase(name) != "administrator") {
    // No login exchange exists for accounts (they only carry a rights profile), so an account's name
    // gets the same answer and pause as any other: the console must not tell which names exist.
    Session.AdminMessage("User name " + name + " not found");
    std::optional<TInvalidLogins::Turn> none;
    PauseAfterRefusal(none);
    return;
  }
  TakeRegistryAdminHash();
  std::string salt, hash;
  if (!StoredAdminHash(salt, hash)) {
    Session.AdminMessage("Administrator account is currently disabled");
    return;
  }
  TPacket answer;
  answer.AddText("Command", "AdminLoginSalt");
  answer.AddText("SessionID", Session.ID());
  answer.AddText("UserName", TAdminSession::kAdministrator);
  answer.AddText("Salt", salt);
  Session.SendPacket(answer);
}

void AdminLogin(TAdminSession& Session, const TPacket& Packet) {
  const std::string userName = Packet.Value("UserName");
  const std::string ip = Session.IP();
  // One check of the address at a time, a wrong one pausing with the turn (the shared throttle).
  std::optional<TInvalidLogins::Turn> turn;
  if (InvalidLogins) turn.emplace(InvalidLogins->TakeTurn(ip));
  if (InvalidLogins && InvalidLogins->IsBlocked(ip)) {
    LogEvent("Admin", "Login denied to " + userName + " due to bad password max from IP " + ip);
    Session.AdminMessage("Bad password maximum reached. Try again after 5 minutes.");
    return;
  }
  const std::string hash = Packet.Value("Hash");
  const std::string nextHash = UpperCase(Packet.Value("NextHash"));
  // A NextHash of another shape would become AdminHash and lock the console out for good.
  if (hash.empty() || nextHash.empty() || !IsPasswordHashShape(nextHash)) {
    Session.AdminMessage("Invalid password hash");
    return;
  }
  if (LowerCase(userName) != "administrator") return;
  TakeRegistryAdminHash();
  std::string salt, stored;
  if (!StoredAdminHash(salt, stored)) return;
  const std::string before = SysVars::AdminHash->sValue();
  if (!FirstRoundMatchesHash(hash, before)) {
    if (InvalidLogins) InvalidLogins->AddIP(ip);
    Session.AdminMessage("Password is incorrect");
    PauseAfterRefusal(turn);
    return;
  }
  // A password set anew while this login was checked wins: the console logs in with that one.
  if (!AdminHashUpdate(before, nextHash)) {
    Session.AdminMessage("Password is incorrect");
    return;
  }
  Session.SetUserName(TAdminSession::kAdministrator);
  Session.SetLoggedIn(Now());
  AccountsConfig(Session, StoredGridFields(TAdminSession::kAdministrator, "AcctFields"));
  RingGamesConfig(Session, StoredGridFields(TAdminSession::kAdministrator, "RingFields"));
  TournamentsConfig(Session, StoredGridFields(TAdminSession::kAdministrator, "TrnyFields"));
  TPacket answer;
  answer.AddText("Command", "AdminLogin");
  answer.AddText("UserName", TAdminSession::kAdministrator);
  Session.SendPacket(answer);
  if (AdminSessionUpdates) AdminSessionUpdates->QueueAdd("Ref", Session.ID());
  LogEvent("Admin", std::string(TAdminSession::kAdministrator) + " logged into session " + Session.ID() +
                        " from IP " + ip);
  Session.KillDuplicates();
  NameThread(Session);
}

void AdminReconnect(TAdminSession& Session, const TPacket& Packet) {
  if (LowerCase(Packet.Value("UserName")) != "administrator") return;
  const std::string ip = Session.IP();
  // The whitelist holds for a reconnect as for a login: a stored hash is no way around it.
  if (!AdminAddressAllowed(ip)) {
    LogError("Failed Admin Console reconnect attempt from " + ip + " (not in whitelist)");
    RefuseReconnect(Session, "Your IP (" + ip + ") is not whitelisted for admin console access");
    return;
  }
  std::optional<TInvalidLogins::Turn> turn;
  if (InvalidLogins) turn.emplace(InvalidLogins->TakeTurn(ip));
  if (InvalidLogins && InvalidLogins->IsBlocked(ip)) {
    RefuseReconnect(Session, "Bad password maximum reached. Try again after 5 minutes.");
    return;
  }
  // A password set anew outside ends the reconnects of the consoles that logged in with the old one.
  TakeRegistryAdminHash();
  std::string salt, stored;
  if (!StoredAdminHash(salt, stored)) {
    RefuseReconnect(Session, "Administrator account is currently disabled");
    return;
  }
  if (!SameHashDigest(Packet.Value("Hash"), SysVars::AdminHash->sValue())) {
    if (InvalidLogins) InvalidLogins->AddIP(ip);
    LogEvent("Admin", Session.UserName() + " hash mismatch on reconnect attempt from IP " + ip);
    RefuseReconnect(Session, kReconnectRefused);
    // A stored hash guessed is a password guessed: the same pause in the same line.
    PauseAfterRefusal(turn);
    return;
  }
  Session.QueueClear();
  Session.OpenAllViews();
  Session.SetUserName(TAdminSession::kAdministrator);
  TPacket answer;
  answer.AddText("Command", "AdminReconnect");
  answer.AddText("SessionID", Session.ID());
  answer.AddText("UserName", TAdminSession::kAdministrator);
  Session.SendPacket(answer);
  LogEvent("Admin", std::string(TAdminSession::kAdministrator) + " reconnects into session " + Session.ID() +
                        " from IP " + ip);
  Session.KillDuplicates();
  NameThread(Session);
}

void AdminRightsInit(TAdminSession& Session, const TPacket&) {
  TPacket answer;
  answer.AddText("Command", "AdminRightsInit");
  if (AdminRights) {
    const TAdminRights& r = *AdminRights;
    const std::pair<const char*, const TAdminRights::TKeyList*> lists[] = {
        {"SysKey", &r.GetSysKey()},   {"SysProp", &r.GetSysProp()},   {"RingKey", &r.GetRingKey()},
        {"RingProp", &r.GetRingProp()}, {"TrnyKey", &r.GetTrnyKey()}, {"TrnyProp", &r.GetTrnyProp()},
        {"AcctKey", &r.GetAcctKey()}, {"AcctProp", &r.GetAcctProp()}, {"ConnKey", &r.GetConnKey()},
        {"ConnProp", &r.GetConnProp()}, {"LogKey", &r.GetLogKey()},   {"LogProp", &r.GetLogProp()},
        {"LangKey", &r.GetLangKey()}, {"LangProp", &r.GetLangProp()}};
    for (const auto& [name, list] : lists) answer.Add(name, JsonArray(*list, true));
  }
  Session.SendPacket(answer);
}

void AdminRightsProfiles(TAdminSession& Session, const TPacket&) {
  if (!Session.AdminRead("sysAdminButton")) {
    Session.AdminMessage("You do not have access rights to the Admin feature");
    return;
  }
  Session.AdminMessageOk = true;
  std::vector<std::string> names;
  const std::string joined = AdminRights ? AdminRights->GetProfiles() : std::string();
  size_t start = 0;
  while (!joined.empty() && start <= joined.size()) {
    size_t end = joined.find('|', start);
    if (end == std::string::npos) end = joined.size();
    names.push_back(joined.substr(start, end - start));
    start = end + 1;
  }
  TPacket answer;
  answer.AddText("Command", "AdminRightsProfiles");
  answer.Add("Profiles", JsonArray(names, true));
  for (size_t i = 0; i < names.size(); ++i) {
    // The rights are put in as stored; a text that is not one JSON object would break the packet.
    std::string rights = AdminRights->GetRights(names[i]);
    if (!IsJsonObject(rights)) rights = "{}";
    answer.Add("Rights" + std::to_string(i), rights);
  }
  Session.SendPacket(answer);
}

void AdminRightsSet(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminWrite("sysAdminButton")) {
    if (Session.AdminMessageOk.exchange(false)) Session.AdminMessage("You do not have write access to the Admin feature");
    return;
  }
  const std::string profile = Packet.Value("Profile");
  const std::string rights = Packet.Value("Rights");
  if (profile.empty() || !AdminRights) return;
  if (!rights.empty() && !IsJsonObject(rights)) {
    Session.AdminMessage("Invalid rights for profile " + profile);
    return;
  }
  const std::string error = AdminRights->SetRights(profile, rights);
  if (!error.empty()) Session.AdminMessage(error);
}
