// The drill from outside: API clients and a console change balances of both currencies and tickets
// of accounts of their own, side by side, and the server is killed 0, 10 or 50 ms after a random
// answer; round after round. After each kill every account holds what its answered changes made
// (or that and the one change under way when the kill came), and the stored players and house hold
// what they held at the start, in both currencies.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "api/ApiServer.h"
#include "support/StoredTotals.h"

namespace {

#ifdef CARDHALL_EXHAUSTIVE
constexpr int kRounds = 40;
#else
constexpr int kRounds = 3;
#endif
constexpr int kApiClients = 4;
const char* const kConsolePassword = "console secret";

// What an account holds: both balances (in cents) and its tickets (the stored text).
struct Holding {
  int64_t Balance = 0, Balance2 = 0;
  std::vector<std::string> Tickets;  // sorted
  bool operator==(const Holding&) const = default;
  std::string Text() const {
    std::string t;
    for (const std::string& s : Tickets) t += (t.empty() ? "" : ", ") + s;
    return std::to_string(Balance) + "/" + std::to_string(Balance2) + "/" + t;
  }
};

// One change of an account of the client's own, and what the account holds after it.
struct Change {
  enum Kind { Inc, DecSkip, AddTicket, RemoveTicket } What;
  bool Primary;
  int64_t Cents;
  std::string Ticket;
  Holding After(Holding h) const {
    int64_t& b = Primary ? h.Balance : h.Balance2;
    switch (What) {
      case Inc: b += Cents; break;
      case DecSkip:
        if (b >= Cents) b -= Cents;
        break;
      case AddTicket:
        h.Tickets.push_back(Ticket);
        std::sort(h.Tickets.begin(), h.Tickets.end());
        break;
      case RemoveTicket: {
        auto it = std::find(h.Tickets.begin(), h.Tickets.end(), Ticket);
        if (it != h.Tickets.end()) h.Tickets.erase(it);
        break;
      }
    }
    return h;
  }
};

Change RandomChange(std::mt19937& rng, const Holding& now, int n) {
  Change c;
  c.Primary = rng() % 2 == 0;
  c.Cents = 100 * (1 + rng() % 20) + (rng() % 2 ? 25 : 0);
  switch (rng() % 6) {
    case 0:
    case 1: c.What = Change::Inc; break;
    case 2:
    case 3: c.What = Change::DecSkip; break;
    case 4: c.What = Change::AddTicket; c.Ticket = "T" + std::to_string(n); break;
    default:
      c.What = Change::RemoveTicket;
      c.Ticket = now.Tickets.empty() ? "None" : now.Tickets[rng() % now.Tickets.size()];
      break;
  }
  return c;
}

std::string Money(int64_t cents) {
  return std::to_string(cents / 100) + (cents % 100 ? "." + std::to_string(cents % 100 / 10) + std::to_string(cents % 10) : "");
}

std::string ApiParams(const Change& c, const std::string& player, std::string& command) {
  switch (c.What) {
    case Change::Inc:
      command = c.Primary ? "AccountsIncBalance" : "AccountsIncBalance2";
      return "Player=" + player + "&Amount=" + Money(c.Cents);
    case Change::DecSkip:
      command = c.Primary ? "AccountsDecBalance" : "AccountsDecBalance2";
      return "Player=" + player + "&Amount=" + Money(c.Cents) + "&Negative=Skip";
    case Change::AddTicket:
      command = "AccountsTicket";
      return "Player=" + player + "&Ticket=" + c.Ticket + "&Action=add";
    default:
      command = "AccountsTicket";
      return "Player=" + player + "&Ticket=" + c.Ticket + "&Action=remove";
  }
}

// The console's command for the change; its answer's message begins with the given text.
std::string ConsoleFields(const Change& c, const std::string& player, std::string& command, std::string& answer) {
  const std::string accounts = R"(,"Accounts":[")" + player + R"("])";
  switch (c.What) {
    case Change::Inc:
    case Change::DecSkip:
      command = "AccountsBalance";
      answer = "Accounts updated: 1";
      return std::string(R"(,"Action":")") + (c.What == Change::Inc ? "Inc" : "DecSkip") + R"(","Primary":")" +
             (c.Primary ? "Yes" : "No") + R"(","Amount":")" + Money(c.Cents) + "\"" + accounts;
    case Change::AddTicket:
      command = "AccountsTicket";
      answer = "Accounts affected: ";
      return R"(,"Action":"Add","Ticket":")" + c.Ticket + "\"" + accounts;
    default:
      command = "AccountsTicket";
      answer = "Accounts affected: ";
      return R"(,"Action":"RemoveOne","Ticket":")" + c.Ticket + "\"" + accounts;
  }
}

// The console over its WebSocket, logged in as the administrator.
class Console {
 public:
  bool LogIn(uint16_t port) {
    TestHttpResponse upgrade;
    if (!ws_.Open(port, false, "/admin") || !ws_.ReadUpgrade(&upgrade)) return false;
    ws_.SendText(R"({"Command":"AdminLoginRequest","SessionID":"","UserName":"administrator"})");
    TPacket salt = Next("AdminLoginSalt");
    id_ = salt.Value("SessionID");
    ws_.SendText(R"({"Command":"AdminLogin","SessionID":)" + JsonQuote(id_) +
                 R"(,"UserName":"Administrator","Hash":)" + JsonQuote(Sha256Text(kConsolePassword + salt.Value("Salt"))) +
                 R"(,"NextHash":)" + JsonQuote(NewPasswordHash(kConsolePassword)) + "}");
    return Next("AdminLogin").Value("UserName") == "Administrator";
  }
  // The first line of the command's message answer ("" when none came).
  std::string Ask(const std::string& command, const std::string& fields) {
    ws_.SendText(R"({"Command":)" + JsonQuote(command) + R"(,"SessionID":)" + JsonQuote(id_) + fields + "}");
    const std::vector<std::string> lines = ParseJsonArray(Next("AdminMessage").Value("Message"));
    std::string all;
    for (const std::string& l : lines) all += l + "|";
    return all;
  }

 private:
  TPacket Next(const std::string& command) {
    for (;;) {
      const std::string text = ws_.ReadText(60000);
      if (text.empty()) return TPacket();
      TPacket p = ParseJsonObject(text);
      if (p.Value("Command") == command) return p;
    }
  }
  TestWsClient ws_;
  std::string id_;
};

// Holdings as stored, by player.
Holding StoredHolding(const std::string& db, const std::string& player) {
  Holding h;
  const auto rows = ReadRows(db, "SELECT Balance, Balance2, Tickets FROM Players WHERE Player='" + player + "'");
  if (rows.empty()) return h;
  TMoney m;
  if (StoredTextToMoney(rows[0][0], m)) h.Balance = m.Raw() / 100;
  if (StoredTextToMoney(rows[0][1], m)) h.Balance2 = m.Raw() / 100;
  for (size_t from = 0; from < rows[0][2].size();) {
    size_t end = rows[0][2].find(", ", from);
    if (end == std::string::npos) end = rows[0][2].size();
    h.Tickets.push_back(rows[0][2].substr(from, end - from));
    from = end + 2;
  }
  return h;
}

TEST(AnsweredKillDrill, APIAndConsoleChangesAnsweredSurviveKillsAtZeroTenAndFiftyMs) {
  std::vector<PresetAccount> accounts;
  for (int i = 0; i <= kApiClients; ++i) accounts.push_back({"c" + std::to_string(i), "pw", nullptr});
  ApiServer api({}, accounts);
  api.SetRegistryValue("AdminHash", NewPasswordHash(kConsolePassword));
  std::mt19937 rng(6920);
  // What each account holds for sure (its answered changes) at the start of a round.
  std::vector<Holding> held(kApiClients + 1);
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  ASSERT_EQ(api.Api("SystemAccount", "Account=Master&Action=Set&Amount=1000000").rfind("Result=Ok", 0), 0u);
  ASSERT_EQ(api.Api("SystemAccount2", "Account=Master2&Action=Set&Amount=1000000").rfind("Result=Ok", 0), 0u);
  ASSERT_EQ(api.Stop(), 0);
  const TMoney total = ReadStoredTotals(api.Accounts(), true).Total();
  const TMoney total2 = ReadStoredTotals(api.Accounts(), false).Total();
  int answers = 0;
  for (int round = 0; round < kRounds; ++round) {
    const int delay = std::vector<int>{0, 10, 50}[rng() % 3];
    SCOPED_TRACE("round " + std::to_string(round) + ", killed " + std::to_string(delay) + " ms after an answer");
    ASSERT_TRUE(api.Start()) << api.Server().Stderr();
    Console console;
    ASSERT_TRUE(console.LogIn(api.Server().Port("WSPort")));
    // Each client's holding after its answered changes, and after the change it has under way.
    std::vector<Holding> answered = held, underWay = held;
    std::mutex m;
    std::condition_variable cv;
    bool trigger = false;
    std::atomic<bool> stop{false};
    const int triggerClient = static_cast<int>(rng() % (kApiClients + 1));
    const int triggerAnswer = 5 + static_cast<int>(rng() % 60);
    std::vector<std::thread> clients;
    for (int c = 0; c <= kApiClients; ++c)
      clients.emplace_back([&, c, seed = rng()] {
        std::mt19937 r(seed);
        const std::string player = "c" + std::to_string(c);
        for (int n = 0; !stop.load(); ++n) {
          const Change change = RandomChange(r, answered[c], round * 1000 + n);
          {
            std::lock_guard lk(m);
            underWay[c] = change.After(answered[c]);
          }
          bool ok;
          if (c == kApiClients) {
            std::string command, answer;
            const std::string fields = ConsoleFields(change, player, command, answer);
            const std::string reply = console.Ask(command, fields);
            ok = reply.rfind(answer, 0) == 0;
            if (reply.empty()) break;  // the server is gone
          } else {
            std::string command;
            const std::string params = ApiParams(change, player, command);
            const std::string reply = api.Api(command, params);
            if (reply.empty()) break;
            // A ticket refused (none to remove) changes nothing, as After says.
            ok = reply.rfind("Result=Ok", 0) == 0 || reply.find("Ticket not found") != std::string::npos;
          }
          std::lock_guard lk(m);
          if (!ok) {
            ADD_FAILURE() << player << ": " << (c == kApiClients ? "console" : "API") << " refused a change";
            underWay[c] = answered[c];
            continue;
          }
          answered[c] = underWay[c];
          if (c == triggerClient && n == triggerAnswer) {
            trigger = true;
            cv.notify_all();
          }
        }
      });
    {
      std::unique_lock lk(m);
      cv.wait(lk, [&] { return trigger; });
    }
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    ASSERT_TRUE(api.Kill());
    stop.store(true);
    for (std::thread& t : clients) t.join();
    for (int c = 0; c <= kApiClients; ++c) {
      const std::string player = "c" + std::to_string(c);
      const Holding stored = StoredHolding(api.Accounts(), player);
      EXPECT_TRUE(stored == answered[c] || stored == underWay[c])
          << player << " stored " << stored.Text() << ", answered " << answered[c].Text() << ", under way "
          << underWay[c].Text();
      held[c] = stored;
    }
    EXPECT_EQ(ReadStoredTotals(api.Accounts(), true).Total(), total);
    EXPECT_EQ(ReadStoredTotals(api.Accounts(), false).Total(), total2);
    ++answers;
  }
  EXPECT_EQ(answers, kRounds);
}

}  // namespace
