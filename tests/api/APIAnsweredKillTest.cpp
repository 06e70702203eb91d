// What the API answers as done is stored before the answer: the process killed 0, 10 or 50 ms
// after an answer keeps every change that was answered, of every kind the API makes, in every
// store it goes to, and a stream of answered balance changes from several clients loses none.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/ApiServer.h"
#include "base/UrlCoding.h"
#include "support/StoredTotals.h"

namespace {

const int kKillDelaysMs[] = {0, 10, 50};

void KillAfter(ApiServer& api, int delayMs) {
  if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  ASSERT_TRUE(api.Kill());
}

std::string Stored(const std::string& db, const std::string& sql) {
  const auto rows = ReadRows(db, sql);
  return rows.empty() || rows[0].empty() ? std::string("(none)") : rows[0][0];
}

// One change of each kind, answered Ok, and what the store holds once it is stored.
struct AnsweredChange {
  std::string Command, Params;
  std::string File, Query, Stored;  // File under the data folder; Query's first value must read Stored
};

TEST(APIAnsweredKill, EveryKindOfChangeAnsweredIsStoredWhenAKillFollows) {
  const std::string notes =
      URLEncode(R"({"Player":"alice","Count":1,"Label":[],"Subject":["bob"],"Color":["3"],"Chat":["Yes"],"Note":["tight"]})");
  const std::vector<AnsweredChange> changes = {
      {"AccountsIncBalance", "Player=alice&Amount=5", "Accounts.db",
       "SELECT Balance FROM Players WHERE Player='alice'", "105"},
      {"AccountsDecBalance2", "Player=bob&Amount=2", "Accounts.db",
       "SELECT Balance2 FROM Players WHERE Player='bob'", "3"},
      {"SystemAccount", "Account=Rake&Action=Inc&Amount=7", "Accounts.db",
       "SELECT Value FROM House WHERE Name='RakeAccount'", "7"},
      {"SystemAccount2", "Account=EntryFee2&Action=Set&Amount=4", "Accounts.db",
       "SELECT Value FROM House WHERE Name='EntryFeeAccount2'", "4"},
      {"AccountsAdd", "Player=carol&PW=x&Email=c%40x.org&Balance=0", "Accounts.db",
       "SELECT count(*) FROM Players WHERE Player='carol'", "1"},
      {"AccountsAdd", "Player=dora&PW=x&Email=d%40x.org", "Accounts.db",
       "SELECT count(*) FROM Players WHERE Player='dora'", "0"},  // deleted below
      {"AccountsDelete", "Player=dora", "Accounts.db", "SELECT count(*) FROM Players WHERE Player='dora'", "0"},
      {"AccountsEdit", "Player=carol&Location=Oslo", "Accounts.db",
       "SELECT Location FROM Players WHERE Player='carol'", "Oslo"},
      {"AccountsTicket", "Player=alice&Ticket=T1&Action=add", "Accounts.db",
       "SELECT Tickets FROM Players WHERE Player='alice'", "T1"},
      {"AccountsPermission", "Player=alice&Permission=vip&Action=add", "Accounts.db",
       "SELECT Permissions FROM Players WHERE Player='alice'", "vip"},
      {"AccountsNotes", "Player=alice&Action=set&Encrypted=no&Data=" + notes, "PlayerData.db",
       "SELECT Color FROM Notes WHERE Author='alice' AND Subject='bob'", "3"},
      {"BlacklistAdd", "Player=mallory", "Blacklist.db", "SELECT count(*) FROM Blacklist WHERE Player='mallory'", "1"},
      {"RingGamesAdd", "Name=Low&Seats=6&BuyInMin=40&BuyInMax=200&BuyInDef=50", "RingGames.db",
       "SELECT count(*) FROM Games WHERE GameID='Low'", "1"},
      {"TournamentsAdd", "Name=Night&BuyIn=10&EntryFee=1", "Tournaments.db",
       "SELECT count(*) FROM Games WHERE GameID='Night'", "1"},
      // The last answer before the kill: a change of the busiest store.
      {"AccountsIncBalance2", "Player=alice&Amount=1", "Accounts.db",
       "SELECT Balance2 FROM Players WHERE Player='alice'", "1"},
  };
  for (const int delay : kKillDelaysMs) {
    SCOPED_TRACE("killed " + std::to_string(delay) + " ms after the last answer");
    ApiServer api;
    ASSERT_TRUE(api.Start()) << api.Server().Stderr();
    for (const AnsweredChange& c : changes) {
      const std::string reply = api.Api(c.Command, c.Params);
      ASSERT_EQ(reply.rfind("Result=Ok", 0), 0u) << c.Command << " " << c.Params << ": " << reply;
    }
    KillAfter(api, delay);
    for (const AnsweredChange& c : changes)
      EXPECT_EQ(Stored(api.Data() + c.File, c.Query), c.Stored) << c.Command << " " << c.Params;
  }
}

// Clients each change a balance of their own account over and over; one answer triggers the kill.
// Every answered change is stored, and at most the one request each client had under way besides.
TEST(APIAnsweredKill, AStreamOfAnsweredBalanceChangesLosesNone) {
  constexpr int kClients = 6;
  std::vector<PresetAccount> accounts;
  for (int i = 0; i < kClients; ++i) accounts.push_back({"p" + std::to_string(i), "pw", nullptr});
  for (const int delay : kKillDelaysMs) {
    SCOPED_TRACE("killed " + std::to_string(delay) + " ms after an answer");
    ApiServer api({}, accounts);
    ASSERT_TRUE(api.Start()) << api.Server().Stderr();
    std::atomic<int> answered[kClients][2] = {};
    std::mutex m;
    std::condition_variable cv;
    bool trigger = false;
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
      clients.emplace_back([&, i] {
        for (int n = 0; !stop.load(); ++n) {
          const bool primary = n % 2 == 0;
          const std::string reply = api.Api(primary ? "AccountsIncBalance" : "AccountsIncBalance2",
                                            "Player=p" + std::to_string(i) + "&Amount=1");
          if (reply.rfind("Result=Ok", 0) != 0) continue;
          ++answered[i][primary ? 0 : 1];
          if (i == 0 && n == 40) {
            std::lock_guard lk(m);
            trigger = true;
            cv.notify_all();
          }
        }
      });
    {
      std::unique_lock lk(m);
      cv.wait(lk, [&] { return trigger; });
    }
    KillAfter(api, delay);
    stop.store(true);
    for (std::thread& t : clients) t.join();
    const auto primary = StoredPairs(api.Accounts(), "SELECT Player, Balance FROM Players");
    const auto secondary = StoredPairs(api.Accounts(), "SELECT Player, Balance2 FROM Players");
    // The next start says which balance lines of the event log were undone by the kill: the lines
    // that stand are exactly the stored changes.
    ASSERT_TRUE(api.Start()) << api.Server().Stderr();
    ASSERT_EQ(api.Stop(), 0);
    const std::vector<std::string> log = ReadLogFile(api.EventLog()).Lines;
    auto lines = [&](const std::string& text) {
      int n = 0;
      for (const std::string& line : log) n += line.find(text) != std::string::npos;
      return n;
    };
    for (int i = 0; i < kClients; ++i) {
      const std::string player = "p" + std::to_string(i);
      for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(player + (c == 0 ? " primary" : " secondary"));
        const int stored = static_cast<int>(TextToMoney((c == 0 ? primary : secondary).at(player), TMoney()).WholeUnits());
        EXPECT_GE(stored, answered[i][c].load());
        EXPECT_LE(stored, answered[i][c].load() + 1);
        const std::string change = player + " +1 " + (c == 0 ? "balance " : "balance2 ");
        EXPECT_EQ(lines("|Account|" + change) - lines("|Account|Undone by the restart: " + change), stored);
      }
    }
  }
}

}  // namespace
