#pragma once
// The real server binary with the remote API switched on (password "secret"), its settings and
// accounts preset, and a client that posts requests to "/api" and reads the reply body.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "accounts/TAccountData.h"
#include "base/PasswordHash.h"
#include "base/Json.h"
#include "base/TSHAObject.h"
#include "support/AccountsFile.h"
#include "support/DbFiles.h"
#include "support/LogFiles.h"
#include "support/PlayerClient.h"
#include "support/ServerProcess.h"
#include "support/SystemSettingsFile.h"
#include "support/TempMachineRoot.h"
#include "support/TestNetClient.h"
#include "support/TestWsClient.h"

using ApiPlayer = PlayerClient;

using ApiSettings = std::vector<std::pair<std::string, std::string>>;

// The error replies of a request, in text and in JSON.
inline std::string Err(const std::string& m) { return "Result=Error\r\nError=" + m; }
inline std::string JErr(const std::string& m) { return "{\"Result\":\"Error\",\"Error\":\"" + m + "\"}"; }

class ApiServer {
 public:
  static constexpr const char* kPassword = "secret";

  // The settings every API test runs with; extra ones come after (and win).
  explicit ApiServer(ApiSettings extra = {}, std::vector<PresetAccount> accounts = DefaultAccounts()) {
    ApiSettings settings = {{"AutoStart", "Yes"},
                            {"SiteName", "Test room"},
                            {"EnableAPI", "Yes"},
                            {"APIHash", NewPasswordHash(kPassword)}};
    for (auto& e : extra) settings.push_back(std::move(e));
    PresetSystemSettings(Data(), settings);
    if (!accounts.empty()) PresetAccounts(Data(), accounts);
  }
  ~ApiServer() {
    if (server_ && server_->pid() > 0) server_->Stop(SIGKILL);
  }

  static std::vector<PresetAccount> DefaultAccounts() {
    return {{"alice", "pw-a", [](TAccountData& a) { a.LoadBalance(TMoney::FromUnits(100)); }},
            {"bob", "pw-b", [](TAccountData& a) {
               a.LoadBalance(TMoney::FromUnits(30));
               a.LoadBalance2(TMoney::FromUnits(5));
             }}};
  }

  // A cash table "Open" (6 seats, buy-in 40 to 200) and a tournament "Cup" (10 + 1), both online.
  void WithGames() {
    ExecuteSql(Data() + "RingGames.db",
               "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version','7.00');"
               "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT);"
               "INSERT INTO Games VALUES('Open', '{\"GameID\":\"Open\",\"AutoStart\":\"Yes\",\"Seats\":\"6\","
               "\"BuyInMin\":\"40\",\"BuyInMax\":\"200\",\"BuyInDef\":\"50\"}');");
    ExecuteSql(Data() + "Tournaments.db",
               "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version','7.00');"
               "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT);"
               "INSERT INTO Games VALUES('Cup', '{\"GameID\":\"Cup\",\"BuyIn\":\"10\",\"EntryFee\":\"1\"}');");
  }

  // A player logged in over the player WebSocket.
  std::unique_ptr<ApiPlayer> LogIn(const std::string& player, const std::string& password) {
    return PlayerClient::LogIn(server_->Port("WSPort"), player, password);
  }

  // A new process (on new ports) in the same machine root; false when it did not come online.
  bool Start() {
    server_ = std::make_unique<ServerProcess>(root_.path());
    for (const auto& [name, value] : registry_) server_->SetRegistryValue(name, value);
    for (const auto& [name, value] : env_) server_->SetEnv(name, value);
    return server_->Start() && server_->WaitGameServerOnline();
  }
  // A registry value the next Start writes (the manager's start-up settings, LocalIP and the like).
  void SetRegistryValue(const std::string& name, const std::string& value) { registry_.emplace_back(name, value); }
  // An environment variable of the next Start's process (the game clock's speed and the like).
  void SetEnv(const std::string& name, const std::string& value) { env_.emplace_back(name, value); }
  bool Kill() { return server_->Stop(SIGKILL) >= 0; }
  int Stop() { return server_->Stop(); }
  ServerProcess& Server() { return *server_; }
  std::string Data() const { return root_.path() + "/var/lib/Quellby/Drovix 7/"; }
  std::string Accounts() const { return Data() + "Accounts.db"; }
  std::string EventLog() const { return LogFilePath(Data(), "EventLog", TodayText()); }
  std::string ErrorLog() const { return LogFilePath(Data(), "ErrorLog", TodayText()); }

  // POSTs the form body (already encoded) to path; the whole response.
  // source: the local address the request comes from (loopback when empty).
  TestHttpResponse Post(const std::string& body, const std::string& headers = "", const std::string& path = "/api",
                        const std::string& source = "") {
    TestHttpResponse r;
    TestNetClient c;
    if (!c.Connect(server_->Port("HTTPPort"), source, source.empty() ? "127.0.0.1" : source)) return r;
    const std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
                                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    c.Exchange(request, &r, 30000);
    return r;
  }
  // One command with the password: "Command=" + command + "&Password=secret&" + params.
  std::string Api(const std::string& command, const std::string& params = "", bool json = false) {
    std::string body = "Command=" + command + "&Password=" + kPassword;
    if (!params.empty()) body += "&" + params;
    if (json) body += "&JSON=yes";
    return Post(body).Body;
  }

 private:
  TempMachineRoot root_;
  std::unique_ptr<ServerProcess> server_;
  std::vector<std::pair<std::string, std::string>> registry_;
  std::vector<std::pair<std::string, std::string>> env_;
};

// One request of a table run in order by RunSteps.
struct ApiStep {
  std::string Command, Params;
  std::string Text;  // the text reply
  std::string Json;  // the JSON reply of the same request sent again right after
};

// Each request sent as text, then again as JSON, each reply compared whole.
inline void RunSteps(ApiServer& api, const std::vector<ApiStep>& steps) {
  for (const ApiStep& s : steps) {
    SCOPED_TRACE(s.Command + " " + s.Params);
    EXPECT_EQ(api.Api(s.Command, s.Params), s.Text);
    EXPECT_EQ(api.Api(s.Command, s.Params, true), s.Json);
  }
}
