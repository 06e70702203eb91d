/*
 * Finds a player's session by name and queues one packet on it, and answers questions about a
 * player from the session, account, game, tournament and blacklist lists. Sends take one of two
 * paths. ToPlayer needs the session and otherwise drops the packet, which suits packets that read
 * or change the session, such as masked cards or the seat lists. WriteAtTable builds a packet for
 * the session too, but without one it offers the packet to the process-wide tap, if installed. The
 * four tap pointers are shared by all threads, and Tap has to be read before the other three.
 */
#include "sessions/PlayerPackets.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "accounts/TAccountData.h"
#include "accounts/TBlacklistData.h"
#include "accounts/TPlayerData.h"
#include "base/NetHelpers.h"
#include "base/Random.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "base/XmlText.h"
#include "games/RingGameBase.h"
#include "games/TournamentBase.h"
#include "sessions/CardMasking.h"
#include "sessions/LobbyPackets.h"
#include "sessions/PacketCatalogue.h"
#include "sessions/SessionIndex.h"
#include "sessions/SessionWalk.h"
#include "settings/LangVars.h"
#include "settings/TGlobalVar.h"

namespace {

// Builds the packet for the player's session and queues it; nothing without a session.
template <class Build>
void ToPlayer(const std::string& Player, Build build) {
  // The hold stays in scope until build returns, so the reference build gets must not be kept
  // beyond the call.
  DXHold<TPlayerSession> session = OpenPlayerSession(Player);
  if (session) build(*session);
}

// Starts a packet with the two fields that name a table; callers chain their own fields after
// them. Packets without a Type field start from PacketBuilder directly.
PacketBuilder AtTable(std::string_view id, const std::string& Table, const std::string& Type) {
  PacketBuilder b(id);
  b.Text("Table", Table).Text("Type", Type);
  return b;
}

// Tap is the switch for the group: readers load it first and look at the other three only when it
// is not null. Its acquire load pairs with the release store in SetPlayerPacketTap.
std::atomic<PlayerPacketTap> Tap{nullptr};
std::atomic<PlayerPacketWanted> Wanted{nullptr};
std::atomic<PlayerButtonsTap> ButtonsTap{nullptr};
std::atomic<PlayerPacketKindWanted> KindsTap{nullptr};

// The packet is written only once it has a receiver: the player's session, else the tap when it
// wants this packet of this player. write(TPacket&) fills the packet's lines; handOver(), when it
// returns a value, has offered the packet to the tap in another form (which took it or not, and
// answered for Wanted), and nothing is written.
template <class Write, class HandOver>
void WriteAtTable(const std::string& Player, std::string_view id, Write write, HandOver handOver) {
  // A session always wins over the tap: a player who is logged in is never reported to it from
  // here.
  DXHold<TPlayerSession> session = OpenPlayerSession(Player);
  if (session) {
    TPacket packet;
    write(packet);
    session->SendPacket(packet);
  } else if (PlayerPacketTap tap = Tap.load(std::memory_order_acquire)) {
    // The other form is offered before Wanted is asked. An optional that holds false is still a
    // value and ends the send, while an empty one goes on to the written packet.
    if (handOver().has_value()) return;
    const PlayerPacketWanted wanted = Wanted.load(std::memory_order_acquire);
    if (wanted && !wanted(Player, id)) return;
    // The tap reads the packet during the call only: the thread's lines are refilled for each
    // one (a tap that sends again from inside gets a packet of its own).
    thread_local TPacket lines;
    // True while a call further up this thread's stack is writing or showing the shared lines.
    // Refilling them then would change the packet under the tap that is still reading it.
    thread_local bool inUse = false;
    if (inUse) {
      TPacket packet;
      write(packet);
      tap(Player, packet);
      return;
    }
    inUse = true;
    // Clears the flag on every way out, a throwing write or tap included. Otherwise each later
    // send on this thread would take the nested branch and build a packet of its own.
    struct Release {
      bool& flag;
      ~Release() { flag = false; }
    } release{inUse};
    // The shared packet still holds the previous send's lines here, so write has to replace the
    // contents and not append to them.
    write(lines);
    tap(Player, lines);
  }
}

// For packets with no second form: the empty optional makes the send go straight on to the Wanted
// question.
template <class Write>
void WriteAtTable(const std::string& Player, std::string_view id, Write write) {
  WriteAtTable(Player, id, write, [] { return std::optional<bool>(); });
}

// The same with the packet's PacketBuilder: build returns it.
template <class Build>
void SendAtTable(const std::string& Player, std::string_view id, Build build) {
  // build runs inside write, so its fields are put together only after a receiver was found. It
  // captures the caller's arguments by reference, which works because the send finishes before the
  // caller returns.
  WriteAtTable(Player, id, [&](TPacket& out) { build().PacketInto(out); });
}

// What a searcher sees: every game as "Administrator", else the games whose visibility
// permission the searcher's account holds. A searcher without an account holds no permission:
// only the games open to all, and those closed only to the holders of a permission, count.
class SearchVisibility {
 public:
  // The name is compared exactly, letter case included, and the match skips the account lookup.
  // For others the account is fetched once and kept for the whole search, so the games do not each
  // look it up again.
  explicit SearchVisibility(const std::string& Searcher) : all_(Searcher == "Administrator") {
    if (!all_ && AccountList) account_ = DXHold<TAccountData>(AccountList->GetKeyObject(Searcher));
  }
  bool Counts(const std::string& perm) {
    if (all_) return true;
    if (account_) return account_->HasPermission(perm);
    // Without an account, "" and " -VIP" count and "VIP" does not. The empty test has to come
    // before the look at the first character.
    const std::string trimmed = Trim(perm);
    return trimmed.empty() || trimmed[0] == '-';
  }

 private:
  bool all_;
  // Empty for "Administrator", for a name without an account and when there is no account list;
  // Counts tells the first case apart by all_.
  DXHold<TAccountData> account_;
};

// An IPv6 address or pattern in one spelling: eight groups, "::" expanded, lower case, no leading
// zeros ("*" groups kept), so that "2001:DB8::5", "2001:db8:0:0:0:0:0:5" and an address the
// connection wrote compressed all compare alike. Anything else comes back as it was.
std::string FullIPv6(const std::string& text) {
  // Text without a colon, such as an IPv4 address or a host name, is left alone.
  if (text.find(':') == std::string::npos) return text;
  std::vector<std::string> left, right;
  const size_t gap = text.find("::");
  // Two gaps could be filled in more than one way, so such text is not expanded. Searching from
  // gap + 1 catches ":::" as well.
  if (gap != std::string::npos && text.find("::", gap + 1) != std::string::npos) return text;
  const std::string head = gap == std::string::npos ? text : text.substr(0, gap);
  const std::string tail = gap == std::string::npos ? std::string() : text.substr(gap + 2);
  if (!head.empty()) left = SplitText(head, ":");
  if (!tail.empty()) right = SplitText(tail, ":");
  const size_t given = left.size() + right.size();
  // Without a gap there must be exactly eight groups; with one, eight or fewer.
  if (given > 8 || (gap == std::string::npos && given != 8)) return text;
  std::vector<std::string> groups = left;
  // The gap becomes as many zero groups as are lacking. For "a:b::5", left has 2 groups and right
  // 1, so given is 3 and five "0" groups go between them: a:b:0:0:0:0:0:5.
  groups.insert(groups.end(), 8 - given, "0");
  groups.insert(groups.end(), right.begin(), right.end());
  std::string out;
  for (size_t i = 0; i < groups.size(); ++i) {
    std::string g = LowerCase(groups[i]);
    if (g != "*") {
      // One bad group gives up the whole conversion and returns the input, never a half-converted
      // address. An IPv4 tail in dotted form ends here too, because of its dots.
      if (g.empty() || g.size() > 4 || g.find_first_not_of("0123456789abcdef") != std::string::npos) return text;
      // Strips leading zeros but keeps the last digit: "0db8" loses one character, while for
      // "0000" the search finds nothing and the limit of size - 1 erases three, leaving "0".
      g.erase(0, std::min(g.find_first_not_of('0'), g.size() - 1));
    }
    out += (i ? ":" : "") + g;
  }
  return out;
}

// The player's address goes through NormalizeIP, and if that gives nothing the text is used as it
// came. The entry is only trimmed, since it may be a pattern. Both sides then get the same IPv6
// spelling, without which equal addresses written differently would not match.
bool BlacklistedAddress(const std::string& IP, const std::string& entry) {
  const std::string normal = NormalizeIP(IP);
  return MatchIPWhitelist(FullIPv6(normal.empty() ? IP : normal), FullIPv6(Trim(entry)), false);
}

// The place is escaped because the line is HTML; the language text goes in as it is and may hold
// markup.
std::string SearchLine(const TLangVar* text, int Lang, const std::string& place) {
  return ReplaceFirst(text->Value(Lang), "%1%", XmlEscape(place)) + "<br>";
}

}  // namespace

// ---------------------------------------------------------------- lookups

std::string GetPlayerSessionID(const std::string& Player) {
  DXHold<TPlayerSession> session = OpenPlayerSession(Player);
  return session ? session->ID() : std::string();
}

// Asks the login index and opens no session. The answer can be out of date by the time a packet is
// sent, which does no harm, as each send looks the player up again.
bool HasPlayerSession(const std::string& Player) { return !Player.empty() && PlayerLogins().Has(Player); }

int GetPlayerLanguage(const std::string& Player) {
  DXHold<TPlayerSession> session = OpenPlayerSession(Player);
  return session ? session->Language() : -1;
}

TDateTime SendPingPacket(const std::string& Player, bool Ping) {
  // Sessions of lurkers have an empty Player, so an empty name would match all of them.
  if (Player.empty()) return 0;
  SessionHolds sessions = OpenSessionsWhere([&](TPlayerSession& s) { return s.Player() == Player; });
  for (DXHold<TPlayerSession>& s : sessions) {
    // Read before the probe is queued, so the result describes the session as it was before this
    // call.
    const TDateTime last = s->LastAction();
    if (Ping) s->SendPacket(PacketBuilder("PingProbe").Packet());
    if (last != 0) return last;
  }
  return 0;
}

bool IsPlayerSeated(const std::string& Player) {
  if (Player.empty()) return false;
  if (RingGameList) {
    for (const std::string& key : RingGameList->GetKeys()) {
      // The keys are fetched first and each game is opened afterwards, so a key may no longer lead
      // to a game; a null is passed over.
      DXHold<RingGameBase> game(RingGameList->GetKeyObject(key));
      if (game && game->PlayerToSeat(Player) > 0) return true;
    }
  }
  if (TournamentList) {
    for (const std::string& key : TournamentList->GetKeys()) {
      DXHold<TournamentBase> tournament(TournamentList->GetKeyObject(key));
      if (tournament && !tournament->SeatedTable(Player).empty()) return true;
    }
  }
  return false;
}

int CountLoggedInPlayers() {
  int count = 0;
  // The counting happens inside the filter. It returns false for each session, so none is selected
  // and the returned holds are empty.
  OpenSessionsWhere([&](TPlayerSession& s) {
    if (!s.Player().empty()) ++count;
    return false;
  });
  return count;
}

bool IsBlacklisted(const std::string& Player, const std::string& IP, const std::string& PC) {
  // Without a blacklist nobody is barred.
  if (!BlacklistList) return false;
  for (int i = 0; i < BlacklistList->Count(); ++i) {
    std::string player, ip, pc, match;
    {
      // The list can shrink between Count and this call, so a missing entry is skipped. The fields
      // are copied inside this block so that the hold on the entry ends before the comparisons
      // start.
      DXHold<TBlacklistData> entry(BlacklistList->GetIndexObject(i));
      if (!entry) continue;
      player = entry->Player();
      ip = entry->IP();
      pc = entry->PC();
      match = entry->Match();
    }
    // filled counts the entry's fields that are set and matched those that fit. With a player and
    // an address set and only the address fitting, filled is 2 and matched 1: "Any" bars, "All"
    // does not.
    int filled = 0, matched = 0;
    if (!player.empty()) {
      ++filled;
      if (SameText(player, Player)) ++matched;
    }
    if (!ip.empty()) {
      ++filled;
      if (BlacklistedAddress(IP, ip)) ++matched;
    }
    if (!pc.empty()) {
      ++filled;
      if (pc == PC) ++matched;
    }
    // An entry that names nothing must not bar everybody.
    if (filled == 0) continue;
    // Match is compared exactly, so an entry with another text there bars nobody and the loop goes
    // on to the next one.
    if (match == "All" && matched == filled) return true;
    if (match == "Any" && matched > 0) return true;
  }
  return false;
}

TPacket BuildPlayerNotesPacket(const std::string& Author) {
  // Empty arrays are the answer when there is no PlayerData. The values are added with Raw, so
  // they must be valid JSON even then.
  std::string subject = "[]", color = "[]", chat = "[]", note = "[]";
  if (PlayerData) PlayerData->GetNotes(Author, subject, color, chat, note);
  return PacketBuilder("PlayerNotes")
      .Raw("Subject", subject)
      .Raw("Color", color)
      .Raw("Chat", chat)
      .Raw("Note", note)
      .Packet();
}

std::string GetPlayerSearchText(const std::string& Searcher, const std::string& Name, int Lang) {
  using namespace LangVars;
  const std::string name = Trim(Name);
  // A blank name gets only the prompt text, without the headings of a normal answer.
  if (name.empty()) return SearchNoName->Value(Lang);
  SearchVisibility visible(Searcher);
  const TLangVar* logged = GetPlayerSessionID(name).empty() ? SearchNotLogged : SearchLogged;
  // The searched name is text from outside and is escaped before it goes into the HTML.
  std::string text = "<b>" + ReplaceFirst(logged->Value(Lang), "%1%", XmlEscape(name)) + "</b><br><br><b>" +
                     SearchRing->Value(Lang) + "</b><br>";
  bool any = false;
  if (RingGameList) {
    for (const std::string& key : RingGameList->GetKeys()) {
      DXHold<RingGameBase> game(RingGameList->GetKeyObject(key));
      // A game the searcher may not see is passed over silently, so the answer reads the same as
      // if the player were not there.
      if (!game || !visible.Counts(game->PermVisible())) continue;
      const std::string id = game->GameID();
      // Waiting and seated are tested separately, so one game can add two lines.
      if (game->WaitPosition(name) > 0) {
        text += SearchLine(SearchWaiting, Lang, id);
        any = true;
      }
      if (game->PlayerToSeat(name) > 0) {
        text += SearchLine(SearchSeated, Lang, id);
        any = true;
      }
    }
  }
  if (!any) text += "(" + SearchNone->Value(Lang) + ")<br>";
  text += "<br><b>" + SearchTrny->Value(Lang) + "</b><br>";
  // Starts again for the second section, so that a cash game found above does not suppress the
  // "none" line of the tournaments.
  any = false;
  if (TournamentList) {
    for (const std::string& key : TournamentList->GetKeys()) {
      DXHold<TournamentBase> tournament(TournamentList->GetKeyObject(key));
      if (!tournament || !visible.Counts(tournament->PermVisible())) continue;
      if (tournament->WaitPosition(name) > 0) {
        text += SearchLine(SearchWaiting, Lang, tournament->GameID());
        any = true;
      }
      // A seat is reported by its table, while waiting is reported by the tournament, since there
      // is no table yet.
      const std::string table = tournament->SeatedTable(name);
      if (!table.empty()) {
        text += SearchLine(SearchSeated, Lang, table);
        any = true;
      }
    }
  }
  if (!any) text += "(" + SearchNone->Value(Lang) + ")<br>";
  return text;
}

// ---------------------------------------------------------------- one-player packets

void SetPlayerPacketTap(PlayerPacketTap Tap_, PlayerPacketWanted Wanted_, PlayerButtonsTap Buttons_,
                        PlayerPacketKindWanted Kinds_) {
  // Tap is stored last. A thread that sees the new Tap through its acquire load therefore also
  // sees the three stored before it, and cannot pair the new tap with filters from before this
  // call.
  Wanted.store(Wanted_, std::memory_order_release);
  ButtonsTap.store(Buttons_, std::memory_order_release);
  KindsTap.store(Kinds_, std::memory_order_release);
  Tap.store(Tap_, std::memory_order_release);
}

bool PlayerPacketsWanted(std::string_view Id) {
  // A single login anywhere is enough; who it is does not matter here.
  if (PlayerSessions && !NobodyLoggedIn()) return true;
  if (!Tap.load(std::memory_order_acquire)) return false;
  const PlayerPacketKindWanted kinds = KindsTap.load(std::memory_order_acquire);
  // A tap without a Kinds function is taken to want every ID, so Wanted alone decides later, for
  // each packet.
  return !kinds || kinds(Id);
}

void SendICMChopCalcPacket(const std::string& Player, const std::string& Table, const std::string& Type,
                           const std::string& Payouts, const std::string& Players, const std::string& Stacks,
                           const std::string& Chops) {
  // The four lists are added with Raw and must arrive as finished JSON; Table and Type are plain
  // text.
  SendAtTable(Player, "ICMChopCalc", [&] {
    return AtTable("ICMChopCalc", Table, Type)
        .Raw("Payouts", Payouts)
        .Raw("Players", Players)
        .Raw("Stacks", Stacks)
        .Raw("Chops", Chops);
  });
}

void SendICMChopHidePacket(const std::string& Player, const std::string& Table, const std::string& Type) {
  SendAtTable(Player, "ICMChopHide", [&] { return AtTable("ICMChopHide", Table, Type); });
}

void SendClearPacket(const std::string& Player, const std::string& Table, const std::string& Type) {
  SendAtTable(Player, "Clear", [&] { return AtTable("Clear", Table, Type); });
}

void SendPlayerTableMessagePacket(const std::string& Player, const std::string& Table, const std::string& Type,
                                  const std::string& Text) {
  // The test for an open table needs the session, so this goes through ToPlayer and a tap never
  // sees the packet.
  ToPlayer(Player, [&](TPlayerSession& s) {
    if (s.IsTableOpen(Table, Type)) s.SendPacket(AtTable("TableMessage", Table, Type).Text("Text", Text).Packet());
  });
}

void SendPermissionsPacket(const std::string& Player, const std::string& Perms) {
  if (!GlobalVar || !GlobalVar->Running()) return;
  ToPlayer(Player, [&](TPlayerSession& s) {
    // The permissions have to be queued ahead of the two grids: the client filters the grids by
    // what it knows when they arrive.
    s.SendPacket(PacketBuilder("Permissions").Text("Perms", Perms).Packet());
    const int lang = s.Language();
    s.SendPacket(BuildRingGameLobbyPacket(lang, ""));
    s.SendPacket(BuildTournamentLobbyPacket(lang, ""));
  });
}

void SendFoldCardsPacket(const std::string& Player, const std::string& Table, const std::string& Type, bool Ghost) {
  SendAtTable(Player, "FoldCards", [&] { return AtTable("FoldCards", Table, Type).YesNo("Ghost", Ghost); });
}

void SendButtonsPacket(const std::string& Player, const std::string& Table, const std::string& Type,
                       const std::string& Button1, const std::string& Button2, const std::string& Button3,
                       const std::string& Button4, bool Preflop, TMoney BringIn, TMoney Call, TMoney MinRaise,
                       TMoney MaxRaise, TMoney IncRaise, TMoney Multiple, TMoney BB, TMoney Bet, TMoney Pot,
                       int TimeBank) {
  // Nine TMoney values stand in a row here, so two swapped ones would still compile. The order has
  // to follow the ButtonsOffer constructor.
  SendButtonsPacket(Player, ButtonsOffer(Table, Type, Button1, Button2, Button3, Button4, Preflop, BringIn, Call,
                                         MinRaise, MaxRaise, IncRaise, Multiple, BB, Bet, Pot, TimeBank));
}

void SendButtonsPacket(const std::string& Player, const ButtonsOffer& Offer) {
  // A session gets the written lines. Without one, a tap for buttons is offered the fields and its
  // answer ends the send, whether yes or no. Only when no such function is installed does the
  // packet take the usual way through Wanted and the general tap.
  WriteAtTable(
      Player, "Buttons", [&](TPacket& out) { Offer.Write(out); },
      [&]() -> std::optional<bool> {
        const PlayerButtonsTap buttons = ButtonsTap.load(std::memory_order_acquire);
        if (!buttons) return std::nullopt;
        return buttons(Player, Offer);
      });
}

void SendTableCapBannerPacket(const std::string& Player, const std::string& Table, const std::string& Type,
                              const std::string& Cap) {
  SendAtTable(Player, "TableCapBanner",
              [&] { return AtTable("TableCapBanner", Table, Type).Text("Cap", Cap); });
}

void SendECardsPacket(const std::string& Player, const std::string& Table, const std::string& Type,
                      const std::string& Hand, const std::array<int, 6>& Cards, bool Show) {
  ToPlayer(Player, [&](TPlayerSession& s) {
    // A new salt for each packet, sent along in the clear because the client needs it for the
    // masking key. The seed it is combined with comes from the session and is not put in the
    // packet.
    const std::string salt = RandomHex(8);
    const std::array<std::string, 6> masked = MaskCards(s.Seed(), salt, Cards);
    PacketBuilder b = AtTable("ECards", Table, Type);
    b.Text("Salt", salt).Text("Hand", Hand);
    // The fields count from 1 and the array from 0: masked[0] becomes Card1 and masked[5] Card6.
    for (size_t n = 0; n < masked.size(); ++n) b.Text("Card" + IntText(static_cast<int64_t>(n) + 1), masked[n]);
    s.SendPacket(b.YesNo("Show", Show).Packet());
  });
}

void SendHandHelperPacket(const std::string& Player, const std::string& Table, const std::string& Type,
                          uint32_t HighRank, uint32_t LowRank, bool SixPlus) {
  ToPlayer(Player, [&](TPlayerSession& s) {
    const std::string seed = s.Seed();
    // Each rank has a salt of its own, so the two are not masked from the same seed and salt.
    const std::string hsalt = RandomHex(8);
    const std::string lsalt = RandomHex(8);
    // The 0 that stands for no low hand is masked like a real rank further down, so the field is
    // always filled in the same way.
    const uint32_t low = LowRank == kNoLowRank ? 0 : LowRank;
    s.SendPacket(AtTable("HandHelper", Table, Type)
                     .Text("HSalt", hsalt)
                     .Text("LSalt", lsalt)
                     .Hex8("HRank", MaskRank(seed, hsalt, HighRank))
                     .Hex8("LRank", MaskRank(seed, lsalt, low))
                     .YesNo("SixPlus", SixPlus)
                     .Packet());
  });
}

void SendInvitePacket(const std::string& Player, const std::string& Table, int Timer, TMoney MinBuyIn,
                      TMoney MaxBuyIn, TMoney DefBuyIn, bool Primary, bool Rathole) {
  ToPlayer(Player, [&](TPlayerSession& s) {
    if (!AccountList) return;
    TMoney balance;
    {
      // The account is held only while the balance is read, and released before the packet is
      // built and queued. Without an account the return leaves the lambda, so no invitation is
      // sent at all.
      DXHold<TAccountData> account(AccountList->GetKeyObject(Player));
      if (!account) return;
      balance = Primary ? account->Balance() : account->Balance2();
    }
    s.SendPacket(PacketBuilder("Invite")
                     .Text("Table", Table)
                     .Number("Timer", Timer)
                     .Money("MinBuyIn", MinBuyIn)
                     .Money("MaxBuyIn", MaxBuyIn)
                     .Money("DefBuyIn", DefBuyIn)
                     .Money("Balance", balance)
                     .YesNo("Primary", Primary)
                     .YesNo("Rathole", Rathole)
                     .Packet());
  });
}

void SendMixedChoicePacket(const std::string& Table, const std::string& Player, const std::string& Games, int Select) {
  SendAtTable(Player, "MixedChoice", [&] {
    // This packet has no Type field, hence no AtTable. Games goes in as finished JSON.
    return PacketBuilder("MixedChoice").Text("Table", Table).Raw("Games", Games).Number("Select", Select);
  });
}

void SendNextMovePacket(const std::string& Player, const std::string& Table, const std::string& Type, TMoney Call) {
  SendAtTable(Player, "NextMove", [&] { return AtTable("NextMove", Table, Type).Money("Call", Call); });
}

void SendMessageAddonPacket(const std::string& Player, const std::string& Text, const std::string& Table,
                            const std::string& Type) {
  // The title depends on the session's language, so there is nothing to build for a player without
  // one.
  ToPlayer(Player, [&](TPlayerSession& s) {
    s.SendPacket(PacketBuilder("MessageAddon")
                     .Text("Title", LangVars::DialogMessage->Value(s.Language()))
                     .Text("Text", Text)
                     .Text("Table", Table)
                     .Text("Type", Type)
                     .Packet());
  });
}

void SendRules6HoldemPacket(const std::string& Player, const std::string& Table, const std::string& Type) {
  SendAtTable(Player, "Rules6Holdem", [&] { return AtTable("Rules6Holdem", Table, Type); });
}

void SendSitOutPacket(const std::string& Player, const std::string& Table, const std::string& Type, bool Show) {
  SendAtTable(Player, "SitOut", [&] { return AtTable("SitOut", Table, Type).YesNo("Show", Show); });
}

void AddTablesSitting(const std::string& Player, const std::string& Table, const std::string& Type) {
  ToPlayer(Player, [&](TPlayerSession& s) {
    // The change comes first, so the list read for the packet already holds the new table.
    s.AddSitting(Table, Type);
    s.SendPacket(PacketBuilder("TablesSitting").Raw("Tables", s.GetSitting()).Packet());
  });
}

void RemoveTablesSitting(const std::string& Player, const std::string& Table, const std::string& Type) {
  ToPlayer(Player, [&](TPlayerSession& s) {
    // Removed before the list is read; the other way round the client would be told that the
    // player still sits there.
    s.RemoveSitting(Table, Type);
    s.SendPacket(PacketBuilder("TablesSitting").Raw("Tables", s.GetSitting()).Packet());
  });
}

void AddTablesWaiting(const std::string& Player, const std::string& Table, const std::string& Type) {
  ToPlayer(Player, [&](TPlayerSession& s) {
    // The waiting list is kept apart from the sitting list and has its own packet, but follows the
    // same order: change, then send the whole list.
    s.AddWaiting(Table, Type);
    s.SendPacket(PacketBuilder("TablesWaiting").Raw("Tables", s.GetWaiting()).Packet());
  });
}

void RemoveTablesWaiting(const std::string& Player, const std::string& Table, const std::string& Type) {
  ToPlayer(Player, [&](TPlayerSession& s) {
    // As with sitting, the table must be gone from the list before GetWaiting is called for the
    // packet.
    s.RemoveWaiting(Table, Type);
    s.SendPacket(PacketBuilder("TablesWaiting").Raw("Tables", s.GetWaiting()).Packet());
  });
}

void SendPlayerMessage(const std::string& Player, const std::string& Text, const std::string& Table,
                       const std::string& Type) {
  ToPlayer(Player, [&](TPlayerSession& s) {
    s.SendDialogMessage(Text, Table, Type);
  });
}

void SendPacketToPlayer(const std::string& Player, const std::string& Packet) {
  // The text is parsed only when there is a session to receive it.
  ToPlayer(Player, [&](TPlayerSession& s) { s.SendPacket(TPacket::FromLines(Packet)); });
}

void LoadTableForPlayer(const std::string& Player, const std::string& Table, const std::string& Type,
                        const std::string& Game, const std::string& Limit, const std::string& Mix,
                        const std::string& Graphic, const std::string& OnColor, const std::string& OffColor, bool Beep,
                        bool SnG, bool Straddle, bool Primary, bool CanResign, bool OnBreak, TMoney RebuyFee,
                        TMoney MinChip) {
  ToPlayer(Player, [&](TPlayerSession& s) {
    // Passes the arguments on in the session's order. Six bools follow each other, so a swapped
    // pair would compile and open the table with wrong settings.
    s.LoadTable(Table, Type, Game, Limit, Mix, Graphic, OnColor, OffColor, Beep, SnG, Straddle, Primary, CanResign,
                OnBreak, RebuyFee, MinChip);
  });
}
