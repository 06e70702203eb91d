#include "support/RingBot.h"

#include <array>
#include <charconv>
#include <atomic>
#include <cstring>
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

// Two names (or buttons) byte for byte, inline: they are a few bytes, and the library's compare
// is a call for each.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return false;
  return true;
}

// Where a name sits in a thread's copy: a slot picked by its length and its last two bytes (the
// names at one table differ mostly there).
size_t SlotOf(const std::string& name) {
  size_t h = name.size();
  if (!name.empty()) h = h * 131 + static_cast<unsigned char>(name.back());
  if (name.size() > 1) h = h * 131 + static_cast<unsigned char>(name[name.size() - 2]);
  return h & 63;
}

// The bot of a player, or nullptr. A table asks for every packet to every player, the same few
// names over and over: each thread keeps the answers it had until a bot comes or goes, and takes
// the lock only for a name it has not asked for since.
RingBot* FindBot(const std::string& player) {
  struct Seen {
    uint64_t changed = ~0ull;
    std::vector<std::pair<std::string, RingBot*>> bots;  // at most 64
    // Per slot (SlotOf) the place in bots plus one of the name asked for last there; 0 for none.
    // The seats take turns, so a name is found with one compare.
    std::array<uint8_t, 64> at{};
    // Per slot the bot found there last: a name that is that bot's own is answered from the bot
    // itself (which the caller reads next), without the copy's list.
    std::array<RingBot*, 64> hit{};
  };
  thread_local Seen seen;
  const uint64_t changed = g_botsChanged.load(std::memory_order_acquire);
  if (seen.changed != changed || seen.bots.size() >= 64) {
    seen.bots.clear();
    seen.at.fill(0);
    seen.hit.fill(nullptr);
    seen.changed = changed;
  }
  const size_t slot = SlotOf(player);
  if (RingBot* bot = seen.hit[slot]; bot && SameName(bot->Player(), player)) return bot;
  if (const uint8_t j = seen.at[slot]; j != 0 && SameName(seen.bots[j - 1u].first, player)) {
    if (RingBot* bot = seen.bots[j - 1u].second) seen.hit[slot] = bot;
    return seen.bots[j - 1u].second;
  }
  // Seat names often differ only at the end: compared from the last byte.
  for (size_t i = 0; i < seen.bots.size(); ++i) {
    const auto& [name, bot] = seen.bots[i];
    if (SameName(name, player)) {
      seen.at[slot] = static_cast<uint8_t>(i + 1);
      if (bot) seen.hit[slot] = bot;
      return bot;
    }
  }
  RingBot* bot = nullptr;
  {
    std::lock_guard g(BotsLock());
    auto it = Bots().find(player);
    if (it != Bots().end()) bot = it->second;
    // A change since the count was read leaves this answer out of the copy.
    if (g_botsChanged.load(std::memory_order_relaxed) != changed) return bot;
  }
  seen.bots.emplace_back(player, bot);
  seen.at[slot] = static_cast<uint8_t>(seen.bots.size());
  if (bot) seen.hit[slot] = bot;
  return bot;
}

// A button as one word: its length and its first seven bytes (the buttons offered differ there;
// a match is confirmed on the whole name).
uint64_t ButtonKey(std::string_view button) {
  uint64_t key = button.size() & 0xFF;
  const size_t n = button.size() < 7 ? button.size() : 7;
  for (size_t i = 0; i < n; ++i) key |= static_cast<uint64_t>(static_cast<unsigned char>(button[i])) << (8 * (i + 1));
  return key;
}

// Set once any bot is given a watcher (and never cleared: the tap then only asks more).
std::atomic<bool> g_watched{false};

}  // namespace

RingBot::Watcher& RingBot::Watcher::operator=(std::function<void(const TPacket&)> f) {
  if (f) g_watched.store(true);
  call = std::move(f);
  return *this;
}

std::string PacketText(const TPacket& packet, std::string_view name) {
  std::string v = packet.Value(name);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

TMoney PacketMoney(const TPacket& packet, std::string_view name) { return TextToMoney(PacketText(packet, name), TMoney()); }

RingBot::RingBot(Route route, std::string player, uint64_t seed, Style style)
    : route_(std::move(route)), player_(std::move(player)), random_(seed), style_(style) {
  click_.Text("Player", player_);
  const std::string head = click_.Text();
  if (!head.empty()) clickHead_ = head + "|Button=";
  std::lock_guard g(BotsLock());
  Bots()[player_] = this;
  g_botsChanged.fetch_add(1, std::memory_order_release);
}

RingGameBase* RingBot::TableOf(std::string_view id) const {
  if (route_) return route_(id);
  return table_->IsGame(id) ? table_ : nullptr;
}

RingBot::RingBot(RingGameBase& table, std::string player, uint64_t seed, Style style)
    : RingBot(Route{}, std::move(player), seed, style) {
  table_ = &table;
}

RingBot::~RingBot() {
  std::lock_guard g(BotsLock());
  auto it = Bots().find(player_);
  if (it != Bots().end() && it->second == this) Bots().erase(it);
  g_botsChanged.fetch_add(1, std::memory_order_release);
}

void RingBot::Install() {
  SetPlayerPacketTap(&RingBot::Tap, &RingBot::Wanted, &RingBot::TapButtons, &RingBot::WantedKind);
}
void RingBot::Uninstall() { SetPlayerPacketTap(nullptr); }

void RingBot::Tap(const std::string& Player, const TPacket& Packet) {
  if (RingBot* bot = FindBot(Player)) bot->Receive(Packet);
}

bool RingBot::TapButtons(const std::string& Player, const ButtonsOffer& Offer) {
  // Every bot plays from Buttons: the one lookup answers Wanted too.
  RingBot* bot = FindBot(Player);
  if (!bot) return false;
  bot->Receive(Offer);
  return true;
}

bool RingBot::WantedKind(std::string_view Id) {
  return Id == "Buttons" || Id == "MixedChoice" || g_watched.load();
}

bool RingBot::Wanted(const std::string& Player, std::string_view Id) {
  if (!WantedKind(Id)) return false;
  RingBot* bot = FindBot(Player);
  if (!bot) return false;
  // A bot plays from Buttons (and picks a mixed game when told to); a test that watches its
  // packets sees them all.
  return Id == "Buttons" || (Id == "MixedChoice" && bot->chooses_) || bot->OnPacket;
}

// The fields a bot reads: the first line of each name, any letter case, as TPacket::Value; quotes
// stripped as PacketText.
struct RingBot::Fields {
  enum { Table, Command, B1, B2, B3, B4, Call, MinRaise, MaxRaise, Chip, Count };
  std::array<std::string_view, Count> at{};
  explicit Fields(const TPacket& p) {
    if (!InWrittenOrder(p)) Search(p);
  }
  // Read by searching the lines for the names (one pass).
  void Search(const TPacket& p);

 private:
  static std::string_view Unquoted(std::string_view v) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
  }
  // The packet as the table writes it: its lines up to the last one read carry exactly the
  // catalogue's names in the catalogue's order, so each name's first line is its place and the
  // values are read from there without a search. Any other packet is searched.
  bool InWrittenOrder(const TPacket& p) {
    static constexpr std::array<std::string_view, 14> kLayout = {
        "Command", "Table", "Type", "Button1", "Button2", "Button3", "Button4",
        "Preflop", "BringIn", "Call", "MinRaise", "MaxRaise", "IncRaise", "Multiple"};
    static constexpr std::array<int, 14> kField = {Command, Table, -1, B1, B2, B3, B4, -1, -1, Call, MinRaise, MaxRaise, -1, Chip};
    if (p.size() < kLayout.size()) return false;
    for (size_t i = 0; i < kLayout.size(); ++i) {
      const std::string& line = p[i];
      const std::string_view name = kLayout[i];
      if (line.size() <= name.size() || line[name.size()] != '=' || line.compare(0, name.size(), name) != 0) return false;
    }
    for (size_t i = 0; i < kLayout.size(); ++i)
      if (kField[i] >= 0) at[static_cast<size_t>(kField[i])] = Unquoted(std::string_view(p[i]).substr(kLayout[i].size() + 1));
    return true;
  }
};

void RingBot::Fields::Search(const TPacket& p) {
  static constexpr std::array<std::string_view, Count> kNames = {
      "Table", "Command", "Button1", "Button2", "Button3", "Button4", "Call", "MinRaise", "MaxRaise", "Multiple"};
  static_assert(Command + 1 == B1 && B4 + 1 == Call && Call + 1 == MinRaise && MaxRaise + 1 == Chip);
  std::array<bool, Count> seen{};
  int left = Count;
  for (const std::string& line : p) {
    const void* found = std::memchr(line.data(), '=', line.size());
    const size_t eq = found ? static_cast<size_t>(static_cast<const char*>(found) - line.data()) : line.size();
    const std::string_view name(line.data(), eq);
    unsigned char any = 0;
    for (const char c : name) any |= static_cast<unsigned char>(c);
    // An ASCII name can only be the one of its length and letters (picked without regard to
    // case, then compared whole); any other is compared with each.
    int from = 0, to = Count;
    if (any < 0x80) {
      from = to = 0;
      const auto lower = [&](size_t i) { return static_cast<char>(name[i] | 0x20); };
      int k = -1;
      switch (name.size()) {
        case 4: k = Call; break;
        case 5: k = Table; break;
        case 7:
          if (lower(0) == 'c') k = Command;
          else if (name[6] >= '1' && name[6] <= '4') k = B1 + (name[6] - '1');
          break;
        case 8:
          k = lower(2) == 'n' ? MinRaise : lower(2) == 'x' ? MaxRaise : Chip;
          break;
        default: break;
      }
      if (k >= 0) from = k, to = k + 1;
    }
    for (int k = from; k < to; ++k) {
      if (seen[k] || !(any < 0x80 ? SameAsciiText(name, kNames[k]) : SameText(name, kNames[k]))) continue;
      at[k] = Unquoted(eq < line.size() ? std::string_view(line).substr(eq + 1) : std::string_view());
      seen[k] = true;
      --left;
      break;
    }
    if (left == 0) break;
  }
}

void RingBot::Receive(const TPacket& packet) {
  if (OnPacket) OnPacket(packet);
  const Fields f(packet);
  RingGameBase* table = TableOf(f.at[Fields::Table]);
  if (!table) return;
  const std::string_view command = f.at[Fields::Command];
  if (command == "MixedChoice" && chooses_) {
    const size_t games = ParseJsonArray(packet.Value("Games")).size();
    if (games == 0) return;  // the question closes
    const int pick = static_cast<int>(random_() % games);
    choices_.push_back(pick);
    table->QueueAdd(CommandRecord("MixedChoice").Text("Player", player_).Int("Choice", std::to_string(pick)).Text());
    return;
  }
  if (command != "Buttons") return;
  Count(buttons_);
  Click click;
  if (!Decide(Seen(f), click)) return;
  Answer(*table, click);
}

void RingBot::Receive(const ButtonsOffer& offer) {
  // A test that watches the bot's packets sees the lines a session would get.
  if (OnPacket) {
    TPacket packet;
    offer.Write(packet);
    Receive(packet);
    return;
  }
  RingGameBase* table = TableOf(offer.Table);
  if (!table) return;
  Count(buttons_);
  Click click;
  if (!Decide(Seen(offer), click)) return;
  Answer(*table, click);
}

void RingBot::Answer(RingGameBase& table, const Click& click) {
  // The record a session would queue: the checked head kept, the button and the amount written
  // after it, handed over already split (the table copies it into its queue without reading it).
  // The kept records are found by their buttons' keys, a few words side by side, and only the
  // one found is read.
  const uint64_t key = ButtonKey(click.button);
  Kept* kept = nullptr;
  for (size_t i = 0; i < kept_.size(); ++i)
    if (keptKeys_[i] == key && SameName(kept_[i].button, click.button)) {
      kept = &kept_[i];
      break;
    }
  // A handful of buttons are offered; any beyond them share click_.
  if (!kept && kept_.size() < keptKeys_.size()) {
    keptKeys_[kept_.size()] = key;
    kept = &kept_.emplace_back();
    kept->button.assign(click.button);
    kept->record = click_.Keep(2);
  }
  CommandRecord& record = kept ? kept->record : click_;
  if (!kept || !kept->written || kept->amount != click.amount) {
    char digits[32];
    record.Keep(2).Text("Button", click.button).Money("Amount", AmountText(click.amount, digits));
    if (kept) {
      kept->amount = click.amount;
      kept->written = true;
    }
  }
  if (!record.Ok()) return;
  Count(answers_);
  table.QueueAdd(record);
}

std::string_view RingBot::AmountText(TMoney amount, char (&digits)[32]) {
  if (amount.IsZero()) return "0";
  if (!amount.HasFraction()) {
    const auto res = std::to_chars(digits, digits + sizeof digits, amount.WholeUnits());
    return std::string_view(digits, static_cast<size_t>(res.ptr - digits));
  }
  amountText_ = MoneyText(amount);
  return amountText_;
}

namespace {

TMoney FieldMoney(std::string_view text) { return TextToMoney(text, TMoney()); }

// An amount as reading its MoneyText gives it back: in whole cents.
TMoney AsRead(TMoney amount) { return amount.HasFraction() ? amount.RoundedToCents() : amount; }

}  // namespace

RingBot::Seen::Seen(const Fields& f)
    : b1(f.at[Fields::B1]),
      b2(f.at[Fields::B2]),
      b3(f.at[Fields::B3]),
      b4(f.at[Fields::B4]),
      call(FieldMoney(f.at[Fields::Call])),
      minRaise(FieldMoney(f.at[Fields::MinRaise])),
      maxRaise(FieldMoney(f.at[Fields::MaxRaise])),
      chip(FieldMoney(f.at[Fields::Chip])) {}

// The lines carry the amounts in cents (MoneyText): read here as they would be read from there.
RingBot::Seen::Seen(const ButtonsOffer& o)
    : b1(o.Button1),
      b2(o.Button2),
      b3(o.Button3),
      b4(o.Button4),
      call(AsRead(o.Call)),
      minRaise(AsRead(o.MinRaise)),
      maxRaise(AsRead(o.MaxRaise)),
      chip(AsRead(o.Multiple)) {}

std::string RingBot::Choose(const TPacket& b) {
  if (style_.load() == Style::Silent) return std::string();
  Click click;
  if (!Decide(Seen(Fields(b)), click)) return std::string();
  char digits[32];
  return ClickRecord(click.button, AmountText(click.amount, digits));
}

std::string RingBot::Choose(const ButtonsOffer& b) {
  if (style_.load() == Style::Silent) return std::string();
  Click click;
  if (!Decide(Seen(b), click)) return std::string();
  char digits[32];
  return ClickRecord(click.button, AmountText(click.amount, digits));
}

bool RingBot::Decide(const Seen& f, Click& click) {
  const Style style = style_.load();
  if (style == Style::Silent) return false;
  const std::string_view b1 = f.b1, b2 = f.b2, b3 = f.b3, b4 = f.b4;
  auto call = [&] { return f.call; };
  auto minRaise = [&] { return f.minRaise; };
  auto maxRaise = [&] { return f.maxRaise; };
  auto chip = [&] { return f.chip; };
  // The repeated packets of one turn (the warning, a reconnect) carry TimeBank 0 or the bank: a
  // bot answers each; the table takes the first answer and ignores the rest.
  std::string_view& button = click.button;
  TMoney& amount = click.amount;
  const int roll = static_cast<int>(random_() % 100);
  if (b1.empty() && b2 == "Ready") {
    button = "Ready";  // sat out: back in
  } else if (b1 == "Once" && b3 == "Twice") {
    if (twiceAnswer_ == "-") return false;
    button = !twiceAnswer_.empty() ? std::string_view(twiceAnswer_) : roll < 75 ? "Twice" : "Once";  // run it twice, mostly yes
  } else if (b1 == "Muck" && b3 == "Show") {
    button = roll < 70 ? "Muck" : "Show";  // the winner of an uncontested pot
  } else if (b1 == "Bring") {
    if (!b3.empty() && roll < 30 && style == Style::Random) {
      button = b3;
      amount = minRaise();
    } else {
      button = "Bring";
    }
  } else if (b1 == "Fold" && style == Style::AllIn) {
    button = !b3.empty() ? b3 : b2.empty() ? "Fold" : b2;
    if (!b3.empty()) amount = maxRaise();
  } else if (b1 == "Fold" && (style == Style::Table || style == Style::Calm)) {
    // Facing a bet: fold 45 %, call 45 %, raise 10 %; with nothing to call: check 75 %, bet 25 %.
    // A raise is one to three minimum raises; one in a hundred of them goes all the way. A calm bot
    // never raises a bet nor goes all-in, so that its deep stack never busts.
    const bool facing = call() > TMoney();
    if (!b3.empty() && roll >= (facing ? 90 : 75) && !(facing && style == Style::Calm)) {
      button = b3;
      const int size = static_cast<int>(random_() % 100);
      amount = size == 0 && style == Style::Table ? maxRaise() : minRaise() * (1 + size % 3);
      if (amount > maxRaise()) amount = maxRaise();
    } else if (facing && roll < 45) {
      button = "Fold";
    } else {
      button = b2.empty() ? "Fold" : b2;
    }
  } else if (b1 == "Fold") {
    const bool raise = !b3.empty() && style == Style::Random && roll >= 60;
    if (raise) {
      button = (!b4.empty() && roll >= 95) ? b4 : b3;
      if (button == b4 && !b4.empty()) {
        amount = maxRaise();
      } else if (roll >= 90) {
        amount = maxRaise();  // all the way (all-in in the big-bet forms)
      } else {
        const TMoney low = minRaise(), step = chip();
        TMoney span = maxRaise() - low;
        amount = low;
        if (span > TMoney()) {
          const int64_t steps = step > TMoney() ? span.Raw() / step.Raw() : span.Raw();
          const int64_t pick = static_cast<int64_t>(random_() % static_cast<uint64_t>(steps + 1));
          amount = low + TMoney::FromRaw(pick * (step > TMoney() ? step.Raw() : 1));
        }
      }
    } else if (roll < 12 && style == Style::Random && call() > TMoney()) {
      button = "Fold";
    } else {
      button = b2.empty() ? "Fold" : b2;
    }
  } else {
    return false;
  }
  return true;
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
