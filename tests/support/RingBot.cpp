#include "support/RingBot.h"

#include <array>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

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
// Looked up for every table packet to every player (a hash, not a tree of string compares: the
// benchmarks count this on the table's thread).
std::unordered_map<std::string, RingBot*>& Bots() {
  static std::unordered_map<std::string, RingBot*> bots;
  return bots;
}

// Bumped (under BotsLock) whenever a bot comes or goes: a thread's copy of the names it asked for
// is good while the count stays.
std::atomic<uint64_t> g_botsChanged{0};

// The bot of a player, or nullptr. A table asks for every packet to every player, the same few
// names over and over: each thread keeps the answers it had until a bot comes or goes, and takes
// the lock only for a name it has not asked for since.
RingBot* FindBot(const std::string& player) {
  struct Seen {
    uint64_t changed = ~0ull;
    std::vector<std::pair<std::string, RingBot*>> bots;
  };
  thread_local Seen seen;
  const uint64_t changed = g_botsChanged.load(std::memory_order_acquire);
  if (seen.changed != changed || seen.bots.size() >= 64) {
    seen.bots.clear();
    seen.changed = changed;
  }
  // Seat names often differ only at the end: the last byte first.
  for (const auto& [name, bot] : seen.bots)
    if (name.size() == player.size() && (name.empty() || name.back() == player.back()) && name == player) return bot;
  RingBot* bot = nullptr;
  {
    std::lock_guard g(BotsLock());
    auto it = Bots().find(player);
    if (it != Bots().end()) bot = it->second;
    // A change since the count was read leaves this answer out of the copy.
    if (g_botsChanged.load(std::memory_order_relaxed) != changed) return bot;
  }
  seen.bots.emplace_back(player, bot);
  return bot;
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
  const std::string head = CommandRecord("ButtonClick").Text("Player", player_).Text();
  if (!head.empty()) clickHead_ = head + "|Button=";
  std::lock_guard g(BotsLock());
  Bots()[player_] = this;
  g_botsChanged.fetch_add(1, std::memory_order_release);
}

RingBot::~RingBot() {
  std::lock_guard g(BotsLock());
  auto it = Bots().find(player_);
  if (it != Bots().end() && it->second == this) Bots().erase(it);
  g_botsChanged.fetch_add(1, std::memory_order_release);
}

void RingBot::Install() { SetPlayerPacketTap(&RingBot::Tap, &RingBot::Wanted); }
void RingBot::Uninstall() { SetPlayerPacketTap(nullptr); }

void RingBot::Tap(const std::string& Player, const TPacket& Packet) {
  if (RingBot* bot = FindBot(Player)) bot->Receive(Packet);
}

bool RingBot::Wanted(const std::string& Player, std::string_view Id) {
  RingBot* bot = FindBot(Player);
  if (!bot) return false;
  // A bot plays from Buttons (and picks a mixed game when told to); a test that watches its
  // packets sees them all.
  return Id == "Buttons" || (Id == "MixedChoice" && bot->chooses_) || bot->OnPacket;
}

// The fields a bot reads, taken in one pass over the packet's lines (the first line of each name,
// any letter case, as TPacket::Value; quotes stripped as PacketText).
struct RingBot::Fields {
  enum { Table, Command, B1, B2, B3, B4, Call, MinRaise, MaxRaise, Chip, Count };
  std::array<std::string_view, Count> at{};
  explicit Fields(const TPacket& p) {
    static constexpr std::array<std::string_view, Count> kNames = {
        "Table", "Command", "Button1", "Button2", "Button3", "Button4", "Call", "MinRaise", "MaxRaise", "Multiple"};
    static_assert(Command + 1 == B1 && B4 + 1 == Call && Call + 1 == MinRaise && MaxRaise + 1 == Chip);
    std::array<bool, Count> seen{};
    int left = Count;
    for (const std::string& line : p) {
      size_t eq = 0;
      bool ascii = true;
      while (eq < line.size() && line[eq] != '=') ascii = ascii && static_cast<unsigned char>(line[eq++]) < 0x80;
      const std::string_view name(line.data(), eq);
      // An ASCII name can only be one of the same length (the names come in three lengths here).
      int from = 0, to = Count;
      if (ascii) {
        switch (name.size()) {
          case 4: from = Call, to = Call + 1; break;
          case 5: from = Table, to = Table + 1; break;
          case 7: from = Command, to = B4 + 1; break;
          case 8: from = MinRaise, to = Chip + 1; break;
          default: from = to = 0;
        }
      }
      for (int k = from; k < to; ++k) {
        if (seen[k] || !(ascii ? SameAsciiText(name, kNames[k]) : SameText(name, kNames[k]))) continue;
        std::string_view v = eq < line.size() ? std::string_view(line).substr(eq + 1) : std::string_view();
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        at[k] = v;
        seen[k] = true;
        --left;
        break;
      }
      if (left == 0) break;
    }
  }
};

void RingBot::Receive(const TPacket& packet) {
  if (OnPacket) OnPacket(packet);
  const Fields f(packet);
  if (f.at[Fields::Table] != table_.GameID()) return;
  const std::string_view command = f.at[Fields::Command];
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
  const std::string record = Choose(f);
  if (record.empty()) return;
  ++answers_;
  table_.QueueAdd(record);
}

namespace {

TMoney FieldMoney(std::string_view text) { return TextToMoney(text, TMoney()); }

}  // namespace

std::string RingBot::Choose(const TPacket& b) {
  if (style_.load() == Style::Silent) return std::string();
  return Choose(Fields(b));
}

std::string RingBot::Choose(const Fields& f) {
  const Style style = style_.load();
  if (style == Style::Silent) return std::string();
  const std::string_view b1 = f.at[Fields::B1], b2 = f.at[Fields::B2], b3 = f.at[Fields::B3], b4 = f.at[Fields::B4];
  const TMoney call = FieldMoney(f.at[Fields::Call]), minRaise = FieldMoney(f.at[Fields::MinRaise]),
               maxRaise = FieldMoney(f.at[Fields::MaxRaise]), chip = FieldMoney(f.at[Fields::Chip]);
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
  const std::string amountText = amount.IsZero() ? "0" : MoneyText(amount);
  return ClickRecord(button, amountText);
}

std::string RingBot::ClickRecord(std::string_view button, std::string_view amount) {
  // The record CommandRecord writes, put together from its fixed head when the values are plain
  // (a bot answers every turn of the benchmarks); anything else goes through CommandRecord.
  auto plain = [](std::string_view v, bool digits) {
    if (v.empty() || v.size() > CommandRecord::kMaxValueBytes) return false;
    for (const char c : v) {
      const auto u = static_cast<unsigned char>(c);
      if (digits ? !((c >= '0' && c <= '9') || c == '.') : (u < 0x20 || u == 0x7F || c == '|')) return false;
    }
    return true;
  };
  const size_t dot = amount.find('.');
  const bool amountPlain = plain(amount, true) && dot != 0 && amount.find('.', dot + 1) == std::string_view::npos &&
                           (dot == std::string_view::npos ? amount.size() <= 13
                                                          : dot <= 13 && amount.size() - dot - 1 >= 1 && amount.size() - dot - 1 <= 4);
  if (clickHead_.empty() || !plain(button, false) || !amountPlain ||
      clickHead_.size() + button.size() + amount.size() + 8 > CommandRecord::kMaxRecordBytes)
    return CommandRecord("ButtonClick").Text("Player", player_).Text("Button", button).Money("Amount", amount).Text();
  std::string record;
  record.reserve(clickHead_.size() + button.size() + amount.size() + 8);
  record.append(clickHead_).append(button).append("|Amount=").append(amount);
  return record;
}
