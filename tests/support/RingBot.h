#pragma once
// A test and benchmark player for cash tables: it answers each Buttons packet of its player with a
// seeded random legal action (fold, check, call, bet or raise between MinRaise and MaxRaise,
// sometimes all-in), queued on the table exactly as a client's session queues its ButtonClick.
// The bots see their packets through the one-player packet tap (sessions/PlayerPackets.h), so
// their players must have no session; they take Buttons as its fields, and read the same values
// from them that the packet's lines hold (a bot with a watcher gets the lines). Bots answer on the
// thread that sent the packet (the table's).
//
// Use: RingBot::Install() once, then one RingBot per seated player (it registers itself by name and
// unregisters when destroyed); RingBot::Uninstall() when done. The table must outlive its bots.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/Json.h"
#include "base/Money.h"
#include "games/CommandRecord.h"
#include "sessions/ButtonsOffer.h"

class RingGameBase;

class RingBot {
 public:
  // What a bot does with a Buttons packet; the default plays at random, raising often and by any
  // amount up to all its chips, so stacks bust most hands. Table plays as a cash table's players
  // mostly do: folds often to a bet, raises seldom and by a few minimum raises, goes all-in rarely;
  // Calm the same without raises of a bet or all-ins.
  // AllIn raises as far as the buttons let it and otherwise calls or checks, so scripted hands
  // reach an all-in at once.
  enum class Style { Random, Passive, Silent, AllIn, Table, Calm };

  RingBot(RingGameBase& table, std::string player, uint64_t seed, Style style = Style::Random);
  // A bot that plays at whichever table asks it (a tournament moves its players between tables):
  // route gives the table of a table id (null: not one of its tables).
  using Route = std::function<RingGameBase*(std::string_view)>;
  RingBot(Route route, std::string player, uint64_t seed, Style style = Style::Random);
  ~RingBot();
  RingBot(const RingBot&) = delete;
  RingBot& operator=(const RingBot&) = delete;

  static void Install();
  static void Uninstall();

  const std::string& Player() const { return player_; }
  void SetStyle(Style style) { style_.store(style); }
  // The answer to the run-it-twice question ("Once" or "Twice"); empty (the default) answers at
  // random, "-" not at all. Set before the bot plays.
  void SetTwiceAnswer(std::string answer) { twiceAnswer_ = std::move(answer); }
  // Answers the mixed-choice question with a seeded pick of the offered games (off by default:
  // the choice then times out). Set before the bot plays.
  void SetChooses(bool chooses) { chooses_ = chooses; }
  // The games picked so far, as the indexes sent (table thread; read them once the table waits).
  const std::vector<int>& Choices() const { return choices_; }
  // Turns answered, and the last Buttons packet seen (for tests).
  int Answers() const { return answers_.load(); }
  int ButtonsSeen() const { return buttons_.load(); }
  // Called (on the table's thread) with every packet the bot sees, before it answers. Until a
  // watcher is first set on any bot, the tap refuses the packets bots do not play from (Clear,
  // NextMove ...) without looking the player up.
  struct Watcher {
    std::function<void(const TPacket&)> call;
    Watcher& operator=(std::function<void(const TPacket&)> f);
    explicit operator bool() const { return static_cast<bool>(call); }
    void operator()(const TPacket& p) const { call(p); }
  };
  Watcher OnPacket;

  // The choice for one Buttons packet as the record a session would queue; empty for none.
  std::string Choose(const TPacket& buttons);
  // The same for the packet's fields (what the bot plays from): equal to Choose of the packet
  // that Write makes of them, from a bot in the same state.
  std::string Choose(const ButtonsOffer& buttons);
  // The ButtonClick record of this bot's player, as CommandRecord writes it; empty when refused.
  std::string ClickRecord(std::string_view button, std::string_view amount);

 private:
  static void Tap(const std::string& Player, const TPacket& Packet);
  static bool TapButtons(const std::string& Player, const ButtonsOffer& Offer);
  static bool Wanted(const std::string& Player, std::string_view Id);
  static bool WantedKind(std::string_view Id);
  struct Fields;
  // What a choice reads of a Buttons packet: its buttons, and its amounts as their texts read.
  struct Seen {
    std::string_view b1, b2, b3, b4;
    TMoney call, minRaise, maxRaise, chip;
    explicit Seen(const Fields& f);
    explicit Seen(const ButtonsOffer& o);
  };
  // A choice: the button (a view into the packet or a constant) and the amount (zero for none).
  struct Click {
    std::string_view button;
    TMoney amount;
  };
  void Receive(const TPacket& packet);
  void Receive(const ButtonsOffer& offer);
  // Queues the click (the kept record refilled only when the click differs from the last one).
  void Answer(RingGameBase& table, const Click& click);
  // MoneyText(amount) ("0" for none), in digits when whole, else in amountText_.
  std::string_view AmountText(TMoney amount, char (&digits)[32]);
  bool Decide(const Seen& seen, Click& click);

  RingGameBase* table_ = nullptr;
  Route route_;
  // The table of the packet's id: the bot's own, or the one its route names.
  RingGameBase* TableOf(std::string_view id) const;
  std::string player_;
  std::mt19937_64 random_;
  std::atomic<Style> style_;
  // Counted on the table's thread alone and read by tests elsewhere: atomic for the reader, but
  // bumped without a locked add (one per action otherwise).
  std::atomic<int> answers_{0}, buttons_{0};
  static void Count(std::atomic<int>& n) { n.store(n.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
  std::string twiceAnswer_;
  std::atomic<bool> chooses_{false};
  std::vector<int> choices_;
  // "Command=ButtonClick|Player=" + the player + "|Button=", as CommandRecord writes it; empty when
  // it refuses the name.
  std::string clickHead_;
  // The ButtonClick record: its head (Command and Player) checked once, the rest refilled per
  // click (Keep).
  CommandRecord click_{"ButtonClick"};
  // The last record of each button clicked (a fold, a check, a call of the same amount repeat
  // often): queued again as it is when the click repeats.
  struct Kept {
    std::string button;
    TMoney amount;
    bool written = false;  // the record holds button and amount
    CommandRecord record{"ButtonClick"};
  };
  std::vector<Kept> kept_;
  // The key (ButtonKey) of each kept record's button, in kept_'s order; at most this many kept.
  std::array<uint64_t, 8> keptKeys_{};
  std::string amountText_;
};

// A packet value without its JSON quotes.
std::string PacketText(const TPacket& packet, std::string_view name);
TMoney PacketMoney(const TPacket& packet, std::string_view name);
