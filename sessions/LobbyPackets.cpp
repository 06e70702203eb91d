/*
 * Builds the lobby, player list, waiting list and lobby chat packets and sends them to the open
 * sessions they concern. A lobby packet is put together from each game's own row, turned into one
 * array per column; the player and waiting packets are read ready-made from the game. The
 * broadcasts share one pattern: choose and hold the receivers, make the JSON text, then send it.
 * Lobby and chat texts depend on the receiver's language, whereas a player or waiting packet is
 * one text for all its receivers.
 */
#include "sessions/LobbyPackets.h"

#include "base/TextHelpers.h"
#include "games/RingGameBase.h"
#include "games/TournamentBase.h"
#include "log/TCallbackManager.h"
#include "log/TLogData.h"
#include "sessions/PacketCatalogue.h"
#include "sessions/SessionWalk.h"
#include "settings/LangVars.h"
#include "settings/LanguageSlots.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

namespace {

// Names holds one game per line; when it is empty, every key of the list is taken. A null list
// then gives no names.
std::vector<std::string> GameIDs(DXObjectList* list, const std::string& names) {
  if (!names.empty()) return SplitText(names, "\n");
  return list ? list->GetKeys() : std::vector<std::string>();
}

// Turns rows into columns: the catalogue's Array members name the columns, and each game adds one
// value to each. Two games with the values 5 and 8 in a column give [5,8]. Missing and closed
// games are left out, so Count can be smaller than the number of names asked for.
template <class Game, class IsClosed>
TPacket BuildLobby(std::string_view id, DXObjectList* list, int lang, const std::string& names, IsClosed isClosed) {
  std::vector<std::string_view> columns;
  for (const PacketMember& m : CatalogueEntry(id).Members)
    if (m.Form == PacketForm::Array) columns.push_back(m.Name);
  std::vector<std::string> values(columns.size());
  int64_t count = 0;
  for (std::string game : GameIDs(list, names)) {
    game = Trim(game);
    if (game.empty() || !list) continue;
    DXHold<Game> held(list->GetKeyObject(game));
    if (!held || isClosed(*held)) continue;
    const TPacket row = TPacket::FromLines(held->GetLobbyPacket(lang));
    // The row is already copied into lines, so the game is let go before the text work.
    held.reset();
    for (size_t c = 0; c < columns.size(); ++c) {
      std::string value = Trim(row.Value(columns[c]));
      // The comma depends on the rows so far and not on the value, and an empty value becomes an
      // empty JSON string. Both keep entry N of every column on the same game.
      if (count > 0) values[c] += ',';
      values[c] += value.empty() ? std::string("\"\"") : value;
    }
    ++count;
  }
  PacketBuilder b(id);
  // Clear is yes only for a full list; an update for named games says no. The columns go in raw,
  // so a row's values must already be JSON text.
  b.YesNo("Clear", names.empty()).Number("Count", count);
  for (size_t c = 0; c < columns.size(); ++c) b.Raw(columns[c], "[" + values[c] + "]");
  return b.Packet();
}

bool SeesLobby(TPlayerSession& session, bool lurkers) { return lurkers || !session.Player().empty(); }

// The build callback may depend on the language alone, as its text is handed out by language and
// not by session.
template <class Build>
void BroadcastLobby(Build build) {
  const bool lurkers = SysVars::AllowLurkers->bValue();
  SessionHolds receivers = OpenSessionsWhere([&](TPlayerSession& s) { return SeesLobby(s, lurkers); });
  PerLanguage packets;
  for (DXHold<TPlayerSession>& s : receivers)
    s->SendPacketJson(packets.For(s->Language(), [&](int lang) { return build(lang).Json(); }));
}

// Any type other than "R" is looked up as a tournament. An empty packet stands for a missing list
// or an unknown game.
TPacket PreparedPacket(const std::string& Game, const std::string& Type, bool players) {
  if (Type == "R") {
    if (!RingGameList) return {};
    DXHold<RingGameBase> game(RingGameList->GetKeyObject(Game));
    if (!game) return {};
    return TPacket::FromLines(players ? game->GetPlayerPacket() : game->GetWaitPacket());
  }
  if (!TournamentList) return {};
  DXHold<TournamentBase> tournament(TournamentList->GetKeyObject(Game));
  if (!tournament) return {};
  return TPacket::FromLines(players ? tournament->GetPlayerPacket() : tournament->GetWaitPacket());
}

void BroadcastPrepared(const std::string& Game, const std::string& Type, bool players) {
  if (Type != "R" && Type != "T") return;
  const bool ring = Type == "R";
  // Receivers first: with nobody looking at the game the packet is not read at all.
  SessionHolds receivers = OpenSessionsWhere([&](TPlayerSession& s) {
    // A ring game has one field to compare, while a tournament may be open in a session as either
    // its tournament or its sit-and-go.
    if (ring) return s.CurrentRingGame() == Game;
    return s.CurrentTournament() == Game || s.CurrentSitNGo() == Game;
  });
  if (receivers.empty()) return;
  const TPacket packet = PreparedPacket(Game, Type, players);
  // The game may be gone by now; then nothing is sent.
  if (packet.empty()) return;
  const std::string json = packet.Json();
  for (DXHold<TPlayerSession>& s : receivers) s->SendPacketJson(json);
}

}  // namespace

TPacket BuildRingGameLobbyPacket(int Lang, const std::string& Names) {
  return BuildLobby<RingGameBase>("RingGameLobby", RingGameList, Lang, Names,
                                  [](RingGameBase& g) { return g.GameStatus() == rsClosed; });
}

TPacket BuildTournamentLobbyPacket(int Lang, const std::string& Names) {
  return BuildLobby<TournamentBase>("TournamentLobby", TournamentList, Lang, Names,
                                    [](TournamentBase& t) { return t.GameStatus() == tsClosed; });
}

void BroadcastRingGameLobbyPacket(const std::string& Names) {
  BroadcastLobby([&](int lang) { return BuildRingGameLobbyPacket(lang, Names); });
}

void BroadcastTournamentLobbyPacket(const std::string& Names) {
  BroadcastLobby([&](int lang) { return BuildTournamentLobbyPacket(lang, Names); });
}

TPacket GetPlayerInfoPacket(const std::string& Game, const std::string& Type) {
  return PreparedPacket(Game, Type, true);
}

TPacket GetWaitingPacket(const std::string& Game, const std::string& Type) { return PreparedPacket(Game, Type, false); }

void BroadcastPlayerInfoPacket(const std::string& Game, const std::string& Type) { BroadcastPrepared(Game, Type, true); }

void BroadcastWaitingPacket(const std::string& Game, const std::string& Type) { BroadcastPrepared(Game, Type, false); }

void BroadcastLobbyChatPacket(const std::string& Player, const std::string& Text, const std::string& Color,
                              const std::string& Title) {
  // The two reserved senders are shown under a name in each receiver's language; for other players
  // the pointer stays null and the name is sent unchanged.
  const TLangVar* reserved = Player == "*Admin*" ? LangVars::ReservedAdmin
                             : Player == "*System*" ? LangVars::ReservedSystem
                                                    : nullptr;
  // Sessions without a player get no chat, whatever AllowLurkers says.
  SessionHolds receivers = OpenSessionsWhere([](TPlayerSession& s) { return !s.Player().empty(); });
  PerLanguage packets;
  for (DXHold<TPlayerSession>& s : receivers) {
    s->SendPacketJson(packets.For(s->Language(), [&](int lang) {
      return PacketBuilder("LobbyChat")
          .Text("Player", reserved ? reserved->Value(lang) : Player)
          .Text("Text", Text)
          .Text("Color", Color)
          .Text("Title", Title)
          .Json();
    }));
  }
  // Lets the sessions go before the callback work, which does not need them.
  receivers.clear();

  if (!GlobalVar || !GlobalVar->Running() || !CallbackManager) return;
  if (!SysVars::CallbackEnable->bValue() || !SysVars::CallbackLobbyChat->bValue()) return;
  if (!CallbackManager->LobbyChatMatch(Text)) return;
  // Matching above used the original text; the copy is flattened to one line. Each CR and LF
  // becomes its own space, so a CR LF pair leaves two.
  std::string chat = Text;
  for (char& c : chat)
    if (c == '\r' || c == '\n') c = ' ';
  // Player is the raw name, so the callback gets "*Admin*" and not the translated one.
  CallbackManager->QueueAdd(CallbackRecord("LobbyChat", {{"Player", Player}, {"Title", Title}, {"Chat", chat}}));
}

// Separate from the broadcast, which does not save: a caller that wants both has to call both.
void SaveLobbyChat(const std::string& Title, const std::string& Player, const std::string& Chat) {
  if (SysVars::LobbyChatSave->bValue() && LogData) LogData->AddChat(Title, Player, Chat);
}
