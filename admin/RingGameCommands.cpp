/*
 * Carries out an operator's batch commands on cash tables. RingGamesAction checks the write right
 * and that the server runs, then hands the packet's table names to one of four helpers, which give
 * EachRing a step to run on each table. A step returns a refusal line or an empty string, and the
 * collected lines go back to the console as one message. The message and removal commands look
 * tables up with RingStore::Open instead, and change no status themselves.
 */
#include "admin/RingGameCommands.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "admin/GameStore.h"
#include "admin/RingStoreKind.h"
#include "admin/TAdminSession.h"
#include "base/DXObjectList.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "games/RingGameList.h"
#include "sessions/TGameListManager.h"
#include "sessions/TPlayerSession.h"
#include "sessions/TablePackets.h"
#include "settings/LangVars.h"
#include "settings/LanguageSlots.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TLanguageDB.h"
#include "settings/TSysVar.h"
#include "tables/RingGamesDB.h"
#include "tables/TRingGame.h"

namespace {

using RingStore = GameStore<RingStoreKind>;

// The break goes in front of every line but the first, so "A" and then "B" give A, a break and B,
// with no empty line at the end.
void AddRingLine(std::string& lines, const std::string& line) { lines += (lines.empty() ? "" : "\r\n") + line; }

// The chat line of the system (DealerGamePaused, DealerGameRestarted) to the table's viewers, and
// its banners rebuilt.
void RingSystemNotice(TRingGame& game, const TLangVar* text) {
  // Sender and text are both slot sets, not single strings, so no language has to be chosen here.
  TLangSlots names, texts;
  LoadLanguageSlots(names, LangVars::ReservedSystem);
  LoadLanguageSlots(texts, text);
  const std::string id = game.GameID();
  SendChatPacket(id, game.Kind(), SysVars::ChatColorSystem->sValue(), "", names, texts, false);
  // The callers change the table's status before they call, so the banners are rebuilt after the
  // change and not ahead of it.
  SendTableBannersPacket(id, game.Kind());
}

// One writable table's step of a batch action: a refusal line, or "" when done.
using TRingStep = std::function<std::string(TRingGame& game, const std::string& name)>;

// Runs step over every named table with the missing and non-creator lines of the action; the grid
// paused around the batch when pause. Each table's step is a change of its state, looked up and made
// under the change lock (GameStore::ChangeState).
std::string EachRing(TAdminSession& Session, const std::vector<std::string>& names, bool pause,
                     const std::function<std::string(const std::string&)>& missing, const TRingStep& step) {
  std::string lines;
  // The matching Resume is left to the caller, which may have work to do first: RingGamesOffline
  // waits a second before it lets the grid go on.
  if (pause) RingStore::Notice("Pause", "*");
  for (const std::string& name : names) {
    // Declared inside the loop, so a refusal of one table cannot carry over to the next.
    std::string line;
    const DXHold<TRingGame> game = RingStore::ChangeState(name, [&](TRingGame& table) {
      // The right is tested inside the change, on the table that was just looked up; a refused
      // table never reaches the step.
      if (!Session.CanWriteRing(table.Creator())) line = "Non-Creator write access denied for: " + name;
      else line = step(table, name);
    });
    // An empty hold is taken as a name without a table, and the caller's wording for that becomes
    // the line.
    if (!game) line = missing(name);
    if (!line.empty()) AddRingLine(lines, line);
  }
  return lines;
}

std::string NotFoundAfter(const std::string& name) { return "Ring game not found: " + name; }

// Opens closed tables. The statuses named in the switch each refuse with their own line; rsClosed
// is not among them, so it takes the default and goes on to StartGame.
void RingGamesOnline(TAdminSession& Session, const std::vector<std::string>& names) {
  const std::string admin = Session.UserName();
  std::string lines = EachRing(
      Session, names, true, [](const std::string& name) { return "Ring game " + name + " not found"; },
      [&](TRingGame& game, const std::string& name) -> std::string {
        // A table in the primary currency passes whatever the setting says; only one in the
        // secondary currency depends on it.
        if (!game.PrimaryCurrency() && !SysVars::SecondaryCurrency->bValue())
          return "Secondary currency setting not enabled for " + name;
        switch (game.GameStatus()) {
          case rsCloseNow:
          case rsCloseHand: return "Ring game is closing: " + name;
          case rsPaused: return "Ring game is paused: " + name;
          // A table waiting for its start is online too (StartGame would do nothing): the API says so.
          case rsWaiting:
          case rsRunning: return "Ring game is already running: " + name;
          default: break;
        }
        game.StartGame(admin);
        // Sent before the result is looked at, so the grid's row is refreshed after a failed start
        // as well.
        RingStore::Notice("Ref", game.GameID());
        // StartGame opens only a closed table that it can hold for its thread.
        if (game.GameStatus() == rsClosed) return "Ring game could not be started: " + name;
        return "";
      });
  RingStore::Notice("Resume", "*");
  // Set once for the whole batch, and only after the tables have changed; the manager may not
  // exist.
  if (GameListManager) GameListManager->SetRefreshRingGameList(true);
  RefreshDirectory();
  if (!lines.empty()) Session.AdminMessage(lines);
}

// Closes tables at once or after the current hand. The checks run from the furthest state back, so
// that a stronger request can still overtake a weaker one.
void RingGamesOffline(TAdminSession& Session, const std::vector<std::string>& names, bool CloseNow) {
  const std::string admin = Session.UserName();
  std::string lines =
      EachRing(Session, names, true, NotFoundAfter, [&](TRingGame& game, const std::string& name) -> std::string {
        const TRingStatus status = game.GameStatus();
        if (status == rsClosed) return "Ring game " + name + " is already offline";
        if (status == rsCloseNow) return "Ring game " + name + " is already closing";
        // With CloseNow a table already closing after its hand passes this test and is stopped at
        // once; without it the same request would change nothing and is refused.
        if (status == rsCloseHand && !CloseNow) return "Ring game " + name + " is already closing after current hand";
        if (CloseNow) game.StopGameNow(admin);
        else game.StopGameAfterHand(admin);
        RingStore::Notice("Ref", game.GameID());
        return "";
      });
  // The tables' threads get a moment to close before the grid shows them.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  RingStore::Notice("Resume", "*");
  RefreshDirectory();
  if (!lines.empty()) Session.AdminMessage(lines);
}

// PauseNow changes the status here and tells the table; otherwise only a flag is set and the
// status stays as it is, so no notice goes out.
void RingGamesPause(TAdminSession& Session, const std::vector<std::string>& names, bool PauseNow) {
  std::string lines =
      EachRing(Session, names, true, NotFoundAfter, [&](TRingGame& game, const std::string& name) -> std::string {
        switch (game.GameStatus()) {
          case rsClosed: return "Ring game is not running: " + name;
          case rsCloseNow: return "Ring game is closing: " + name;
          case rsPaused: return "Ring game is already paused: " + name;
          // Waiting, running and closing after the hand go on from here, the same three statuses
          // that ChangeStatus accepts below.
          default: break;
        }
        if (PauseNow) {
          // (Its thread may have closed it, or let it wait, since it was looked at.)
          if (!game.ChangeStatus({rsWaiting, rsRunning, rsCloseHand}, rsPaused))
            return "Ring game is not running: " + name;
          // A pause still pending from an earlier PauseAfter is dropped, since the table is paused
          // already; left set, the flag would outlast this pause.
          game.SetPauseAfter(false);
          RingSystemNotice(game, LangVars::DealerGamePaused);
        } else {
          // Setting the flag again is harmless to the batch: a repeated PauseAfter on a running
          // table gives no refusal line.
          game.SetPauseAfter(true);
        }
        RingStore::Notice("Ref", game.GameID());
        return "";
      });
  RingStore::Notice("Resume", "*");
  if (!lines.empty()) Session.AdminMessage(lines);
}

// Resume (from rsPaused) and Start (from rsWaiting): the table plays on.
void RingGamesRunFrom(TAdminSession& Session, const std::vector<std::string>& names, TRingStatus from,
                      const TLangVar* notice, const char* refusal) {
  std::string lines =
      EachRing(Session, names, true, NotFoundAfter, [&](TRingGame& game, const std::string& name) -> std::string {
        // Test and change are one call, so there is no gap between them. Any status other than
        // from refuses: Resume on a running table called T1 gives "Ring game is not paused: T1".
        if (!game.ChangeStatus({from}, rsRunning)) return refusal + name;
        RingSystemNotice(game, notice);
        RingStore::Notice("Ref", game.GameID());
        return "";
      });
  RingStore::Notice("Resume", "*");
  if (!lines.empty()) Session.AdminMessage(lines);
}

}  // namespace

void RingGamesAction(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminWrite("ringActionButton")) {
    Session.AdminMessage("You do not have write access to the Action feature");
    return;
  }
  // A GlobalVar that does not exist counts as a server that is not running; the pointer has to be
  // tested first.
  if (!GlobalVar || !GlobalVar->Running()) {
    Session.AdminMessage("Game server is not running");
    return;
  }
  const std::vector<std::string> names = ParseJsonArray(Packet.Value("Tables"));
  const std::string action = Packet.Value("Action");
  // The Now and After words share a helper and differ in its last flag, while Resume and Start
  // differ in the status they leave and in the refusal text. A word that matches none of the seven
  // ends without an answer.
  if (SameText(action, "Online")) RingGamesOnline(Session, names);
  else if (SameText(action, "OfflineNow")) RingGamesOffline(Session, names, true);
  else if (SameText(action, "OfflineAfter")) RingGamesOffline(Session, names, false);
  else if (SameText(action, "PauseNow")) RingGamesPause(Session, names, true);
  else if (SameText(action, "PauseAfter")) RingGamesPause(Session, names, false);
  else if (SameText(action, "Resume"))
    RingGamesRunFrom(Session, names, rsPaused, LangVars::DealerGameRestarted, "Ring game is not paused: ");
  else if (SameText(action, "Start"))
    RingGamesRunFrom(Session, names, rsWaiting, LangVars::DealerGameRestarted, "Ring game is not in wait mode: ");
}

// Sends one text from the administrator to the chat of each named table. A name without a table is
// skipped silently; only tables refused for their creator are reported.
void RingGamesMessage(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminWrite("ringMessageButton")) {
    Session.AdminMessage("You do not have write access to the Message feature");
    return;
  }
  if (!GlobalVar || !GlobalVar->Running()) {
    Session.AdminMessage("Poker server is not online");
    return;
  }
  const std::string message = Packet.Value("Message");
  // Trim serves the test only; the message goes out as it was typed.
  if (Trim(message).empty()) return;
  TLangSlots names, texts;
  LoadLanguageSlots(names, LangVars::ReservedAdmin);
  // The sender's name comes from the language texts, but the typed message has no translations, so
  // its slots are filled from the one string.
  FillLanguageSlots(texts, message);
  std::string lines;
  for (const std::string& name : ParseJsonArray(Packet.Value("Tables"))) {
    DXHold<TRingGame> game = RingStore::Open(name);
    if (!game) continue;
    if (!Session.CanWriteRing(game->Creator())) {
      AddRingLine(lines, "Non-Creator write access denied for: " + name);
      continue;
    }
    SendChatPacket(game->GameID(), game->Kind(), SysVars::ChatColorAdmin->sValue(), "", names, texts, false);
  }
  if (!lines.empty()) Session.AdminMessage(lines);
}

namespace {

// Asks a table to remove a player without touching its seats from here: the request is put in the
// table's command queue, and the answer confirms the queueing, not the removal.
void QueueRingRemoval(TAdminSession& Session, const TPacket& Packet, const char* command) {
  if (!Session.AdminWrite("ringViewButton")) {
    Session.AdminMessage("You do not have write access for the View feature");
    return;
  }
  const std::string name = Packet.Value("Table"), player = Packet.Value("Player");
  DXHold<TRingGame> game = RingStore::Open(name);
  if (!game) {
    Session.AdminMessage("Error locating ring game: " + name);
    return;
  }
  if (!Session.CanWriteRing(game->Creator())) {
    Session.AdminMessage("Non-Creator write access denied: " + name);
    return;
  }
  // For the command UnseatPlayer and a player P7 the record reads
  // "Command=UnseatPlayer|Player=P7". Whether the player is at the table is not checked before it
  // is queued.
  game->QueueAdd(std::string("Command=") + command + "|Player=" + player);
  Session.AdminMessage(player + " has been queued for removal from " + name);
}

}  // namespace

void RingGamesUnregister(TAdminSession& Session, const TPacket& Packet) {
  QueueRingRemoval(Session, Packet, "Unregister");
}

void RingGamesUnseat(TAdminSession& Session, const TPacket& Packet) { QueueRingRemoval(Session, Packet, "UnseatPlayer"); }
