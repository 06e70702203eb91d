// Two changes of one game sent at once, from the API over HTTP and from the console over its
// WebSocket, for cash tables and tournaments: the answers and what is listed afterwards are those of
// the two changes made one after the other (in either order), the list and the stored rows agree
// (names and values) after every round, and the next start of the server lists exactly what was
// stored. The changes of a game's state (online, offline) race its delete, its rename and a second
// online the same way, and no game thread is left once the round's games are offline or gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api/ApiServer.h"
#include "base/Json.h"
#include "base/PasswordHash.h"
#include "base/TSHAObject.h"
#include "support/ConsoleLogin.h"
#include "support/DbFiles.h"
#include "support/TestWsClient.h"

namespace {

const char* const kRaceConsolePassword = "race console";

// One console session over a WebSocket of its own, so that a thread can send through it while
// another asks the API.
class RaceConsole {
 public:
  bool LogIn(uint16_t port) {
    TestHttpResponse upgrade;
    if (!ws_.Open(port, false, "/admin", "127.0.0.1", std::string("http://127.0.0.1")) || !ws_.ReadUpgrade(&upgrade) ||
        upgrade.Status != 101)
      return false;
    ws_.SendText(ConsoleCommand("AdminLoginRequest", "", R"(,"UserName":"Administrator")"));
    const TPacket salt = Next();
    session_ = salt.Value("SessionID");
    ws_.SendText(ConsoleCommand("AdminLogin", session_,
                                R"(,"UserName":"Administrator","Hash":)" +
                                    JsonQuote(Sha256Text(kRaceConsolePassword + salt.Value("Salt"))) +
                                    R"(,"NextHash":)" + JsonQuote(NewPasswordHash(kRaceConsolePassword))));
    return Next().Value("Command") == "AdminLogin";
  }
  // The command's answer: the reply's command, or a message's lines joined by "|"; *reply gets
  // the packet.
  std::string Ask(const std::string& command, const std::string& fields, TPacket* reply = nullptr) {
    ws_.SendText(ConsoleCommand(command, session_, fields));
    const TPacket p = Next();
    if (reply) *reply = p;
    if (p.Value("Command") != "AdminMessage") return p.Value("Command");
    return Lines(p);
  }
  // A command that answers only its refusals (a game's action): its message's lines, "" when it sent
  // none. A command that always answers follows it; the console runs them in their order.
  std::string AskQuiet(const std::string& command, const std::string& fields) {
    ws_.SendText(ConsoleCommand(command, session_, fields));
    ws_.SendText(ConsoleCommand("TournamentsPick", session_));
    std::string lines;
    for (TPacket p = Next(); p.Value("Command") != "TournamentsPick"; p = Next()) {
      if (p.empty()) return "(no answer)";
      if (p.Value("Command") == "AdminMessage") lines += (lines.empty() ? "" : "|") + Lines(p);
    }
    return lines;
  }

 private:
  // The next packet that is no live-view update, log line or ping (empty when none came).
  TPacket Next() {
    while (std::optional<TestWsFrame> frame = ws_.ReadFrame(60000)) {
      if (frame->Opcode != 1) continue;
      TPacket p = ParseJsonObject(frame->Payload);
      const std::string cmd = p.Value("Command");
      if (cmd.size() > 6 && cmd.compare(cmd.size() - 6, 6, "Update") == 0) continue;
      if (cmd == "EventLogAdd" || cmd == "ErrorLogAdd" || cmd == "Ping") continue;
      return p;
    }
    return TPacket();
  }

  static std::string Lines(const TPacket& message) {
    std::string lines;
    for (const std::string& line : ParseJsonArray(message.Value("Message"))) lines += (lines.empty() ? "" : "|") + line;
    return lines;
  }

  TestWsClient ws_;
  std::string session_;
};

// A kind of game as the API and the console name it.
struct RaceGameKind {
  std::string Command;  // "RingGames": the prefix of every command
  std::string Plural;   // the console's delete summary: "Ring games"
  std::string Db;       // "RingGames.db"
  std::vector<std::string> AddKeys, AddValues;  // the console editor's Add form
};

enum class Door { Api, Console };

// One change of a game: Value is the new name or description.
struct RaceChange {
  enum What { Edit, Rename, Delete, Add } Is;
  std::string Name, Value;
};

// The round's games (name to description) as the two changes leave them made one after the other,
// with whether each was made.
struct RaceOutcome {
  bool OkA = false, OkB = false;
  std::map<std::string, std::string> Games;
  bool operator==(const RaceOutcome&) const = default;
};

bool ApplyChange(std::map<std::string, std::string>& games, const RaceChange& c) {
  const bool there = games.count(c.Name) > 0;
  switch (c.Is) {
    case RaceChange::Edit:
      if (there) games[c.Name] = c.Value;
      return there;
    case RaceChange::Rename:
      if (!there || games.count(c.Value)) return false;
      games[c.Value] = games[c.Name];
      games.erase(c.Name);
      return true;
    case RaceChange::Delete: return games.erase(c.Name) > 0;
    case RaceChange::Add:
      if (there) return false;
      games[c.Name] = "";
      return true;
  }
  return false;
}

RaceOutcome Serial(std::map<std::string, std::string> games, const RaceChange& a, const RaceChange& b, bool aFirst) {
  RaceOutcome out;
  if (aFirst) {
    out.OkA = ApplyChange(games, a);
    out.OkB = ApplyChange(games, b);
  } else {
    out.OkB = ApplyChange(games, b);
    out.OkA = ApplyChange(games, a);
  }
  out.Games = std::move(games);
  return out;
}

std::string OutcomeText(const RaceOutcome& o) {
  std::string text = std::string("A ") + (o.OkA ? "made" : "refused") + ", B " + (o.OkB ? "made" : "refused") + ":";
  for (const auto& [name, desc] : o.Games) text += " " + name + "=" + desc;
  return text;
}

// A game's state in a round of state changes: closing is an Offline answered whose table or
// tournament thread has not yet closed it, which a delete or rename then finds online or closed.
enum class RaceState { Offline, Online, Closing };
using RaceStates = std::map<std::string, RaceState>;

// One change of a game's state, or its delete or rename (to NewName). Now: the offline is at once
// (else after the hand).
struct StateChange {
  enum What { Online, Offline, Delete, Rename } Is;
  std::string Name, NewName;
  bool Now = false;
};

// Every way a change may leave the games when made alone: whether it was made, and the games after.
std::vector<std::pair<bool, RaceStates>> StateSteps(const RaceStates& games, const StateChange& c) {
  const auto it = games.find(c.Name);
  const bool there = it != games.end();
  const RaceState state = there ? it->second : RaceState::Offline;
  RaceStates after = games;
  switch (c.Is) {
    case StateChange::Online:
      if (!there || state == RaceState::Online) break;
      after[c.Name] = RaceState::Online;
      if (state == RaceState::Offline) return {{true, after}};
      // Closing: refused while the thread still closes it, made once it has.
      return {{false, games}, {true, after}};
    case StateChange::Offline:
      if (!there || state != RaceState::Online) break;
      after[c.Name] = RaceState::Closing;
      return {{true, after}};
    case StateChange::Delete:
    case StateChange::Rename: {
      if (!there || state == RaceState::Online || (c.Is == StateChange::Rename && games.count(c.NewName))) break;
      after.erase(c.Name);
      if (c.Is == StateChange::Rename) after[c.NewName] = RaceState::Offline;
      if (state == RaceState::Offline) return {{true, after}};
      // Closing: refused while the thread still closes it, made once it has.
      return {{false, games}, {true, after}};
    }
  }
  return {{false, games}};
}

// What a round leaves: whether each change was made, and each game's state once no close is pending.
struct StateOutcome {
  bool OkA = false, OkB = false;
  RaceStates Games;
  bool AFirst = false;  // of the serial outcomes: A was made first
  bool operator==(const StateOutcome& o) const { return OkA == o.OkA && OkB == o.OkB && Games == o.Games; }
};

// Every outcome of the two changes made one after the other, in either order.
std::vector<StateOutcome> SerialStates(const RaceStates& before, const StateChange& a, const StateChange& b) {
  std::vector<StateOutcome> outcomes;
  for (const bool aFirst : {true, false}) {
    const StateChange& first = aFirst ? a : b;
    const StateChange& second = aFirst ? b : a;
    for (const auto& [madeFirst, middle] : StateSteps(before, first))
      for (const auto& [madeSecond, after] : StateSteps(middle, second)) {
        StateOutcome o{aFirst ? madeFirst : madeSecond, aFirst ? madeSecond : madeFirst, after, aFirst};
        for (auto& [name, state] : o.Games)
          if (state == RaceState::Closing) state = RaceState::Offline;
        outcomes.push_back(std::move(o));
      }
  }
  return outcomes;
}

std::string StateOutcomeText(const StateOutcome& o) {
  std::string text = std::string("A ") + (o.OkA ? "made" : "refused") + ", B " + (o.OkB ? "made" : "refused") + ":";
  for (const auto& [name, state] : o.Games) text += " " + name + (state == RaceState::Online ? " online" : " offline");
  return text;
}

class GameChangeRaces : public ::testing::Test {
 protected:
  void SetUp() override {
    api.SetRegistryValue("AdminHash", NewPasswordHash(kRaceConsolePassword));
    ASSERT_TRUE(api.Start()) << api.Server().Stderr();
    ASSERT_TRUE(console.LogIn(api.Server().Port("WSPort")));
    for (RaceGameKind* kind : {&rings, &trnys}) {
      // The Add form as the console's editor proposes it; each game sets its own name in it.
      TPacket form;
      ASSERT_EQ(kind->Command + "EditRequest", console.Ask(kind->Command + "EditRequest", R"(,"Action":"Add")", &form));
      kind->AddKeys = ParseJsonArray(form.Value("Key"));
      kind->AddValues = ParseJsonArray(form.Value("Val"));
      ASSERT_EQ(kind->AddKeys.size(), kind->AddValues.size());
    }
  }

  std::string Send(Door door, const RaceGameKind& kind, const RaceChange& c) {
    if (door == Door::Api) {
      const std::string name = "Name=" + c.Name;
      switch (c.Is) {
        case RaceChange::Edit: return api.Api(kind.Command + "Edit", name + "&Description=" + c.Value);
        case RaceChange::Rename: return api.Api(kind.Command + "Edit", name + "&NewName=" + c.Value);
        case RaceChange::Delete: return api.Api(kind.Command + "Delete", name);
        case RaceChange::Add: return api.Api(kind.Command + "Add", name);
      }
    }
    auto strings = [](std::vector<std::string> list) { return JsonArray(list, true); };
    const std::string edit = R"(,"Action":"Edit","Tables":)" + strings({c.Name});
    switch (c.Is) {
      case RaceChange::Edit:
        return console.Ask(kind.Command + "Edit",
                           edit + R"(,"Keys":["GameID","Description"],"Values":)" + strings({c.Name, c.Value}));
      case RaceChange::Rename:
        return console.Ask(kind.Command + "Edit", edit + R"(,"Keys":["GameID"],"Values":)" + strings({c.Value}));
      case RaceChange::Delete: return console.Ask(kind.Command + "Delete", R"(,"Tables":)" + strings({c.Name}));
      case RaceChange::Add: {
        std::vector<std::string> values = kind.AddValues;
        for (size_t i = 0; i < kind.AddKeys.size(); ++i)
          if (kind.AddKeys[i] == "GameID") values[i] = c.Name;
          else if (kind.AddKeys[i] == "Description") values[i].clear();
        return console.Ask(kind.Command + "Edit",
                           R"(,"Action":"Add","Keys":)" + strings(kind.AddKeys) + R"(,"Values":)" + strings(values));
      }
    }
    return "";
  }
  // Whether a door's answer says the change was made.
  static bool Made(const RaceGameKind& kind, const std::string& answer) {
    return answer == "Result=Ok" || answer == kind.Command + "EditOk" || answer == kind.Plural + " deleted: 1";
  }

  // The reason a refusal gives: the API's error text, or the console's message.
  static std::string Reason(const std::string& answer) {
    const std::string error = "Result=Error\r\nError=";
    if (answer.rfind("Result=", 0) == 0) return answer.rfind(error, 0) == 0 ? answer.substr(error.size()) : "";
    return answer;
  }

  // Every listed game's description by name, as the API lists them.
  std::map<std::string, std::string> Listed(const RaceGameKind& kind) {
    const TPacket reply = ParseJsonObject(api.Api(kind.Command + "List", "Fields=Name,Description", true));
    const std::vector<std::string> names = ParseJsonArray(reply.Value("Name"));
    const std::vector<std::string> descs = ParseJsonArray(reply.Value("Description"));
    std::map<std::string, std::string> out;
    for (size_t i = 0; i < names.size(); ++i) out[names[i]] = i < descs.size() ? descs[i] : "(none)";
    return out;
  }
  // A state change through a door. The console's actions answer only their refusals.
  std::string SendState(Door door, const RaceGameKind& kind, const StateChange& c) {
    if (c.Is == StateChange::Delete || c.Is == StateChange::Rename)
      return Send(door, kind, {c.Is == StateChange::Delete ? RaceChange::Delete : RaceChange::Rename, c.Name, c.NewName});
    if (door == Door::Api) {
      if (c.Is == StateChange::Online) return api.Api(kind.Command + "Online", "Name=" + c.Name);
      return api.Api(kind.Command + "Offline", "Name=" + c.Name + (c.Now ? "&Now=Yes" : ""));
    }
    const char* action = c.Is == StateChange::Online ? "Online" : c.Now ? "OfflineNow" : "OfflineAfter";
    return console.AskQuiet(kind.Command + "Action", std::string(R"(,"Action":")") + action + R"(","Tables":)" +
                                                      JsonArray(std::vector<std::string>{c.Name}, true));
  }
  // Whether a door's answer to a state change says it was made.
  static bool StateMade(const RaceGameKind& kind, const StateChange& c, const std::string& answer) {
    if (c.Is == StateChange::Delete || c.Is == StateChange::Rename) return Made(kind, answer);
    return answer == "Result=Ok" || answer.empty();
  }
  // Every listed game's status text by name.
  std::map<std::string, std::string> Statuses(const RaceGameKind& kind) {
    const TPacket reply = ParseJsonObject(api.Api(kind.Command + "List", "Fields=Name,Status", true));
    const std::vector<std::string> names = ParseJsonArray(reply.Value("Name"));
    const std::vector<std::string> states = ParseJsonArray(reply.Value("Status"));
    std::map<std::string, std::string> out;
    for (size_t i = 0; i < names.size(); ++i) out[names[i]] = i < states.size() ? states[i] : "(none)";
    return out;
  }
  // The server's threads, by the names they gave themselves (the console's thread list).
  std::vector<std::string> ThreadNames() {
    TPacket reply;
    EXPECT_EQ("SystemThreads", console.Ask("SystemThreads", "", &reply));
    return ParseJsonArray(reply.Value("Name"));
  }

  // Rounds of each state change against a delete, a rename and a second online of one game of the
  // kind, through each pair of doors (CARDHALL_RACE_ROUNDS rounds, 20 by default).
  void RaceStateChanges(const RaceGameKind& kind);

  // Every stored row's description by its key.
  std::map<std::string, std::string> Stored(const RaceGameKind& kind) {
    std::map<std::string, std::string> out;
    for (const auto& [id, json] : ReadTextPairs(api.Data() + kind.Db, "SELECT GameID, Settings FROM Games"))
      out[id] = ParseJsonObject(json).Value("Description");
    return out;
  }

  ApiServer api;
  RaceConsole console;
  RaceGameKind rings{"RingGames", "Ring games", "RingGames.db", {}, {}};
  RaceGameKind trnys{"Tournaments", "Tournaments", "Tournaments.db", {}, {}};
};

TEST_F(GameChangeRaces, TwoChangesOfOneGameAtOnceActAsOneAfterTheOtherAndTheStoreListsThemAfterARestart) {
  // CARDHALL_RACE_ROUNDS rounds of each pair through each pair of doors (4 by default).
  const char* env = std::getenv("CARDHALL_RACE_ROUNDS");
  const int rounds = env && std::atoi(env) > 0 ? std::atoi(env) : 4;
  struct Pair {
    RaceChange::What A, B;
  };
  const Pair pairs[] = {{RaceChange::Edit, RaceChange::Delete},
                        {RaceChange::Rename, RaceChange::Rename},
                        {RaceChange::Rename, RaceChange::Delete},
                        {RaceChange::Edit, RaceChange::Rename},
                        {RaceChange::Add, RaceChange::Delete}};
  // A console has one administrator's session at a time: the console races the API.
  const std::pair<Door, Door> doors[] = {{Door::Api, Door::Api}, {Door::Console, Door::Api}, {Door::Api, Door::Console}};
  int game = 0;
  for (const RaceGameKind* kind : {&rings, &trnys}) {
    for (const Pair& pair : pairs) {
      for (const auto& doorPair : doors) {
        const Door doorA = doorPair.first, doorB = doorPair.second;
        for (int round = 0; round < rounds; ++round) {
          const std::string g = "G" + std::to_string(++game);
          auto change = [&](RaceChange::What what, const char* suffix) {
            return RaceChange{what, g, what == RaceChange::Rename ? g + suffix : std::string("desc-") + suffix};
          };
          const RaceChange a = change(pair.A, "a"), b = change(pair.B, "b");
          SCOPED_TRACE(kind->Command + " game " + g + " doors " + (doorA == Door::Api ? "API" : "console") + "/" +
                       (doorB == Door::Api ? "API" : "console"));
          std::map<std::string, std::string> before;
          if (pair.A != RaceChange::Add) {
            ASSERT_EQ("Result=Ok", api.Api(kind->Command + "Add", "Name=" + g));
            before[g] = "";
          }
          std::latch go(2);
          std::string answerB;
          std::thread other([&] {
            go.arrive_and_wait();
            answerB = Send(doorB, *kind, b);
          });
          go.arrive_and_wait();
          const std::string answerA = Send(doorA, *kind, a);
          other.join();

          // The round's games as listed and as stored.
          auto ofRound = [&](const std::map<std::string, std::string>& all) {
            std::map<std::string, std::string> games;
            for (const std::string& name : {g, g + "a", g + "b"})
              if (all.count(name)) games[name] = all.at(name);
            return games;
          };
          const RaceOutcome seen{Made(*kind, answerA), Made(*kind, answerB), ofRound(Listed(*kind))};
          const RaceOutcome ab = Serial(before, a, b, true), ba = Serial(before, a, b, false);
          EXPECT_TRUE(seen == ab || seen == ba) << OutcomeText(seen) << " (answers: " << answerA << " / " << answerB
                                                << "); one after the other: " << OutcomeText(ab) << " or "
                                                << OutcomeText(ba);
          // A refusal gives its reason.
          for (const auto& [made, answer] : {std::pair(seen.OkA, answerA), std::pair(seen.OkB, answerB)}) {
            if (!made) {
              EXPECT_NE("", Reason(answer)) << answer;
            }
          }
          EXPECT_EQ(seen.Games, ofRound(Stored(*kind)));
        }
      }
    }
  }
  // The next start lists exactly what was stored; deleted games stay deleted.
  const std::map<std::string, std::string> ringRows = Stored(rings), trnyRows = Stored(trnys);
  EXPECT_EQ(ringRows, Listed(rings));
  EXPECT_EQ(trnyRows, Listed(trnys));
  ASSERT_EQ(0, api.Stop());
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  EXPECT_EQ(ringRows, Listed(rings));
  EXPECT_EQ(trnyRows, Listed(trnys));
}

void GameChangeRaces::RaceStateChanges(const RaceGameKind& kind) {
  const char* env = std::getenv("CARDHALL_RACE_ROUNDS");
  const int rounds = env && std::atoi(env) > 0 ? std::atoi(env) : 20;
  struct Pair {
    StateChange::What A, B;
    bool Online;  // the game is online before the round
  };
  const Pair pairs[] = {{StateChange::Online, StateChange::Delete, false},
                        {StateChange::Online, StateChange::Rename, false},
                        {StateChange::Online, StateChange::Online, false},
                        {StateChange::Offline, StateChange::Delete, true},
                        {StateChange::Offline, StateChange::Rename, true}};
  const std::pair<Door, Door> doors[] = {{Door::Api, Door::Api}, {Door::Console, Door::Api}, {Door::Api, Door::Console}};
  const std::string thread = kind.Command == "RingGames" ? "DX_Ring (" : "DX_Trny (";
  const char* what[] = {"online", "offline", "delete", "rename"};
  int game = 0;
  for (const Pair& pair : pairs) {
    for (const auto& doorPair : doors) {
      const Door doorA = doorPair.first, doorB = doorPair.second;
      // How the rounds came out: A's change first, B's first, or either (the answers and the games
      // are the same both ways).
      int aFirst = 0, bFirst = 0, either = 0;
      for (int round = 0; round < rounds; ++round) {
        const std::string g = "S" + std::to_string(++game);
        const std::vector<std::string> names = {g, g + "b"};
        // Offline at once and after the hand take turns.
        const StateChange a{pair.A, g, "", round % 2 == 0}, b{pair.B, g, g + "b", round % 2 == 1};
        SCOPED_TRACE(kind.Command + " game " + g + " doors " + (doorA == Door::Api ? "API" : "console") + "/" +
                     (doorB == Door::Api ? "API" : "console"));
        ASSERT_EQ("Result=Ok", api.Api(kind.Command + "Add", "Name=" + g));
        if (pair.Online) {
          ASSERT_EQ("Result=Ok", api.Api(kind.Command + "Online", "Name=" + g));
        }
        const RaceStates before{{g, pair.Online ? RaceState::Online : RaceState::Offline}};
        std::latch go(2);
        std::string answerB;
        std::thread other([&] {
          go.arrive_and_wait();
          answerB = SendState(doorB, kind, b);
        });
        go.arrive_and_wait();
        const std::string answerA = SendState(doorA, kind, a);
        other.join();

        // The round's games once no close is pending (a table or tournament thread that is closing
        // one ends soon).
        std::map<std::string, std::string> listed;
        for (int wait = 0; wait < 1200; ++wait) {
          listed.clear();
          for (const auto& [name, status] : Statuses(kind))
            if (std::find(names.begin(), names.end(), name) != names.end()) listed[name] = status;
          if (std::none_of(listed.begin(), listed.end(), [](const auto& e) { return e.second == "Closing..."; })) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        StateOutcome seen{StateMade(kind, a, answerA), StateMade(kind, b, answerB), {}};
        for (const auto& [name, status] : listed)
          seen.Games[name] = status == "Offline" ? RaceState::Offline : RaceState::Online;
        const std::vector<StateOutcome> serial = SerialStates(before, a, b);
        std::string allowed;
        for (const StateOutcome& o : serial) allowed += "\n  " + StateOutcomeText(o);
        EXPECT_NE(std::find(serial.begin(), serial.end(), seen), serial.end())
            << StateOutcomeText(seen) << " (answers: " << answerA << " / " << answerB << "); one after the other:"
            << allowed;
        bool asA = false, asB = false;
        for (const StateOutcome& o : serial)
          if (o == seen) (o.AFirst ? asA : asB) = true;
        (asA && asB ? either : asA ? aFirst : bFirst) += asA || asB;
        for (const auto& [made, answer] : {std::pair(seen.OkA, answerA), std::pair(seen.OkB, answerB)}) {
          if (!made) {
            EXPECT_NE("", Reason(answer)) << answer;
          }
        }
        std::map<std::string, std::string> stored;
        for (const auto& [name, desc] : Stored(kind))
          if (std::find(names.begin(), names.end(), name) != names.end()) stored[name] = "stored";
        std::map<std::string, std::string> listedNames;
        for (const auto& [name, status] : listed) listedNames[name] = "stored";
        EXPECT_EQ(listedNames, stored);

        // Every game of the round taken offline: then no thread of any of them runs on, above all
        // none of a game no longer listed, which no command could reach.
        for (const auto& [name, state] : seen.Games) {
          if (state == RaceState::Online) {
            EXPECT_EQ("Result=Ok", api.Api(kind.Command + "Offline", "Name=" + name + "&Now=Yes"));
          }
        }
        std::vector<std::string> left;
        for (int wait = 0; wait < 1200; ++wait) {
          left.clear();
          for (const std::string& t : ThreadNames())
            for (const std::string& name : names)
              if (t == thread + name + ")") left.push_back(t);
          if (left.empty()) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(std::vector<std::string>{}, left) << "answers: " << answerA << " / " << answerB;
      }
      std::printf("%s %s / %s through %s / %s: %d rounds as %s first, %d as %s first, %d either way\n",
                  kind.Command.c_str(), what[pair.A], what[pair.B], doorA == Door::Api ? "API" : "console",
                  doorB == Door::Api ? "API" : "console", aFirst, what[pair.A], bFirst, what[pair.B], either);
    }
  }
}

TEST_F(GameChangeRaces, CashTablesPutOnlineOrOfflineWhileDeletedRenamedOrPutOnlineAgainActAsOneAfterTheOther) {
  RaceStateChanges(rings);
}

TEST_F(GameChangeRaces, TournamentsPutOnlineOrOfflineWhileDeletedRenamedOrPutOnlineAgainActAsOneAfterTheOther) {
  RaceStateChanges(trnys);
}

}  // namespace
