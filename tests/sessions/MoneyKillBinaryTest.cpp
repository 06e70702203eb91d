// The real server killed (SIGKILL) the moment a player is told of a money move: right after
// "Transfer complete", right after his seat at a cash table is confirmed, and right after his
// registration for a tournament (or his way out of it) is answered. After each restart the move is
// stored (nothing undone), each player's stored transactions add up to his stored balance, and the
// event log holds the move's lines.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "accounts/TAccountData.h"
#include "base/Json.h"
#include "base/PasswordHash.h"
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

namespace {

TMoney Money(const std::string& text) {
  std::string plain;
  for (char c : text)
    if (c != ',') plain += c;
  return TextToMoney(plain, TMoney());
}

class MoneyKillBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    PresetSystemSettings(Data(), {{"AutoStart", "Yes"},
                                                      {"SiteName", "Test room"},
                                                      {"AllowTransfers", "Yes"},
                                                      {"CrashRecovery", "Yes"}});
    ExecuteSql(Data() + "RingGames.db",
               "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version','7.00');"
               "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT);"
               "INSERT INTO Games VALUES('Open', '{\"GameID\":\"Open\",\"AutoStart\":\"Yes\",\"Seats\":\"6\","
               "\"BuyInMin\":\"40\",\"BuyInMax\":\"200\",\"BuyInDef\":\"50\"}');");
    ExecuteSql(Data() + "Tournaments.db",
               "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version','7.00');"
               "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT);"
               "INSERT INTO Games VALUES('Cup', '{\"GameID\":\"Cup\",\"BuyIn\":\"10\",\"EntryFee\":\"1\"}');");
    PresetAccounts(Data(),
                   {{"alice", "pw-a", [](TAccountData& a) { a.LoadBalance(TMoney::FromUnits(1000)); }},
                    {"bob", "pw-b", [](TAccountData& a) { a.LoadBalance(TMoney::FromUnits(1000)); }},
                    {"carol", "pw-c", [](TAccountData& a) { a.LoadBalance(TMoney::FromUnits(1000)); }}});
    for (const char* p : {"alice", "bob", "carol"}) start_[p] = TMoney::FromUnits(1000);
  }
  void TearDown() override { Kill(); }

  std::string Data() const { return root.path() + "/var/lib/Quellby/Drovix 7/"; }
  // Each start is a new process (on new ports) in the same machine root.
  void StartServer() {
    server = std::make_unique<ServerProcess>(root.path());
    ASSERT_TRUE(server->Start()) << server->Stderr();
    ASSERT_TRUE(server->WaitGameServerOnline()) << "the game server did not come online";
  }
  void Kill() {
    if (server && server->pid() > 0) server->Stop(SIGKILL);
  }

  using Client = PlayerClient;

  std::unique_ptr<Client> LogIn(const std::string& player, const std::string& password) {
    auto c = PlayerClient::LogIn(server->Port("WSPort"), player, password, "00000000");
    EXPECT_TRUE(c) << player << " could not log in";
    return c;
  }

  std::map<std::string, TMoney> Balances() {
    std::map<std::string, TMoney> out;
    for (const auto& [player, value] : ReadTextPairs(Data() + "Accounts.db",
                                                     "SELECT Player, Balance FROM Players"))
      out[player] = Money(value);
    return out;
  }
  // Player, Change, Balance, Source of every stored transaction, in their order.
  std::vector<std::vector<std::string>> Transactions() {
    return ReadRows(Data() + "PlayerData.db",
                    "SELECT Player, Change, Balance, Source FROM Transactions ORDER BY rowid");
  }
  // Where a player's stored transactions do not lead from his balance at the start to his stored
  // balance (sum of the changes, and the balance of the last one); empty when all agree.
  std::string TransactionFaults() {
    std::map<std::string, TMoney> sum = start_, last;
    for (const auto& row : Transactions()) {
      sum[row[0]] += Money(row[1]);
      last[row[0]] = Money(row[2]);
    }
    std::string faults;
    for (const auto& [player, balance] : Balances()) {
      std::string fault;
      if (sum[player] != balance) fault += " the changes add up to " + MoneyText(sum[player]) + ",";
      if (last.count(player) && last[player] != balance)
        fault += " the last transaction's balance is " + MoneyText(last[player]) + ",";
      if (!fault.empty()) faults += player + ":" + fault + " stored " + MoneyText(balance) + "; ";
    }
    return faults;
  }
  // The start takes what the last run stored but had not yet put into the transaction list: they
  // agree once the player data's writer has passed.
  void ExpectTransactionsAgreeWithBalances(const std::string& where) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string faults = TransactionFaults();
    while (!faults.empty() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      faults = TransactionFaults();
    }
    EXPECT_EQ(faults, "") << where;
  }
  // After a start that gave back what the kill left standing: the player has his 1000 again, the
  // transactions agree with the balances, and `count` of them are the move (change, source) undone.
  void ExpectRestoredWithTransactions(const std::string& player, const std::string& change,
                                      const std::string& source, int count) {
    EXPECT_EQ(MoneyText(Balances()[player]), MoneyText(TMoney::FromUnits(1000)));
    ExpectTransactionsAgreeWithBalances("after the restart");
    int moves = 0;
    for (const auto& row : Transactions())
      if (row[0] == player && row[1] == change && row[3] == source) ++moves;
    EXPECT_EQ(moves, count) << "the transactions of " << source;
  }
  bool EventLogHas(const std::string& text) {
    for (const std::string& line : ReadLogFile(LogFilePath(Data(), "EventLog", TodayText())).Lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  TempMachineRoot root;
  std::unique_ptr<ServerProcess> server;
  std::map<std::string, TMoney> start_;
};

TEST_F(MoneyKillBinary, AKillRightAfterTheAnswerUndoesNoTransferAndNoBuyIn) {
  // Transfers: each killed the moment "Transfer complete" arrives.
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("transfer " + std::to_string(round));
    StartServer();
    ExpectTransactionsAgreeWithBalances("after the restart");
    auto alice = LogIn("alice", "pw-a");
    const std::string amount = std::to_string(10 * round);
    alice->Send("Transfer", R"("Action":"Finish","Amount":")" + amount + R"(","Recipient":"bob","Primary":"Yes")");
    const TPacket done = alice->Until([](const TPacket& p) { return p.Value("Command") == "Message"; });
    ASSERT_EQ(done.Value("Text"), "Transfer complete");
    Kill();
    std::map<std::string, TMoney> balances = Balances();
    int64_t moved = 0;
    for (int r = 1; r <= round; ++r) moved += 10 * r;
    EXPECT_EQ(MoneyText(balances["alice"]), MoneyText(TMoney::FromUnits(1000 - moved))) << "the transfer was undone";
    EXPECT_EQ(MoneyText(balances["bob"]), MoneyText(TMoney::FromUnits(1000 + moved)));
    EXPECT_TRUE(EventLogHas("|Account|alice transfers " + amount + " to bob"));
    EXPECT_TRUE(EventLogHas("|Account|bob +" + amount + " balance " + MoneyText(TMoney::FromUnits(1000 + moved)) +
                            " (Transfer from alice)"));
  }
  // Buy-ins: killed the moment the seat is confirmed; the next start gives the stake back.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("buy-in " + std::to_string(round));
    StartServer();
    auto carol = LogIn("carol", "pw-c");
    carol->Send("OpenTable", R"("Table":"Open","Type":"R","Password":"")");
    carol->Send("RequestSeat", R"("Table":"Open","Type":"R","Password":"","Seat":"2")");
    ASSERT_EQ(carol->UntilCommand("Invite").Value("Table"), "Open");
    carol->Send("RSVP", R"("Table":"Open","Type":"R","AutoRebuy":"No","BuyIn":"50")");
    const TPacket seated = carol->Until([](const TPacket& p) {
      return p.Value("Command") == "TablesSitting" && p.Value("Tables").find("Open") != std::string::npos;
    });
    ASSERT_EQ(seated.Value("Command"), "TablesSitting");
    Kill();
    EXPECT_EQ(MoneyText(Balances()["carol"]), "950") << "the buy-in was undone";
    EXPECT_TRUE(EventLogHas("|Account|carol -50 balance 950 (Open)"));
    // The next start refunds the stake and stores the refund with its transaction.
    StartServer();
    ExpectRestoredWithTransactions("carol", "-50", "Open", round);
    Kill();
  }
}

TEST_F(MoneyKillBinary, AKillRightAfterARegistrationOrItsWayOutIsAnsweredUndoesNeither) {
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    StartServer();
    auto bob = LogIn("bob", "pw-b");
    bob->Send("GameSelected", R"("Table":"Cup","Type":"T")");
    bob->Send("Register", R"("Table":"Cup","Type":"T","Password":"","IgnoreTicket":"No")");
    const TPacket answer = bob->Until([](const TPacket& p) { return p.Value("Command") == "Message"; });
    ASSERT_EQ(answer.Value("Text"), "You are registered for Cup in position 1 of 9.");
    if (round == 2) {
      // Out again: killed the moment the waiting list without him arrives.
      bob->Send("Unregister", R"("Table":"Cup","Type":"T","Password":"")");
      const TPacket waiting =
          bob->Until([](const TPacket& p) { return p.Value("Table") == "Cup" && p.Value("Wait") == "[]"; });
      ASSERT_EQ(waiting.Value("Wait"), "[]");
    }
    Kill();
    EXPECT_EQ(MoneyText(Balances()["bob"]), MoneyText(TMoney::FromUnits(round == 1 ? 989 : 1000)))
        << (round == 1 ? "the registration was undone" : "the refund was undone");
    EXPECT_TRUE(EventLogHas("|Account|bob -11 balance 989 (Cup reg)"));
    // The next start refunds a registration the kill left standing, with its transaction.
    StartServer();
    ExpectRestoredWithTransactions("bob", "-11", "Cup reg", round);
    Kill();
  }
}

}  // namespace
