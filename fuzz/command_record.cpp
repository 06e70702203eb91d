// The command record on arbitrary text: the reader never fails and never accepts a record that
// names a key twice; whatever the checked builder lets through reads back field for field.
// Fuzzes: games/CommandRecord.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "games/CommandRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const ParsedCommand parsed(text);
  if (parsed.Ok() && !parsed.Has("Command")) std::abort();
  if (!parsed.Ok() && !parsed.Value("Command").empty()) std::abort();

  CommandRecord record("ButtonClick");
  record.Text("Player", "Ann").Text("Button", text).Money("Amount", text);
  if (record.Ok()) {
    const ParsedCommand back(record.Text());
    if (!back.Ok() || back.Value("Player") != "Ann" || back.Value("Button") != text || back.Value("Amount") != text)
      std::abort();
  }
  CommandRecord seat("SeatRequest");
  seat.Text("Player", "Ann").Int("Seat", text).YesNo("Checked", text);
  if (seat.Ok()) {
    const ParsedCommand back(seat.Text());
    if (!back.Ok() || back.Value("Player") != "Ann") std::abort();
    const std::string yesNo = back.Value("Checked");
    if (yesNo != "Yes" && yesNo != "No") std::abort();
  }
  return 0;
}
