// The viewer walk: one table packet built and queued to the 9 sessions that watch the table among
// 10,000 sessions (found through the index of open tables; the walk that asks every session is
// measured beside it). A shared packet (Bet),
// a packet with per-viewer lines in three languages (Chat), and, for scale, the lobby chat that
// reaches every logged-in session.
#include <benchmark/benchmark.h>

#include <string>

#include "base/LogSink.h"
#include "sessions/LobbyPackets.h"
#include "sessions/SessionWalk.h"
#include "sessions/TPlayerSession.h"
#include "sessions/TablePackets.h"

namespace {

constexpr int kSessions = 10000;
constexpr int kViewers = 9;

struct Sessions {
  Sessions() {
    SetLogSink([](const std::string&, const std::string&) {}, [](const std::string&) {});
    for (int i = 0; i < kSessions; ++i) {
      char id[9];
      snprintf(id, sizeof id, "%08X", i + 1);
      auto* s = new TPlayerSession(nullptr, id, "10.0.0.1", "");
      s->SetPlayer("Player" + std::to_string(i));
      s->SetLanguage(i % 3);
      // Most sessions watch a table or two of their own; nine watch the one under test.
      if (i % 7 == 0) s->OpenTable("Other " + std::to_string(i % 50), "R");
      if (i % (kSessions / kViewers) == 0 && viewers.size() < kViewers) {
        s->OpenTable("Hold'em 1/2 - Table 3", "R");
        viewers.push_back(s);
      }
      PlayerSessions->AddKeyObject(id, s);
    }
  }
  ~Sessions() { PlayerSessions->Clear(true); }
  // Keeps the queues below their bound, so every iteration queues.
  void Drain() {
    for (TPlayerSession* s : viewers)
      while (!s->QueueNext().empty()) {
      }
  }
  std::vector<TPlayerSession*> viewers;
};

Sessions& World() {
  static Sessions world;
  return world;
}

void BM_Bet_9Viewers_Of_10000(benchmark::State& state) {
  Sessions& w = World();
  int n = 0;
  for (auto _ : state) {
    SendBetPacket("Hold'em 1/2 - Table 3", "R", 4, TMoney::FromRaw(125000));
    if (++n % 500 == 0) w.Drain();
  }
  w.Drain();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Bet_9Viewers_Of_10000)->Unit(benchmark::kMicrosecond);

// For comparison: the same nine viewers found by asking every session whether it watches.
void BM_AskEverySession_10000(benchmark::State& state) {
  World();
  for (auto _ : state) {
    SessionHolds viewers =
        OpenSessionsWhere([](TPlayerSession& s) { return s.IsTableOpen("Hold'em 1/2 - Table 3", "R"); });
    benchmark::DoNotOptimize(viewers);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AskEverySession_10000)->Unit(benchmark::kMicrosecond);

void BM_Chat_9Viewers_Of_10000(benchmark::State& state) {
  Sessions& w = World();
  TLangSlots names, texts;
  FillLanguageSlots(names, "Player7");
  FillLanguageSlots(texts, "nice hand \"sir\" <3");
  int n = 0;
  for (auto _ : state) {
    SendChatPacket("Hold'em 1/2 - Table 3", "R", "#FFFFFF", "", names, texts, false);
    if (++n % 500 == 0) w.Drain();
  }
  w.Drain();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Chat_9Viewers_Of_10000)->Unit(benchmark::kMicrosecond);

void BM_LobbyChat_To_10000(benchmark::State& state) {
  World();
  for (auto _ : state) {
    BroadcastLobbyChatPacket("Player7", "hello lobby", "#FFFFFF", "");
    state.PauseTiming();
    for (const std::string& key : PlayerSessions->GetKeys()) {
      DXHold<TPlayerSession> s(PlayerSessions->GetKeyObject(key));
      if (s) s->QueueClear();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSessions);
}
BENCHMARK(BM_LobbyChat_To_10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
