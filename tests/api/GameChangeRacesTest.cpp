// Two changes of one game sent at once, from the API over HTTP and from the console over its
// WebSocket, for cash tables and tournaments: the answers and what is listed afterwards are those of
// the two changes made one after the other (in either order), the list and the stored rows agree
// (names and values) after every round, and the next start of the server lists exactly what was
// stored.
#include <gtest/gtest.h>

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
    std::string lines;
    for (const std::string& line : ParseJsonArray(p.Value("Message"))) lines += (lines.empty() ? "" : "|") + line;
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

}  // namespace
