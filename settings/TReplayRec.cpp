/*
 * Empties a replay record for the next hand and writes one out as a single JSON object. The append
 * helpers build the object member by member in a fixed order, and the language slot selects which
 * game name and which action captions go in.
 */
#include "settings/TReplayRec.h"

#include "base/Json.h"
#include "base/TextHelpers.h"

namespace {

// Writes one array member, leaving the form of each item to the callback. The member starts with a
// comma, so another member must already stand before it; the name is written without escaping.
template <class Array, class Write>
void AppendArray(std::string& out, const char* name, const Array& items, Write write) {
  out += ",\"";
  out += name;
  out += "\":[";
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    write(out, item);
  }
  out += ']';
}

void AppendText(std::string& out, const char* name, const std::string& text) {
  out += ",\"";
  out += name;
  out += "\":";
  AppendJsonQuoted(out, text);
}

// The number goes in unquoted and unchecked, so the caller must pass text that is already a valid
// JSON number.
void AppendNumber(std::string& out, const char* name, const std::string& number) {
  out += ",\"";
  out += name;
  out += "\":";
  out += number;
}

}  // namespace

void ClearReplayRec(TReplayRec& Replay) {
  // In place: a table clears its record every hand and refills the same strings.
  TReplayRec& r = Replay;
  r.Hand.clear();
  for (std::string& game : r.Game) game.clear();
  r.Board.clear();
  r.Board2.clear();
  r.Rabbit = {};
  r.Dealer = r.BringIn = r.Pots = 0;
  r.Total = r.Rake = TMoney();
  // The plain number arrays are simply overwritten with zeros, while the strings below are cleared
  // one by one to keep their buffers for the next hand.
  r.Seat = {};
  r.Stack = {};
  r.Avatar = {};
  for (int s = 1; s <= 10; ++s) {
    r.Name[s].clear();
    r.AvatarCrc[s].clear();
    r.Cards[s].clear();
    for (auto& action : r.Action) action[s].clear();
  }
}

std::string ReplayToJson(const TReplayRec& Replay, int Language) {
  // A language outside the slots, such as -1, falls back to slot 0, which keeps both lookups by
  // slot within range.
  const size_t slot = (Language >= 0 && Language < kLanguageSlotCount) ? static_cast<size_t>(Language) : 0;
  const auto quoted = [](std::string& out, const std::string& s) { AppendJsonQuoted(out, s); };
  const auto integer = [](std::string& out, int v) { out += IntText(v); };
  const auto money = [](std::string& out, TMoney m) { out += MoneyText(m); };

  // Hand is written without a helper because the first member must not have a comma before it.
  std::string out = "{\"Hand\":";
  AppendJsonQuoted(out, Replay.Hand);
  AppendText(out, "Game", Replay.Game[slot]);
  AppendText(out, "Board", Replay.Board);
  AppendText(out, "Board2", Replay.Board2);
  AppendArray(out, "Rabbit", Replay.Rabbit, [](std::string& o, bool b) { o += JsonBool(b); });
  AppendNumber(out, "Dealer", IntText(Replay.Dealer));
  AppendNumber(out, "BringIn", IntText(Replay.BringIn));
  AppendNumber(out, "Pots", IntText(Replay.Pots));
  AppendNumber(out, "Total", MoneyText(Replay.Total));
  AppendNumber(out, "Rake", MoneyText(Replay.Rake));
  AppendArray(out, "Seat", Replay.Seat, integer);
  AppendArray(out, "Name", Replay.Name, quoted);
  AppendArray(out, "Stack", Replay.Stack, money);
  AppendArray(out, "Avatar", Replay.Avatar, integer);
  AppendArray(out, "AvatarCrc", Replay.AvatarCrc, quoted);
  AppendArray(out, "Cards", Replay.Cards, quoted);
  AppendArray(out, "Action", Replay.Action[slot], quoted);
  out += '}';
  return out;
}
