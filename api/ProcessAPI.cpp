#include "api/ProcessAPI.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "accounts/StoredChanges.h"
#include "api/APICommands.h"
#include "api/APIReply.h"
#include "base/LogSink.h"
#include "base/NetHelpers.h"
#include "base/PasswordHash.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "net/TInvalidLogins.h"
#include "settings/SysVars.h"
#include "settings/SystemSettings.h"
#include "settings/TSysVar.h"

namespace {

std::atomic<int> PasswordDelayMs{1000};

bool IsLoopbackText(const std::string& address) {
  return address == "127.0.0.1" || address == "::1" || address == "0:0:0:0:0:0:0:1";
}

bool Whitelisted(const std::string& address) {
  std::string list = SysVars::APIWhitelist->sValue();
  for (size_t at; (at = list.find(", ")) != std::string::npos;) list.replace(at, 2, "\n");
  size_t from = 0;
  while (from <= list.size()) {
    size_t end = list.find_first_of("\r\n", from);
    if (end == std::string::npos) end = list.size();
    const std::string entry = Trim(std::string_view(list).substr(from, end - from));
    if (!entry.empty() && MatchIPWhitelist(address, entry, true)) return true;
    from = end + 1;
  }
  return false;
}

bool HasLineBreak(const APIRequest& req) {
  for (const auto& param : req.Params)
    if (param.second.find_first_of("\r\n") != std::string::npos) return true;
  return false;
}

}  // namespace

void SetAPIPasswordDelay(int milliseconds) { PasswordDelayMs.store(milliseconds); }

bool CheckAPIPassword(const std::string& password) {
  const std::string stored = SysVars::APIHash->sValue();
  if (stored.empty()) return false;
  return PasswordMatchesHash(password, stored);
}

void ProcessAPI(const std::vector<std::string>& params, const std::string& clientIP, const std::string& proxyIP,
                std::string& reply) {
  bool json = false;
  RunAPICommand(params, clientIP, proxyIP, reply, json);
  // Told only once stored: a kill after the answer must not undo what it says was done. (The
  // commit that stores it answers every request waiting for it.)
  if (!WaitThreadChangesStored() && APIReplyIsOk(reply)) APIErrorReply(json, kChangesNotStored, reply);
}

void RunAPICommand(const std::vector<std::string>& params, const std::string& clientIP, const std::string& proxyIP,
                   std::string& reply, bool& json) {
  APIRequest req;
  req.Params = APIRequest::Split(params);
  req.Caller = IPWithProxyText(clientIP, proxyIP);
  req.Json = req.Yes("JSON");
  json = req.Json;
  auto refuse = [&](const std::string& failure, const std::string& reason) {
    LogError("Failed API attempt from " + req.Caller + reason);
    APIErrorReply(req.Json, failure, reply);
  };

  // The operator's `cardhall --api-password` writes both beside a running server.
  TakeStoredChanges({SysVars::EnableAPI, SysVars::APIHash});
  if (!SysVars::EnableAPI->bValue()) return refuse("API access is not enabled", " (API not enabled)");
  {
    // The address's requests pass the password one at a time, a wrong one keeping the turn through
    // its pause: guesses sent in parallel gain nothing, and each meets the block of the one before.
    std::optional<TInvalidLogins::Turn> turn;
    if (InvalidLogins) turn.emplace(InvalidLogins->TakeTurn(clientIP));
    if (InvalidLogins && InvalidLogins->IsBlocked(clientIP))
      return refuse("Bad password max exceeded", " (bad password max)");
    if (!SysVars::APIWhitelist->sValue().empty() && !IsLoopbackText(clientIP) && !Whitelisted(clientIP))
      return refuse("Your IP (" + clientIP + ") is not whitelisted for API access", " (not in whitelist)");
    if (!req.Has("Command")) return refuse("Command parameter missing", " (no command)");
    if (!req.Has("Password")) return refuse("Password parameter missing", " (no password)");
    if (!CheckAPIPassword(req.Value("Password"))) {
      if (InvalidLogins) InvalidLogins->AddIP(clientIP);
      refuse("Password is incorrect", " (incorrect password)");
      if (turn)
        turn->PauseAfterFailure(PasswordDelayMs.load());
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(PasswordDelayMs.load()));
      return;
    }
  }
  const std::string command = req.Value("Command");
  const APICommand* entry = FindAPICommand(command);
  if (!entry) {
    // Echoed and logged without what could steer a terminal or a reader (escapes, overrides).
    const std::string shown = WithoutFormatControls(LineBreaksToDashes(command));
    LogError("Failed API attempt from " + req.Caller + " (invalid command: " + shown + ")");
    APIErrorReply(req.Json, "Invalid Command: " + shown, reply);
    return;
  }
  // A line break in a value would forge lines of a text reply, of the logs and of stored records.
  if (HasLineBreak(req)) {
    APIErrorReply(req.Json, "Line breaks are not allowed in parameter values", reply);
    return;
  }
  // What a command stores, logs or answers is read again by people and programs: every name and
  // value is valid UTF-8 without control characters or direction overrides.
  for (const auto& [name, value] : req.Params) {
    if (const std::string fault = StoredTextFault(name); !fault.empty())
      return APIErrorReply(req.Json, "A parameter name " + fault, reply);
    if (const std::string fault = StoredTextFault(value); !fault.empty())
      return APIErrorReply(req.Json, name + " parameter " + fault, reply);
  }
  entry->Handler(req, reply);
}
