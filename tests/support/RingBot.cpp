#include "support/RingBot.h"

#include <map>
#include <mutex>

#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "games/CommandRecord.h"
#include "games/RingGameBase.h"
#include "sessions/PlayerPackets.h"

namespace {

std::mutex& BotsLock() {
  static std::mutex lock;
  return lock;
}
std::map<std::string, RingBot*>& Bots() {
  static std::map<std::string, RingBot*> bots;
  return bots;
}

}  // namespace

std::string PacketText(const TPacket& packet, std::string_view name) {
  std::string v = packet.Value(name);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

TMoney PacketMoney(const TPacket& packet, std::string_view name) { return TextToMoney(PacketText(packet, name), TMoney()); }

RingBot::RingBot(RingGameBase& table, std::string player, uint64_t seed, Style style)
    : table_(table), player_(std::move(player)), random_(seed), style_(style) {
  std::lock_guard g(BotsLock());
  Bots()[player_] = this;
}

RingBot::~RingBot() {
  std::lock_guard g(BotsLock());
  auto it = Bots().find(player_);
  if (it != Bots().end() && it->second == this) Bots().erase(it);
}

void RingBot::Install() { SetPlayerPacketTap(&RingBot::Tap, &RingBot::Wanted); }
void RingBot::Uninstall() { SetPlayerPacketTap(nullptr); }

void RingBot::Tap(const std::string& Player, const TPacket& Packet) {
  RingBot* bot = nullptr;
  {
    std::lock_guard g(BotsLock());
    auto it = Bots().find(Player);
    if (it != Bots().end()) bot = it->second;
  }
  if (bot) bot->Receive(Packet);
}

bool RingBot::Wanted(const std::string& Player, std::string_view Id) {
  std::lock_guard g(BotsLock());
  auto it = Bots().find(Player);
  if (it == Bots().end()) return false;
  // A bot plays from Buttons (and picks a mixed game when told to); a test that watches its
  // packets sees them all.
  return Id == "Buttons" || (Id == "MixedChoice" && it->second->chooses_) || it->second->OnPacket;
}

void RingBot::Receive(const TPacket& packet) {
  if (OnPacket) OnPacket(packet);
  std::string_view table, command;
  bool tableSeen = false, commandSeen = false;
  for (const std::string& line : packet) {
    const std::string_view name = LineName(line);
    bool* seen = nullptr;
    std::string_view* to = nullptr;
    if (!tableSeen && SameText(name, "Table")) seen = &tableSeen, to = &table;
    else if (!commandSeen && SameText(name, "Command")) seen = &commandSeen, to = &command;
    if (!to) continue;
    std::string_view v = LineValue(line);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    *to = v;
    *seen = true;
    if (tableSeen && commandSeen) break;
  }
  if (table != table_.GameID()) return;
  if (command == "MixedChoice" && chooses_) {
    const size_t games = ParseJsonArray(packet.Value("Games")).size();
    if (games == 0) return;  // the question closes
    const int pick = static_cast<int>(random_() % games);
    choices_.push_back(pick);
    table_.QueueAdd(CommandRecord("MixedChoice").Text("Player", player_).Int("Choice", std::to_string(pick)).Text());
    return;
  }
  if (command != "Buttons") return;
  ++buttons_;
  const std::string record = Choose(packet);
  if (record.empty()) return;
  ++answers_;
  table_.QueueAdd(record);
}

namespace {

// The fields of a Buttons packet a bot reads, taken in one pass over its lines (the first line of
// each name, any letter case, as TPacket::Value; quotes stripped as PacketText).
struct ButtonsFields {
  std::string_view b1, b2, b3, b4, call, minRaise, maxRaise, chip;
  explicit ButtonsFields(const TPacket& p) {
    struct Want {
      std::string_view name;
      std::string_view* to;
      bool seen;
    } wants[] = {{"Button1", &b1, false}, {"Button2", &b2, false},   {"Button3", &b3, false},
                 {"Button4", &b4, false}, {"Call", &call, false},    {"MinRaise", &minRaise, false},
                 {"MaxRaise", &maxRaise, false}, {"Multiple", &chip, false}};
    for (const std::string& line : p) {
      const std::string_view name = LineName(line);
      for (Want& w : wants) {
        if (w.seen || name.size() != w.name.size() || !SameText(name, w.name)) continue;
        std::string_view v = LineValue(line);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        *w.to = v;
        w.seen = true;
        break;
      }
    }
  }
};

TMoney FieldMoney(std::string_view text) { return TextToMoney(text, TMoney()); }

}  // namespace

std::string RingBot::Choose(const TPacket& b) {
  const Style style = style_.load();
  if (style == Style::Silent) return std::string();
  const ButtonsFields f(b);
  const std::string_view b1 = f.b1, b2 = f.b2, b3 = f.b3, b4 = f.b4;
  const TMoney call = FieldMoney(f.call), minRaise = FieldMoney(f.minRaise), maxRaise = FieldMoney(f.maxRaise),
               chip = FieldMoney(f.chip);
  // The repeated packets of one turn (the warning, a reconnect) carry TimeBank 0 or the bank: a
  // bot answers each; the table takes the first answer and ignores the rest.
  std::string_view button;
  TMoney amount;
  const int roll = static_cast<int>(random_() % 100);
  if (b1.empty() && b2 == "Ready") {
    button = "Ready";  // sat out: back in
  } else if (b1 == "Once" && b3 == "Twice") {
    if (twiceAnswer_ == "-") return std::string();
    button = !twiceAnswer_.empty() ? std::string_view(twiceAnswer_) : roll < 75 ? "Twice" : "Once";  // run it twice, mostly yes
  } else if (b1 == "Muck" && b3 == "Show") {
    button = roll < 70 ? "Muck" : "Show";  // the winner of an uncontested pot
  } else if (b1 == "Bring") {
    if (!b3.empty() && roll < 30 && style == Style::Random) {
      button = b3;
      amount = minRaise;
    } else {
      button = "Bring";
    }
  } else if (b1 == "Fold" && style == Style::AllIn) {
    button = !b3.empty() ? b3 : b2.empty() ? "Fold" : b2;
    if (!b3.empty()) amount = maxRaise;
  } else if (b1 == "Fold") {
    const bool raise = !b3.empty() && style == Style::Random && roll >= 60;
    if (raise) {
      button = (!b4.empty() && roll >= 95) ? b4 : b3;
      if (button == b4 && !b4.empty()) {
        amount = maxRaise;
      } else if (roll >= 90) {
        amount = maxRaise;  // all the way (all-in in the big-bet forms)
      } else {
        TMoney span = maxRaise - minRaise;
        amount = minRaise;
        if (span > TMoney()) {
          const int64_t steps = chip > TMoney() ? span.Raw() / chip.Raw() : span.Raw();
          const int64_t pick = static_cast<int64_t>(random_() % static_cast<uint64_t>(steps + 1));
          amount = minRaise + TMoney::FromRaw(pick * (chip > TMoney() ? chip.Raw() : 1));
        }
      }
    } else if (call > TMoney() && roll < 12 && style == Style::Random) {
      button = "Fold";
    } else {
      button = b2.empty() ? "Fold" : b2;
    }
  } else {
    return std::string();
  }
  std::string amountText = amount.IsZero() ? "0" : MoneyText(amount);
  return CommandRecord("ButtonClick").Text("Player", player_).Text("Button", button).Money("Amount", amountText).Text();
}
