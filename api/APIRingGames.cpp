// The cash-table commands of the API.
#include "accounts/TAccountData.h"
#include "admin/RingStoreKind.h"
#include "api/APIGames.h"
#include "api/APIHandlers.h"
#include "api/APIReply.h"
#include "base/Json.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "games/CommandRecord.h"
#include "games/RingGameList.h"
#include "sessions/PlayerPackets.h"
#include "sessions/TGameListManager.h"
#include "sessions/TablePackets.h"
#include "settings/LangVars.h"
#include "settings/LanguageSlots.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tables/RingGamesDB.h"
#include "tables/TRingGame.h"
#include "tables/TRingSettings.h"

namespace {

// Fits the APIGames template to ring games by adding the reply key, the delete refusal and the
// waiting names to what RingStoreKind brings.
struct RingKind : RingStoreKind {
  static constexpr const char* CountKey = "RingGames";
  static constexpr const char* DeleteMissing = "Ring game not found";
  static std::vector<std::string> WaitNames(TRingGame& game) {
    std::vector<std::string> names;
    // Each line is cut at its first "=": "Bob=3" gives "Bob". Without one, find returns npos and
    // the whole line is the name.
    for (const std::string& line : SplitText(game.GetWaiting(), "\r\n"))
      if (!line.empty()) names.push_back(line.substr(0, line.find('=')));
    return names;
  }
};

using Rings = APIGames<RingKind>;

// The system's dealer line (paused, restarted) to the table, and its banners sent again.
void RingDealerNotice(TRingGame& game, const TLangVar* text) {
  // The first slots hold the speaker, the second the spoken text.
  TLangSlots names, texts;
  LoadLanguageSlots(names, LangVars::ReservedSystem);
  LoadLanguageSlots(texts, text);
  const std::string id = game.GameID();
  SendChatPacket(id, game.Kind(), SysVars::ChatColorSystem->sValue(), "", names, texts, false);
  SendTableBannersPacket(id, game.Kind());
}

// The reply of a state command: the "Ref" notice always, the event and Ok on success.
void RingStateReply(const APIRequest& req, TRingGame& game, const std::string& error, std::string& reply) {
  // Sent before the error is looked at, so a refused command also sends it. Callers deal with a
  // table that was not found first, since a valid game is needed here.
  Rings::Notice("Ref", game.GameID());
  if (!error.empty()) return APIErrorReply(req.Json, error, reply);
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}

// Resume (from paused) and Start (from waiting): the table plays on with the dealer's line.
void RingRunFrom(const APIRequest& req, TRingStatus from, const char* refusal, std::string& reply) {
  // Filled inside the callback and read after ChangeState returns. It stays empty on success,
  // which is how RingStateReply tells the two cases apart.
  std::string error;
  const DXHold<TRingGame> game = Rings::ChangeState(req.Value("Name"), [&](TRingGame& table) {
    // ChangeStatus tests the old status and sets the new one in a single call, so the dealer's
    // line goes out only when this command really made the change.
    if (!table.ChangeStatus({from}, rsRunning)) error = refusal;
    else RingDealerNotice(table, LangVars::DealerGameRestarted);
  });
  if (!game) return APIErrorReply(req.Json, Rings::NotFound(), reply);
  RingStateReply(req, *game, error, reply);
}

}  // namespace

// The handlers up to Waiting leave their whole work, reply included, to the template shared
// through RingKind.
API_HANDLER_DEF(RingGamesAdd) { Rings::Add(req, reply); }
API_HANDLER_DEF(RingGamesDelete) { Rings::Delete(req, reply); }
API_HANDLER_DEF(RingGamesEdit) { Rings::Edit(req, reply); }
API_HANDLER_DEF(RingGamesGet) { Rings::Get(req, reply); }
API_HANDLER_DEF(RingGamesList) { Rings::List(req, reply); }
API_HANDLER_DEF(RingGamesWaiting) { Rings::Waiting(req, reply); }

API_HANDLER_DEF(RingGamesEject) {
  // Trimmed first, so a Player of blanks counts as missing.
  const std::string player = Trim(req.Value("Player"));
  if (player.empty()) return APIErrorReply(req.Json, "Missing Player parameter", reply);
  DXHold<TRingGame> game = Rings::Open(req.Value("Name"));
  if (!game) return APIErrorReply(req.Json, Rings::NotFound(), reply);
  // A waiting player leaves the list only; a seated one his seat. The table's thread does it.
  const char* command = game->WaitPosition(player) > 0   ? "Unregister"
                        : game->PlayerToSeat(player) > 0 ? "UnseatPlayer"
                                                         : nullptr;
  // Null means neither waiting nor seated. The waiting list was asked first, so a player found
  // there is taken off the list even if he also has a seat.
  if (!command) return APIErrorReply(req.Json, "Player not found", reply);
  // The table's thread finds the seat by the account's exact name.
  std::string exact = player;
  {
    // The inner block limits the hold on the account to the copying of its name. Without an
    // account list or a matching account the name as sent is used.
    DXHold<TAccountData> account(AccountList ? AccountList->GetKeyObject(player) : nullptr);
    if (account) exact = account->Player();
  }
  CommandRecord record(command);
  record.Text("Player", exact);
  // A name the record does not accept is answered as if the player were not there.
  if (!record.Ok()) return APIErrorReply(req.Json, "Player not found", reply);
  // The command is only queued, so the Ok reply does not mean that the seat is already free.
  game->QueueAdd(record);
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}

API_HANDLER_DEF(RingGamesMessage) {
  const std::string message = Trim(req.Value("Message"));
  if (message.empty()) return APIErrorReply(req.Json, "Message parameter missing", reply);
  const std::string name = req.Value("Name");
  std::vector<std::string> ids;
  if (name == "*") {
    // Collects the IDs first and opens each table on its own below. With no tables the loop does
    // nothing and the reply is still Ok.
    ids = RingGameList->GetKeys();
  } else {
    DXHold<TRingGame> game = Rings::Open(name);
    if (!game) return APIErrorReply(req.Json, Rings::NotFound(), reply);
    ids.push_back(game->GameID());
  }
  // The speaker and text are prepared once, because the same line goes to each table.
  TLangSlots names, texts;
  LoadLanguageSlots(names, LangVars::ReservedAdmin);
  FillLanguageSlots(texts, message);
  const std::string color = SysVars::ChatColorAdmin->sValue();
  for (const std::string& id : ids) {
    DXHold<TRingGame> game = Rings::Open(id);
    // A table deleted since its ID was collected is skipped without an error.
    if (game) SendChatPacket(game->GameID(), game->Kind(), color, "", names, texts, false);
  }
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}

API_HANDLER_DEF(RingGamesOffline) {
  // Anything but "yes", a missing Now included, lets the current hand finish.
  const bool now = LowerCase(req.Value("Now")) == "yes";
  std::string error;
  const DXHold<TRingGame> game = Rings::ChangeState(req.Value("Name"), [&](TRingGame& table) {
    const TRingStatus status = table.GameStatus();
    // The order of the tests matters. A table closing after its hand can still be closed at once
    // with Now=yes, while one that is already closing now refuses both forms.
    if (status == rsClosed) error = "Ring game is already offline";
    else if (status == rsCloseNow) error = "Ring game is already closing.";
    else if (status == rsCloseHand && !now) error = "Ring game is already closing after current hand";
    else if (now) table.StopGameNow("*API*");
    else table.StopGameAfterHand("*API*");
  });
  if (!game) return APIErrorReply(req.Json, Rings::NotFound(), reply);
  // Nothing has changed after a refusal, so the directory is left alone.
  if (error.empty()) RefreshDirectory();
  RingStateReply(req, *game, error, reply);
}

API_HANDLER_DEF(RingGamesOnline) {
  // Kept apart from error because this refusal is answered directly, without the "Ref" notice that
  // RingStateReply sends.
  bool secondary = false;
  std::string error;
  const DXHold<TRingGame> game = Rings::ChangeState(req.Value("Name"), [&](TRingGame& table) {
    // True when the table plays in the secondary currency while that setting is off; the callback
    // then returns before touching the table.
    secondary = !table.PrimaryCurrency() && !SysVars::SecondaryCurrency->bValue();
    if (secondary) return;
    switch (table.GameStatus()) {
      case rsClosed:
        // The call's outcome is read from the status afterwards: a table still closed was not
        // started.
        table.StartGame("*API*");
        // StartGame opens only a closed table that it can hold for its thread.
        if (table.GameStatus() == rsClosed) error = "Ring game could not be started";
        break;
      case rsCloseNow:
      case rsCloseHand: error = "Ring game is closing"; break;
      case rsPaused: error = "Ring game is paused"; break;
      case rsRunning:
      case rsWaiting: error = "Ring game is already running"; break;
    }
  });
  // Has to come before the test of secondary, which stays false when there is no table for the
  // callback to look at.
  if (!game) return APIErrorReply(req.Json, Rings::NotFound(), reply);
  if (secondary) return APIErrorReply(req.Json, "Secondary currency setting not enabled", reply);
  if (error.empty()) {
    GameListManager->SetRefreshRingGameList(true);
    RefreshDirectory();
  }
  RingStateReply(req, *game, error, reply);
}

API_HANDLER_DEF(RingGamesOpen) {
  const std::string player = req.Value("Player");
  if (player.empty()) return APIErrorReply(req.Json, "No player specified", reply);
  // An empty session ID is taken to mean that the player is not logged in; this is checked before
  // the table is looked up, so it is the error reported when both are wrong.
  if (GetPlayerSessionID(player).empty())
    return APIErrorReply(req.Json, "Player " + player + " not logged in", reply);
  DXHold<TRingGame> game = Rings::Open(req.Value("Name"));
  if (!game) return APIErrorReply(req.Json, Rings::NotFound(), reply);
  LoadTableForPlayer(player, game->GameID(), "R", game->ShortType(), game->ShortLimit(), game->ShortMix(),
                     game->GraphicID(), game->TableColorOn(), game->TableColorOff(), false, false,
                     game->AllowStraddle(), game->PrimaryCurrency(), false, false, TMoney(), game->SmallestChip());
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}

API_HANDLER_DEF(RingGamesPause) {
  // Only an explicit "no" waits for the end of the hand, so a missing Now pauses at once.
  // RingGamesOffline has the opposite default.
  const bool afterHand = LowerCase(req.Value("Now")) == "no";
  std::string error;
  const DXHold<TRingGame> game = Rings::ChangeState(req.Value("Name"), [&](TRingGame& table) {
    switch (table.GameStatus()) {
      case rsClosed: error = "Ring game is not running"; break;
      case rsCloseNow: error = "Ring game is closing"; break;
      case rsPaused: error = "Ring game is already paused"; break;
      // No hand is being played, so the pause is just noted, whatever Now says, and the dealer's
      // line is not sent.
      case rsWaiting: table.SetPauseAfter(true); break;
      case rsRunning:
      case rsCloseHand:
        if (afterHand) {
          // The status stays as it is here; only the flag for a later pause is set.
          table.SetPauseAfter(true);
        } else if (!table.ChangeStatus({rsRunning, rsCloseHand}, rsPaused)) {
          error = "Ring game is not running";  // closed or waiting by its thread meanwhile
        } else {
          // The pause has taken effect, so a delayed one asked for earlier is cleared; left set,
          // it could pause the table again after a resume.
          table.SetPauseAfter(false);
          RingDealerNotice(table, LangVars::DealerGamePaused);
        }
        break;
    }
  });
  if (!game) return APIErrorReply(req.Json, Rings::NotFound(), reply);
  RingStateReply(req, *game, error, reply);
}

// Resume and Start differ only in the status they accept: a waiting table refuses Resume, and a
// paused one refuses Start.
API_HANDLER_DEF(RingGamesResume) { RingRunFrom(req, rsPaused, "Ring game is not paused", reply); }
API_HANDLER_DEF(RingGamesStart) { RingRunFrom(req, rsWaiting, "Ring game is not in wait mode", reply); }

API_HANDLER_DEF(RingGamesPlaying) {
  DXHold<TRingGame> game = Rings::Open(req.Value("Name"));
  if (!game) return APIErrorReply(req.Json, Rings::NotFound(), reply);
  // Lines of the form Name=Value: Count, then Player1, Seat1, Chips1 and so on. Text mode sends
  // them as they are, while JSON mode regroups them by column.
  const std::string info = game->GetPlayerInfo();
  if (!req.Json) {
    LogAPICommand(req);
    reply = "Result=Ok\r\n" + info;
    return;
  }
  const TPacket lines = TPacket::FromLines(info);
  std::vector<std::string> player, seat, chips, net, away;
  // A missing Count gives 0, and the reply then holds five empty arrays.
  const int count = TextToInt(lines.Value("Count"), 0);
  // The numbering starts at 1, so Player1 and Seat1 both land at index 0. All five arrays grow
  // together, and the same index means the same player.
  for (int j = 1; j <= count; ++j) {
    const std::string n = IntText(j);
    player.push_back(lines.Value("Player" + n));
    seat.push_back(lines.Value("Seat" + n));
    chips.push_back(lines.Value("Chips" + n));
    net.push_back(lines.Value("Net" + n));
    away.push_back(lines.Value("Away" + n));
  }
  APIReplyList list;
  APIAddValue("Count", IntText(count), false, list);
  APIAddValue("Player", JsonArray(player, true), false, list);
  // Seat, Chips, Net and Away are written without quotes, so GetPlayerInfo has to deliver them as
  // valid JSON values; only the player names are quoted.
  APIAddValue("Seat", JsonArray(seat, false), false, list);
  APIAddValue("Chips", JsonArray(chips, false), false, list);
  APIAddValue("Net", JsonArray(net, false), false, list);
  APIAddValue("Away", JsonArray(away, false), false, list);
  LogAPICommand(req);
  APIOkReply(true, &list, reply);
}
