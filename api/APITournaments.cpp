// The tournament commands of the API. Registrations, unregistrations and starts are handed to the
// tournament's thread; the replies say only that they were queued or flagged.
#include <algorithm>
#include <chrono>
#include <thread>

#include "accounts/TAccountData.h"
#include "admin/TrnyStoreKind.h"
#include "api/APIGames.h"
#include "api/APIHandlers.h"
#include "api/APIReply.h"
#include "base/Json.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "games/CommandRecord.h"
#include "games/TournamentList.h"
#include "sessions/PlayerPackets.h"
#include "sessions/TGameListManager.h"
#include "sessions/TablePackets.h"
#include "settings/LangVars.h"
#include "settings/LanguageSlots.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tables/TTourneyTable.h"
#include "tournaments/TTournament.h"
#include "tournaments/TTrnySettings.h"
#include "tournaments/TournamentsDB.h"
#include "tournaments/TRCache.h"

namespace {

// The parameter type of APIGames below: it adds the API's own texts and the reading of the waiting
// list to what TrnyStoreKind brings, such as the kLastThreadWaitMs used by TournamentsOnline.
struct TrnyKind : TrnyStoreKind {
  static constexpr const char* CountKey = "Tournaments";
  static constexpr const char* DeleteMissing = "Tournament game not found";
  // The waiting list's lines are name=vote|language.
  static std::vector<std::string> WaitNames(TTournament& game) {
    // Only the part before the first equals sign is kept, so "Ann=yes|en" gives "Ann". A line
    // without the sign is kept whole, because find then returns npos and substr runs to the end.
    std::vector<std::string> names;
    for (const std::string& line : game.Waiting()) names.push_back(line.substr(0, line.find('=')));
    return names;
  }
};

using Trnys = APIGames<TrnyKind>;

// The reply of a state command: the "Ref" notice always; on success the lobby's full list, the
// event and Ok.
void TrnyStateReply(const APIRequest& req, TTournament& game, const std::string& error, std::string& reply) {
  // Sent before the error is looked at, so a refused command sends it too. The handlers answer an
  // unknown name themselves, since a game is needed here.
  Trnys::Notice("Ref", game.GameID());
  if (!error.empty()) return APIErrorReply(req.Json, error, reply);
  // Only a command that went through asks for a new lobby list; a refusal returns above.
  GameListManager->SetRefreshTournamentList(true);
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}

// Name=Value lines of a tournament's text after "Number"; JSON: the named values quoted or bare,
// and each numbered series as one array.
struct TrnyValue {
  // Serves both as the key looked up in the info lines and as the name in the JSON reply; for a
  // series it is the part before the number.
  const char* Name;
  // False is meant for numbers. An empty value is quoted all the same, because nothing at all
  // after the colon would not be valid JSON.
  bool Quote;
  bool Series;  // Name1..NameN, N from the count line
};

void TrnyInfoReply(const APIRequest& req, TTournament& game, const std::string& info, const char* countName,
                   const std::vector<TrnyValue>& values, std::string& reply) {
  const std::string number = IntText(game.TourneyNumber());
  if (!req.Json) {
    LogAPICommand(req);
    // A text reply passes the info on unchanged, so the list of values shapes only the JSON form.
    // A line added to the info shows up here at once, but in JSON only after it is added to the
    // handler's list.
    reply = "Result=Ok\r\nNumber=" + number + "\r\n" + info;
    return;
  }
  const TPacket lines = TPacket::FromLines(info);
  // A count line that is missing or not a number gives 0; the series then come out as empty arrays
  // and the reply is still Ok.
  const int count = TextToInt(lines.Value(countName), 0);
  APIReplyList list;
  APIAddValue("Number", number, false, list);
  for (const TrnyValue& v : values) {
    if (!v.Series) {
      const std::string value = lines.Value(v.Name);
      // The quoting is settled here, so the last flag is false; asking for quotes again would wrap
      // a text that already has them.
      APIAddValue(v.Name, v.Quote || value.empty() ? JsonQuote(value) : value, false, list);
      continue;
    }
    std::vector<std::string> items;
    // The numbering starts at 1 and includes the count: with a count of 3, Player is gathered from
    // Player1, Player2 and Player3. A number missing in between gives an empty string, which keeps
    // the arrays of one reply aligned by position.
    for (int i = 1; i <= count; ++i) {
      const std::string item = lines.Value(v.Name + IntText(i));
      items.push_back(v.Quote || item.empty() ? JsonQuote(item) : item);
    }
    APIAddValue(v.Name, JsonArray(items, false), false, list);
  }
  LogAPICommand(req);
  APIOkReply(true, &list, reply);
}

}  // namespace

API_HANDLER_DEF(TournamentsAdd) { Trnys::Add(req, reply); }
API_HANDLER_DEF(TournamentsDelete) { Trnys::Delete(req, reply); }
API_HANDLER_DEF(TournamentsEdit) { Trnys::Edit(req, reply); }
API_HANDLER_DEF(TournamentsGet) { Trnys::Get(req, reply); }
API_HANDLER_DEF(TournamentsList) { Trnys::List(req, reply); }
API_HANDLER_DEF(TournamentsWaiting) { Trnys::Waiting(req, reply); }

API_HANDLER_DEF(TournamentsMessage) {
  const std::string message = Trim(req.Value("Message"));
  if (message.empty()) return APIErrorReply(req.Json, "Message parameter missing", reply);
  const std::string name = req.Value("Name");
  std::vector<std::string> ids;
  if (name == "*") {
    // With an asterisk the message goes to every key of the list. When there are no tournaments
    // the loop below does nothing and the command still answers Ok.
    ids = TournamentList->GetKeys();
  } else {
    DXHold<TTournament> game = Trnys::Open(name);
    if (!game) return APIErrorReply(req.Json, Trnys::NotFound(), reply);
    // The tournament's own ID is used from here on, not the name as the request spelled it.
    ids.push_back(game->GameID());
  }
  TLangSlots names, texts;
  // The sender's name is loaded from a language variable into its slots, while the one message
  // text is used to fill the slots of the other set.
  LoadLanguageSlots(names, LangVars::ReservedAdmin);
  FillLanguageSlots(texts, message);
  // The message is marked for the history only when both settings are on: the one for chat in the
  // history and the one for logging admin chat.
  const bool history = SysVars::HistoryChat->bValue() && SysVars::LogAdminChat->bValue();
  const std::string color = SysVars::ChatColorAdmin->sValue();
  for (const std::string& id : ids) SendTournamentChatPacket(id, color, names, texts, history);
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}

API_HANDLER_DEF(TournamentsOffline) {
  // Only "yes", in any letter case, takes the tournament offline at once; a missing or different
  // value leaves a running game to finish.
  const bool now = LowerCase(req.Value("Now")) == "yes";
  std::string error;
  const DXHold<TTournament> game = Trnys::ChangeState(req.Value("Name"), [&](TTournament& trny) {
    // Read once, so both tests below judge the same status even if it moves on meanwhile.
    const TTrnyStatus status = trny.GameStatus();
    if (status == tsClosed) {
      error = "Tournament is already offline";
    } else if (now || status == tsClosing || status == tsRegistering || status == tsResetting) {
      // Closing, registering and resetting tournaments are stopped directly even without Now=yes;
      // the mark further down is for the remaining states.
      trny.StopGame("*API*");
    } else {
      // The running game finishes and the tournament goes offline instead of starting again; a
      // second call takes the mark back.
      const bool last = !trny.LastGame();
      trny.SetLastGame(last);
      // The players are unregistered only when the mark is set. Taking it back does not register
      // them again here.
      if (last) trny.UnregisterPlayers();
    }
  });
  if (!game) return APIErrorReply(req.Json, Trnys::NotFound(), reply);
  // A tournament that was already offline has changed nothing, so the directory is left alone.
  if (error.empty()) RefreshDirectory();
  TrnyStateReply(req, *game, error, reply);
}

API_HANDLER_DEF(TournamentsOnline) {
  // Kept apart from error because it is answered directly, without the notice that TrnyStateReply
  // sends even for a refusal.
  bool secondary = false;
  std::string error;
  // The longer wait for the earlier thread is done before ChangeState is entered. The
  // WaitClosed(0) inside is then only the last check on it, and a thread that is still busy gives
  // the "still closing" error.
  Trnys::WaitThreadEnded(req.Value("Name"), TrnyKind::kLastThreadWaitMs);
  const DXHold<TTournament> game = Trnys::ChangeState(req.Value("Name"), [&](TTournament& trny) {
    secondary = !trny.PrimaryCurrency() && !SysVars::SecondaryCurrency->bValue();
    if (secondary) return;
    switch (trny.GameStatus()) {
      case tsClosed:
        if (!trny.WaitClosed(0)) {
          error = "Tournament is still closing";
          break;
        }
        trny.StartGame("*API*");
        // StartGame's outcome is judged by the status it leaves behind: still closed means that
        // the start did not happen.
        if (trny.GameStatus() == tsClosed) error = "Tournament could not be started";
        break;
      case tsClosing:
      case tsPaused: error = "Tournament is paused"; break;
      case tsRegistering:
      case tsStarting:
      case tsPlaying: error = "Tournament is already running"; break;
      case tsSync:
      case tsBreak:
      case tsResetting: break;
    }
  });
  if (!game) return APIErrorReply(req.Json, Trnys::NotFound(), reply);
  if (secondary) return APIErrorReply(req.Json, "Secondary currency setting not enabled", reply);
  if (error.empty()) RefreshDirectory();
  TrnyStateReply(req, *game, error, reply);
}

API_HANDLER_DEF(TournamentsOpen) {
  const std::string player = req.Value("Player");
  if (player.empty()) return APIErrorReply(req.Json, "No player specified", reply);
  // The table is opened in the player's own session, so a player who is not logged in has nowhere
  // to show it.
  if (GetPlayerSessionID(player).empty())
    return APIErrorReply(req.Json, "Player " + player + " not logged in", reply);
  DXHold<TTournament> game = Trnys::Open(req.Value("Name"));
  if (!game) return APIErrorReply(req.Json, Trnys::NotFound(), reply);
  const int tables = game->GetTableCount();
  // Before its start a tournament has no table to show.
  if (tables < 1) return APIErrorReply(req.Json, "Tournament has no tables", reply);
  // A number outside the range is moved into it instead of refused: with 5 tables, Table=9 opens
  // table 5, Table=0 opens table 1, and a missing or unreadable number opens table 1. The check
  // above must stay in front, since std::clamp needs its upper bound to be no lower than its lower
  // one.
  const int number = std::clamp(TextToInt(Trim(req.Value("Table")), 1), 1, tables);
  TTourneyTable* table = game->Table(number);
  if (!table) return APIErrorReply(req.Json, "Tournament has no tables", reply);
  // The table is named by the tournament's ID and the number after clamping, for example the ID
  // followed by " - Table 3". The table pointer is used while game still holds the tournament.
  LoadTableForPlayer(player, game->GameID() + " - Table " + IntText(number), "T", table->ShortType(),
                     table->ShortLimit(), table->ShortMix(), table->GraphicID(), game->TableColorOn(),
                     game->TableColorOff(), false, game->IsSitnGo(), false, game->PrimaryCurrency(), game->CanResign(),
                     game->GameStatus() == tsBreak, game->RebuyCost() + game->RebuyFee(), TMoney::FromUnits(1));
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}

API_HANDLER_DEF(TournamentsPause) {
  // The default is the reverse of TournamentsOffline: here only Now=no waits, and a missing value
  // pauses at once.
  const bool afterHand = LowerCase(req.Value("Now")) == "no";
  std::string error;
  const DXHold<TTournament> game = Trnys::ChangeState(req.Value("Name"), [&](TTournament& trny) {
    switch (trny.GameStatus()) {
      case tsClosed: error = "Tournament is not running"; break;
      case tsClosing: error = "Tournament is closing"; break;
      case tsRegistering: error = "Tournament cannot be paused during registration"; break;
      case tsPaused: error = "Tournament is already paused"; break;
      case tsSync:
      case tsBreak:
      case tsResetting: error = "Tournament cannot be paused during rest break."; break;
      case tsStarting:
      case tsPlaying:
        if (afterHand) {
          // This only leaves a mark and the status stays as it is, so the Ok comes before the game
          // has actually paused.
          trny.SetPauseAfterHand(true);
        } else if (trny.ChangeGameStatus({tsStarting, tsPlaying}, tsPaused)) {
          // An immediate pause also clears an earlier request to pause after the hand, which would
          // otherwise still stand after the tournament is resumed.
          trny.SetPauseAfterHand(false);
          trny.SystemChat(LangVars::DealerGamePaused);
        } else {
          // Reached when the status has left starting and playing between the switch and the
          // change; the pause is then reported as refused, not forced onto the new state.
          error = "Tournament is not running";
        }
        break;
    }
  });
  if (!game) return APIErrorReply(req.Json, Trnys::NotFound(), reply);
  TrnyStateReply(req, *game, error, reply);
}

API_HANDLER_DEF(TournamentsResume) {
  std::string error;
  const DXHold<TTournament> game = Trnys::ChangeState(req.Value("Name"), [&](TTournament& trny) {
    // Done before the status is tested, so Resume also withdraws a pause that is still waiting for
    // the end of a hand, although a tournament not yet paused is answered with an error.
    trny.SetPauseAfterHand(false);
    if (trny.ChangeGameStatus({tsPaused}, tsPlaying)) trny.SystemChat(LangVars::DealerGameRestarted);
    else error = "Tournment is not paused";
  });
  if (!game) return APIErrorReply(req.Json, Trnys::NotFound(), reply);
  TrnyStateReply(req, *game, error, reply);
}

API_HANDLER_DEF(TournamentsStart) {
  std::string error;
  const DXHold<TTournament> game = Trnys::ChangeState(req.Value("Name"), [&](TTournament& trny) {
    if (trny.GameStatus() == tsResetting) {
      // Asks a tournament between two games to cut its reset short and gives it 100 milliseconds
      // to do so. The switch below reads the status anew; one that is still resetting by then is
      // refused and the caller can try again.
      trny.SetStopReset(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    switch (trny.GameStatus()) {
      case tsClosed: error = "Tournament is not online"; break;
      case tsClosing: error = "Tournament is closing"; break;
      case tsRegistering:
        // Two waiting players are the least for a start: with 1 the command is refused, with 2 the
        // start reason is set for the tournament's thread to act on.
        if (trny.WaitCount() < 2) error = "Tournament has less than 2 registered players";
        else trny.SetStartReason(srAPI);
        break;
      case tsStarting:
      case tsPlaying: error = "Tournament is already running"; break;
      case tsPaused: error = "Tournament is paused"; break;
      case tsResetting: error = "Tournament is still resetting"; break;
      case tsSync:
      case tsBreak: break;
    }
  });
  if (!game) return APIErrorReply(req.Json, Trnys::NotFound(), reply);
  // This handler answers by itself, not through TrnyStateReply, so it sends no "Ref" notice and
  // asks for no new lobby list.
  if (!error.empty()) return APIErrorReply(req.Json, error, reply);
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}

API_HANDLER_DEF(TournamentsRegister) {
  DXHold<TTournament> game = Trnys::Open(req.Value("Name"));
  if (!game) return APIErrorReply(req.Json, Trnys::NotFound(), reply);
  const TTrnyStatus status = game->GameStatus();
  if (status == tsClosed || status == tsClosing) return APIErrorReply(req.Json, "Tournament is offline", reply);
  if (game->PreRegistration()) return APIErrorReply(req.Json, "Registration period not open", reply);
  std::string player;
  {
    // The block keeps the account only long enough to copy its name. The checks and the queued
    // record below use that stored spelling, not the one in the request.
    DXHold<TAccountData> account(AccountList->GetKeyObject(Trim(req.Value("Player"))));
    if (!account) return APIErrorReply(req.Json, "Player account not found", reply);
    player = account->Player();
  }
  if (game->WaitPosition(player) > 0) return APIErrorReply(req.Json, "Player already registered", reply);
  const std::string negative = LowerCase(req.Value("Negative"));
  // An explicit "allow" or "skip" wins. With a missing or different value the setting for the
  // tournament's currency decides, so a request without Negative follows BalanceNegative in a
  // primary currency tournament and BalanceNegative2 in any other.
  const bool allow = negative == "allow"  ? true
                     : negative == "skip" ? false
                     : game->PrimaryCurrency() ? SysVars::BalanceNegative->bValue()
                                               : SysVars::BalanceNegative2->bValue();
  if (!game->CanBuyIn(player, allow))
    return APIErrorReply(req.Json, "Player cannot meet the buy-in requirement", reply);
  CommandRecord record("Register");
  // The decision itself is queued, not the request's word, so the tournament's thread gets the
  // same answer that CanBuyIn was just asked with.
  record.Text("Player", player).YesNo("Negative", allow);
  if (!record.Ok()) return APIErrorReply(req.Json, "Player account not found", reply);
  game->QueueAdd(record.Text());
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}

API_HANDLER_DEF(TournamentsUnregister) {
  DXHold<TTournament> game = Trnys::Open(req.Value("Name"));
  if (!game) return APIErrorReply(req.Json, Trnys::NotFound(), reply);
  const std::string player = Trim(req.Value("Player"));
  // Positions count from 1, so anything lower means that the player is not on the waiting list.
  // The account is not looked up here; being on the list is enough.
  if (player.empty() || game->WaitPosition(player) < 1) return APIErrorReply(req.Json, "Player not registered", reply);
  CommandRecord record("Unregister");
  record.Text("Player", player);
  if (!record.Ok()) return APIErrorReply(req.Json, "Player not registered", reply);
  game->QueueAdd(record.Text());
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}

API_HANDLER_DEF(TournamentsRemoveNoShows) {
  DXHold<TTournament> game = Trnys::Open(req.Value("Name"));
  if (!game) return APIErrorReply(req.Json, Trnys::NotFound(), reply);
  const int remaining = game->PlayersRemaining();
  if (remaining < 1) return APIErrorReply(req.Json, "No players seated", reply);
  // No-shows can be removed only while more players remain than there are prizes: with 9 prize
  // places, 10 remaining go ahead and 9 are refused, since each of those is already due a prize.
  if (remaining <= game->PrizePlaces()) return APIErrorReply(req.Json, "Already in the money", reply);
  // Only a mark is set here; the handler itself removes nobody, so the Ok does not say that any
  // player has left.
  game->SetEjectNoShows(true);
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}

API_HANDLER_DEF(TournamentsPlaying) {
  DXHold<TTournament> game = Trnys::Open(req.Value("Name"));
  if (!game) return APIErrorReply(req.Json, Trnys::NotFound(), reply);
  // Count is listed as a value of its own and also sets the length of each series, so entry n of
  // every array belongs to the same player.
  TrnyInfoReply(req, *game, game->GetPlayerInfo(), "Count",
                {{"Time", true, false},
                 {"Count", false, false},
                 {"Player", true, true},
                 {"Table", false, true},
                 {"Seat", false, true},
                 {"Chips", true, true},
                 {"Rebuys", false, true},
                 {"AddOns", false, true},
                 {"Rank", false, true},
                 {"NoShow", true, true},
                 {"Away", false, true}},
                reply);
}

API_HANDLER_DEF(TournamentsStats) {
  DXHold<TTournament> game = Trnys::Open(req.Value("Name"));
  if (!game) return APIErrorReply(req.Json, Trnys::NotFound(), reply);
  // Payouts is the number of prizes and Payout the series it counts: Payouts of 3 gives an array
  // made from Payout1, Payout2 and Payout3.
  TrnyInfoReply(req, *game, game->GetStatusInfo(), "Payouts",
                {{"Time", true, false},          {"LevelNumber", false, false}, {"LevelSeconds", false, false},
                 {"Entrants", false, false},     {"LateRegs", false, false},    {"Playing", false, false},
                 {"Removed", false, false},      {"Rebuys", false, false},      {"AddOns", false, false},
                 {"Smallest", false, false},     {"Average", false, false},     {"Largest", false, false},
                 {"Prizepool", false, false},    {"Payouts", false, false},     {"Payout", false, true}},
                reply);
}

API_HANDLER_DEF(TournamentsResults) {
  const std::string number = Trim(req.Value("Number"));
  if (!number.empty()) {
    const int n = TextToInt(number, 0);
    // The number is written out anew from the integer, so "007" looks up 7. Text that is no number
    // becomes 0 and skips the lookup, ending in the same error as a number the cache does not
    // have.
    const std::string text = n < 1 ? std::string() : GetTourneyResult(IntText(n));
    if (text.empty()) return APIErrorReply(req.Json, "Tourney number not found in cache", reply);
    APITextReply(req, text, reply);
    return LogAPICommand(req);
  }
  // Without a Number the request is served from the dated result files instead of the cache.
  APIDatedFilesReply(req, {"TourneyResults/", "TR", "Results", true}, reply);
}
