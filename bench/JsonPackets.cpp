// Writing and reading typical packets: a table update of the size the engines send every
// action, and a client response.
#include <benchmark/benchmark.h>

#include "base/Json.h"

namespace {

// Builds the sample that both the writing and the parsing benchmark use, so their figures are for
// the same content. Each seat is turned into its own JSON text first, and those nine texts then
// become the elements of the Seats array.
TPacket TablePacket() {
  TPacket p;
  p.AddText("Command", "Table");
  p.AddText("Table", "Hold'em 1/2 - Table 3");
  p.AddText("Type", "R");
  p.AddInt("PNum", 123456);
  p.AddInt("Hand", 9876543);
  p.Add("Board", JsonArray({"12", "37", "5", "0", "0"}, false));
  p.AddText("Pot", "1,234.50");
  std::vector<std::string> seats;
  for (int s = 1; s <= 9; ++s) {
    TPacket seat;
    seat.AddInt("Seat", s);
    seat.AddText("Player", "Player/" + std::to_string(s));
    seat.AddText("Chips", "250.00");
    // The remainder is 0 for seats 3, 6 and 9, which fold; the other six call.
    seat.AddText("Action", s % 3 ? "Call" : "Fold");
    seat.AddBool("Dealer", s == 4);
    seats.push_back(seat.Json());
  }
  p.Add("Seats", JsonArray(seats, false));
  // The bytes E2 80 94 are a UTF-8 dash, and the quotation marks have to be escaped in JSON, so
  // the writer meets more than plain letters here.
  p.AddText("Message", "Bob raises to 12 \xE2\x80\x94 \"nice\" <hand>");
  return p;
}

void BM_JsonObject_TablePacket(benchmark::State& state) {
  TPacket p = TablePacket();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string json = JsonObject(p);
    // Summed from the real output, as the length is known only once the text is written.
    bytes += json.size();
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsonObject_TablePacket);

void BM_ParseJsonObject_TablePacket(benchmark::State& state) {
  // Written once before the loop, so only the parsing is timed.
  std::string json = TablePacket().Json();
  for (auto _ : state) {
    TPacket p = ParseJsonObject(json);
    benchmark::DoNotOptimize(p);
  }
  state.SetBytesProcessed(static_cast<int64_t>(json.size() * state.iterations()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseJsonObject_TablePacket);

void BM_ParseJsonObject_ClientResponse(benchmark::State& state) {
  // In a raw literal the backslash stays in the text, so the parser has to decode the escaped
  // slash in 1\/2.
  const std::string json =
      R"({"Response":"Action","PNum":4711,"Table":"Hold'em 1\/2 - Table 3","Type":"R","Action":"Raise","Amount":"12.50","Hash":"0A1B2C3D"})";
  for (auto _ : state) {
    TPacket p = ParseJsonObject(json);
    benchmark::DoNotOptimize(p.Value("Response"));
  }
  state.SetBytesProcessed(static_cast<int64_t>(json.size() * state.iterations()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseJsonObject_ClientResponse);

void BM_JsonQuote_ChatLine(benchmark::State& state) {
  // The letter t is no hex digit, so it ends the escape before it and the text holds two separate
  // UTF-8 letters around it.
  const std::string text = "Good luck all! \xC3\xA9t\xC3\xA9 http://example.com/x \"quoted\"";
  for (auto _ : state) benchmark::DoNotOptimize(JsonQuote(text));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsonQuote_ChatLine);

}  // namespace

BENCHMARK_MAIN();
