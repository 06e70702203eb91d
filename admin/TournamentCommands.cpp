/*
 * Carries out administrators' commands on tournaments, from a console packet to an answer of
 * collected lines. State changes (online, offline, start, pause, resume) run through EachTrny,
 * which looks up each named tournament, checks the right to its creator's games and gathers the
 * refusals. Registrations are instead queued as records for the tournament's own thread;
 * WaitForCommands then waits for that thread, and the result is read back from the waiting list
 * and the tables. The two ways meet in TournamentsAction, which picks the handler by the action's
 * name.
 */
#include "admin/TournamentCommands.h"

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "accounts/StoredChanges.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "admin/ConsoleFiles.h"
#include "admin/GameStore.h"
#include "admin/TAdminSession.h"
#include "admin/TrnyStoreKind.h"
#include "base/DXObjectList.h"
#include "base/DateText.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "games/CommandRecord.h"
#include "games/TournamentList.h"
#include "sessions/TGameListManager.h"
#include "sessions/TPlayerSession.h"
#include "sessions/TablePackets.h"
#include "settings/LangVars.h"
#include "settings/LanguageSlots.h"
#include "settings/SysVars.h"
#include "settings/SystemSettings.h"
#include "settings/TGlobalVar.h"
#include "settings/TLanguageDB.h"
#include "settings/TSysVar.h"
#include "tournaments/TTournament.h"
#include "tournaments/TournamentsDB.h"

namespace {

using TrnyStore = GameStore<TrnyStoreKind>;

// Waits until the tournament's thread has finished every record queued so far (below).
bool WaitForCommands(TTournament& trny);

// Puts the line break only between lines, so a text with no lines stays empty. EachTrny and
// SendLines rely on that: empty means there is nothing to report.
void AddTrnyLine(std::string& lines, const std::string& line) { lines += (lines.empty() ? "" : "\r\n") + line; }

// GlobalVar is tested first because it can be null, which counts as not running.
bool GameServerUp() { return GlobalVar && GlobalVar->Running(); }

void RefreshTrnyLists() {
  if (GameListManager) GameListManager->SetRefreshTournamentList(true);
  RefreshDirectory();
}

using TTrnyStep = std::function<std::string(TTournament& trny, const std::string& name)>;

// Runs step over every named tournament that exists and whose creator the administrator may
// change; the refusal lines collected. Each tournament's step is a change of its state, looked up
// and made under the change lock (GameStore::ChangeState).
std::string EachTrny(TAdminSession& Session, const std::vector<std::string>& names, const TTrnyStep& step) {
  std::string lines;
  for (const std::string& name : names) {
    std::string line;
    // The refusal is decided inside the callback, so the creator is checked on the same locked
    // tournament that step then changes. Whatever step does, including a sleep, happens while the
    // change lock is held, so steps should stay short.
    const DXHold<TTournament> trny = TrnyStore::ChangeState(name, [&](TTournament& game) {
      if (!Session.CanWriteTrny(game.Creator())) line = "Non-Creator write access denied for: " + name;
      else line = step(game, name);
    });
    // An empty hold means there is no tournament of that name; the loop reports it and goes on
    // with the next name.
    if (!trny) line = name + " not found";
    if (!line.empty()) AddTrnyLine(lines, line);
  }
  return lines;
}

// A command with no refusals or warnings sends no message at all.
void SendLines(TAdminSession& Session, const std::string& lines) {
  if (!lines.empty()) Session.AdminMessage(lines);
}

// The current local time cut to minutes, as StartTime is written.
std::string NowMinuteText() { return DateTimeText(16, Now()); }

void TournamentsOnline(TAdminSession& Session, const std::vector<std::string>& names) {
  const std::string admin = Session.UserName();
  const std::string now = NowMinuteText();
  // The wait for a previous run's thread comes before EachTrny, so the change lock is not held for
  // up to kLastThreadWaitMs per tournament.
  for (const std::string& name : names) TrnyStore::WaitThreadEnded(name, TrnyStoreKind::kLastThreadWaitMs);
  const std::string lines = EachTrny(Session, names, [&](TTournament& trny, const std::string& name) -> std::string {
    // This refusal returns before the status is looked at, so a tournament in the secondary
    // currency is not started while that currency is switched off.
    if (!trny.PrimaryCurrency() && !SysVars::SecondaryCurrency->bValue())
      return name + " error: you must set \"Enable secondary currency\" to Yes "
                    "in the System tab settings to use the secondary currency for this tournament";
    std::string line;
    const std::string start = trny.StartTime();
    // Both texts are "YYYY-MM-DD HH:MM", so comparing them as text compares the times: "2030-05-01
    // 09:30" is less than "2030-05-01 10:00". A start in the current minute is not expired. This
    // is only a warning: the tournament is still started below, and later lines are added after
    // it.
    if (!start.empty() && start != "0000-00-00 00:00" && start < now)
      line = "Warning: " + name + " has an expired Start Time setting";
    switch (trny.GameStatus()) {
      case tsClosed:
        // The closed status alone is not enough to start again: WaitClosed must also agree, and
        // with a wait of 0 the change lock is not held up for it.
        if (!trny.WaitClosed(0)) {
          AddTrnyLine(line, name + " is still closing, try again when it is offline");
          break;
        }
        trny.StartGame(admin);
        // Success is read back from the status: a tournament still tsClosed after StartGame did
        // not start.
        if (trny.GameStatus() == tsClosed) AddTrnyLine(line, name + " could not be started");
        break;
      case tsPaused: AddTrnyLine(line, name + " is paused, use Resume command to restart"); break;
      // Still ending its last run: it cannot be put online until it is closed.
      case tsClosing:
      case tsResetting: AddTrnyLine(line, name + " is still closing, try again when it is offline"); break;
      default: AddTrnyLine(line, name + " is already running"); break;
    }
    return line;
  });
  RefreshTrnyLists();
  SendLines(Session, lines);
}

void TournamentsOffline(TAdminSession& Session, const std::vector<std::string>& names, bool CloseNow) {
  const std::string admin = Session.UserName();
  // The "Pause" notice for "*" here and the "Resume" notice below form a pair around the whole
  // pass. Refusals return from the lambda and not from the function, so the second notice is still
  // reached.
  TrnyStore::Notice("Pause", "*");
  const std::string lines = EachTrny(Session, names, [&](TTournament& trny, const std::string& name) -> std::string {
    const TTrnyStatus status = trny.GameStatus();
    if (status == tsClosed) return name + " is already offline";
    // Even without CloseNow, a tournament that is registering, resetting or already closing is
    // stopped at once. Only the other states, such as tsPlaying, use the last-game flag.
    if (CloseNow || status == tsClosing || status == tsRegistering || status == tsResetting) {
      trny.StopGame(admin);
    } else {
      // A second "after" cancels the first.
      const bool last = !trny.LastGame();
      // The flag is flipped: when it was false it becomes true and the players are unregistered; a
      // repeat of the command makes it false again and does not call UnregisterPlayers.
      trny.SetLastGame(last);
      if (last) trny.UnregisterPlayers();
    }
    TrnyStore::Notice("Ref", trny.GameID());
    return "";
  });
  // The pause of one second comes after EachTrny has finished, so no change lock is held during
  // it. It delays the "Resume" notice, the list refresh and the answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  TrnyStore::Notice("Resume", "*");
  RefreshTrnyLists();
  SendLines(Session, lines);
}

// Starts nothing itself: it leaves the reason srAdmin on a registering tournament, whose thread
// acts on it. Every other state is answered with a line saying why it cannot be started.
void TournamentsStart(TAdminSession& Session, const std::vector<std::string>& names) {
  const std::string lines = EachTrny(Session, names, [&](TTournament& trny, const std::string& name) -> std::string {
    // A reset is asked to stop and given 100 ms to do so. The switch below reads the status
    // afresh, so a tournament that left tsResetting in that time is handled by its new state, and
    // one that did not is reported as still resetting.
    if (trny.GameStatus() == tsResetting) {
      trny.SetStopReset(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    switch (trny.GameStatus()) {
      case tsClosed: return name + " is not online";
      case tsClosing: return name + " is closing";
      case tsRegistering:
        // One waiting player is refused; two are enough.
        if (trny.WaitCount() < 2) return name + " cannot be manually started until it has at least 2 registered players";
        trny.SetStartReason(srAdmin);
        return "";
      case tsPaused: return name + " is paused";
      case tsResetting: return name + " is still resetting";
      default: return name + " is already running";
    }
  });
  SendLines(Session, lines);
}

void TournamentsPause(TAdminSession& Session, const std::vector<std::string>& names, bool PauseNow) {
  TrnyStore::Notice("Pause", "*");
  const std::string lines = EachTrny(Session, names, [&](TTournament& trny, const std::string& name) -> std::string {
    std::string line;
    switch (trny.GameStatus()) {
      case tsClosed: line = name + " is not running"; break;
      case tsClosing: line = name + " is closing"; break;
      case tsRegistering: line = name + " cannot be paused during registration"; break;
      case tsStarting:
      case tsPlaying:
        if (!PauseNow) {
          // Only the request is left here; the status stays as it is until the tournament's thread
          // acts on the flag.
          trny.SetPauseAfterHand(true);
        } else if (trny.ChangeGameStatus({tsStarting, tsPlaying}, tsPaused)) {
          trny.SystemChat(LangVars::DealerGamePaused);
          // The immediate pause replaces an earlier request to pause after the hand. Left set,
          // that request could pause the game again once it is resumed.
          trny.SetPauseAfterHand(false);
        } else {
          line = name + " is not running";
        }
        break;
      case tsPaused: line = name + " is already paused"; break;
      case tsSync:
      case tsBreak: line = name + " cannot be paused during rest break"; break;
      case tsResetting: break;
    }
    TrnyStore::Notice("Ref", trny.GameID());
    return line;
  });
  TrnyStore::Notice("Resume", "*");
  RefreshTrnyLists();
  SendLines(Session, lines);
}

void TournamentsResume(TAdminSession& Session, const std::vector<std::string>& names) {
  TrnyStore::Notice("Pause", "*");
  const std::string lines = EachTrny(Session, names, [&](TTournament& trny, const std::string& name) -> std::string {
    std::string line;
    // Cleared while the tournament is still paused: after the change to tsPlaying its thread could
    // find an old request and pause again.
    if (trny.GameStatus() == tsPaused) trny.SetPauseAfterHand(false);
    // The change itself is the test: from any state but tsPaused it fails, nothing is sent to the
    // chat and the refusal is given.
    if (trny.ChangeGameStatus({tsPaused}, tsPlaying)) {
      trny.SystemChat(LangVars::DealerGameRestarted);
    } else {
      line = name + " is not paused";
    }
    TrnyStore::Notice("Ref", trny.GameID());
    return line;
  });
  TrnyStore::Notice("Resume", "*");
  RefreshTrnyLists();
  SendLines(Session, lines);
}

// The tournament of a view command that the administrator may change, or an empty hold (after the
// refusal, when there is one to give).
DXHold<TTournament> WritableTrny(TAdminSession& Session, const std::string& name) {
  if (!Session.AdminWrite("trnyViewButton")) {
    Session.AdminMessage("You do not have write access for the View feature");
    return {};
  }
  // An unknown name ends silently with an empty hold. Callers must test the hold before they use
  // it.
  DXHold<TTournament> trny = TrnyStore::Open(name);
  if (!trny) return {};
  if (!Session.CanWriteTrny(trny->Creator())) {
    Session.AdminMessage("Non-Creator write access denied: " + name);
    return {};
  }
  return trny;
}


// The player of a waiting-list line ("name=vote|language"). Names hold no "=", so a registrations
// file written with whole lines (as this server once did) reads back as well.
std::string WaitingName(const std::string& line) { return line.substr(0, line.find('=')); }

// The waiting lists of the named tournaments that have any, one JSON line each.
void TournamentsSaveRegs(TAdminSession& Session, const TPacket& Packet) {
  ExportNamedGames<TTournament>(
      Session, Packet, "", TournamentList, "TournamentRegistrations", "Tournaments with registrations saved: ",
      [](const std::string& name) { return name + " not found"; },
      [&](TTournament& trny) {
        // An empty text means no line for this tournament. One whose creator's games the
        // administrator may not read is treated the same way as one without waiting players.
        if (!Session.CanReadTrny(trny.Creator())) return std::string();
        std::vector<std::string> names;
        // A line such as "ann=1|en" gives "ann": votes and languages are not saved, only the names
        // in waiting order.
        for (const std::string& line : trny.Waiting()) names.push_back(WaitingName(line));
        if (names.empty()) return std::string();
        return R"({"GameID":)" + JsonQuote(trny.GameID()) + R"(,"Registrations":)" + JsonArray(names, true) + "}";
      });
}

// Record by record: a tournament that cannot take registrations now, or a record without a list of
// player names, is reported and passed over, and so is each player who is unknown, named twice for
// the tournament in the file, already registered (a registration queued before is carried out first)
// or unable to pay. The others are queued; the answer waits until the tournament's thread has
// registered them and their money is stored, and counts only the registrations made and the
// tournaments they changed (a tournament named by two records counts once).
void TournamentsLoadRegs(TAdminSession& Session, const TPacket& Packet) {
  std::set<std::string> changed;
  std::set<std::pair<std::string, std::string>> named;  // tournament and player, as the file named them
  int total = 0;
  bool stored = true;
  auto import = [&](const TPacket& record) -> std::string {
    const std::string game = record.Value("GameID");
    std::string problems;
    // The missing tournament must be tested first, since the other branches use the hold. The
    // first problem found is the only one reported, and the record is then passed over.
    DXHold<TTournament> trny = TrnyStore::Open(game);
    if (!trny) problems = "Tournament not found";
    else if (trny->GameStatus() == tsClosed || trny->GameStatus() == tsClosing) problems = "Tournament is offline";
    else if (trny->PreRegPeriod()) problems = "Registration period not open";
    else if (!Session.CanWriteTrny(trny->Creator())) problems = "Non-creator write access denied";
    if (!problems.empty()) return problems + ": " + game;
    const std::optional<std::vector<std::string>> entries = ParseJsonStringArray(record.Value("Registrations"));
    if (!entries)
      return "Error importing \"" + game + "\": " +
             (record.HasName("Registrations") ? "Registrations is not a list of player names" : "no Registrations");
    // The tournament's own ID is used as the key from here on, not the file's spelling, so two
    // records that open the same tournament share their entries in named and changed.
    const std::string id = trny->GameID();
    // A registration answered a moment ago (the API's, another console's) is on the list before the
    // list is looked at: without that, it would be queued again and counted as this file's.
    if (!WaitForCommands(*trny))
      return "Error importing \"" + game + "\": the tournament is busy with earlier commands, try again";
    const bool negative = BalanceNegativeFor(trny->PrimaryCurrency());
    // A registered player may have left the waiting list for a seat, so both places count. This
    // check is used before queueing, to refuse, and after the wait, to count.
    auto registered = [&](const std::string& player) {
      return trny->WaitPosition(player) > 0 || !trny->SeatedTable(player).empty();
    };
    std::vector<std::string> queued;
    for (const std::string& entry : *entries) {
      const std::string player = WaitingName(entry);
      std::string exact;
      {
        // The account is looked up for the name as the account itself writes it, which the record,
        // the duplicate check and the count then use. The inner block ends the hold before
        // anything is queued. Without an AccountList, each player is reported as not found.
        DXHold<TAccountData> account(AccountList ? AccountList->GetKeyObject(player) : nullptr);
        if (account) exact = account->Player();
      }
      CommandRecord command("Register");
      command.Text("Player", exact);
      if (exact.empty() || !command.Ok()) {
        AddTrnyLine(problems, "Player account not found: " + player);
      } else if (!named.insert({id, exact}).second) {
        // The pair is remembered before the later checks, so a name counts as listed even when it
        // is refused. If the first "ann" cannot meet the buy-in, the second "ann" is reported as
        // listed twice.
        AddTrnyLine(problems, "Player listed twice in the file: " + player);
      } else if (registered(exact)) {
        AddTrnyLine(problems, "Player already registered: " + player);
      } else if (!trny->CanBuyIn(exact, negative)) {
        AddTrnyLine(problems, "Player cannot meet the buy-in requirement: " + player);
      } else {
        trny->QueueAdd(command.Text());
        queued.push_back(exact);
      }
    }
    int made = 0;
    // With nothing queued there is nothing to wait for, and the else branch then loops over an
    // empty list.
    if (!queued.empty() && WaitForCommands(*trny)) {
      // The wait stands left of && so that it is made for each tournament, even after an earlier
      // one has failed. Once false, stored stays false for the whole file.
      stored = AccountsManager->WaitQueuedStored() && stored;
      for (const std::string& player : queued) {
        // Being carried out does not mean being accepted: the thread can still refuse a player, so
        // the lists are looked at again for each name.
        if (registered(player)) ++made;
        else AddTrnyLine(problems, "Player could not be registered: " + player);
      }
    } else {
      // Not carried out in time: the thread may still register them, and the answer does not count them.
      for (const std::string& player : queued) AddTrnyLine(problems, "Player queued for registration: " + player);
    }
    // Only a registration that was made marks the tournament as affected. Two records for one
    // tournament with 3 and 2 new players give 1 affected and 5 registrations.
    if (made > 0) changed.insert(id);
    total += made;
    return problems.empty() ? problems : problems + ": " + game;
  };
  std::vector<std::string> lines;
  // When the import returns false, the function ends here without the totals.
  if (!ImportFileRecords(Session, Packet.Value("File"), "TournamentRegistrations",
                         "Invalid tournament registration file", import, lines))
    return;
  if (!stored) lines.push_back(kChangesNotStored);
  lines.push_back("Tournaments affected: " + std::to_string(changed.size()));
  lines.push_back("Total registrations: " + std::to_string(total));
  Session.AdminMessage(JoinConsoleLines(lines));
}

}  // namespace

void TournamentsAction(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminWrite("trnyActionButton")) {
    Session.AdminMessage("You do not have write access to the Action feature");
    return;
  }
  const std::string action = Packet.Value("Action");
  const std::vector<std::string> names = ParseJsonArray(Packet.Value("Tables"));
  // These two are split off first because they need the whole packet, not just the names: the
  // import takes its tournaments from the file.
  if (SameText(action, "SaveRegs") || SameText(action, "LoadRegs")) {
    if (!GameServerUp()) {
      Session.AdminMessage("Game server is offline");
      return;
    }
    if (SameText(action, "SaveRegs")) TournamentsSaveRegs(Session, Packet);
    else TournamentsLoadRegs(Session, Packet);
    return;
  }
  const bool known = SameText(action, "Online") || SameText(action, "OfflineNow") ||
                     SameText(action, "OfflineAfter") || SameText(action, "Start") || SameText(action, "PauseNow") ||
                     SameText(action, "PauseAfter") || SameText(action, "Resume");
  // An unknown action is dropped without an answer. This test also protects the chain below, whose
  // last else takes whatever is left as Resume: a new action must be added both here and there.
  if (!known) return;
  if (!GameServerUp()) {
    Session.AdminMessage("Game server is not running");
    return;
  }
  if (SameText(action, "Online")) TournamentsOnline(Session, names);
  else if (SameText(action, "OfflineNow")) TournamentsOffline(Session, names, true);
  else if (SameText(action, "OfflineAfter")) TournamentsOffline(Session, names, false);
  else if (SameText(action, "Start")) TournamentsStart(Session, names);
  else if (SameText(action, "PauseNow")) TournamentsPause(Session, names, true);
  else if (SameText(action, "PauseAfter")) TournamentsPause(Session, names, false);
  else TournamentsResume(Session, names);
}

void TournamentsMessage(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminWrite("trnyMessageButton")) {
    Session.AdminMessage("You do not have write access to the Message feature");
    return;
  }
  if (!GameServerUp()) {
    Session.AdminMessage("Poker server is not online");
    return;
  }
  const std::string message = Packet.Value("Message");
  // A message of blanks only is dropped silently, but one with text is sent as typed, without
  // trimming.
  if (Trim(message).empty()) return;
  TLangSlots names, texts;
  LoadLanguageSlots(names, LangVars::ReservedAdmin);
  FillLanguageSlots(texts, message);
  // The chat goes into the history only when both settings are on: the one for chat history and
  // the one for logging administrators' chat.
  const bool history = SysVars::HistoryChat->bValue() && SysVars::LogAdminChat->bValue();
  std::string lines;
  for (const std::string& name : ParseJsonArray(Packet.Value("Tables"))) {
    DXHold<TTournament> trny = TrnyStore::Open(name);
    // Names that no longer exist are passed over without a line, while a refused creator is
    // reported and the loop continues.
    if (!trny) continue;
    if (!Session.CanWriteTrny(trny->Creator())) {
      AddTrnyLine(lines, "Non-Creator write access denied for: " + name);
      continue;
    }
    SendTournamentChatPacket(trny->GameID(), SysVars::ChatColorAdmin->sValue(), names, texts, history);
  }
  SendLines(Session, lines);
}

namespace {

// Waits (at most kRegistrationWaitMs) until the tournament's thread has finished every record
// queued so far; false when it has not.
constexpr int kRegistrationWaitMs = 10000;
bool WaitForCommands(TTournament& trny) {
  // The count is taken once, so records queued later do not lengthen the wait. With 7 queued and 5
  // done it ends when 7 are done, even if 9 are queued by then.
  const uint64_t queued = trny.CommandsQueued();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRegistrationWaitMs);
  // The count is tested before the time, so the answer is true at once when nothing is
  // outstanding. The steady clock keeps the limit right when the system time is changed.
  while (trny.CommandsDone() < queued) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

void TournamentsRegister(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminWrite("acctChipsRegister")) {
    Session.AdminMessage("You do not have write access for the Chips|Register feature");
    return;
  }
  if (!GameServerUp()) {
    Session.AdminMessage("Game server is offline");
    return;
  }
  const std::string name = Packet.Value("Tournament");
  DXHold<TTournament> trny = TrnyStore::Open(name);
  if (!trny) {
    Session.AdminMessage("Tournament not found: " + name);
    return;
  }
  if (!Session.CanWriteTrny(trny->Creator())) {
    Session.AdminMessage("Non-Creator write access denied: " + name);
    return;
  }
  // Read once, so both comparisons see the same state even if the thread changes it in between.
  const TTrnyStatus status = trny->GameStatus();
  if (status == tsClosed || status == tsClosing) {
    Session.AdminMessage("Tournament is offline: " + name);
    return;
  }
  if (trny->PreRegPeriod()) {
    Session.AdminMessage("Tournament registration not open: " + name);
    return;
  }
  const bool negative = BalanceNegativeFor(trny->PrimaryCurrency());
  std::string lines;
  std::vector<std::string> queued;
  for (const std::string& player : ParseJsonArray(Packet.Value("Accounts"))) {
    if (trny->WaitPosition(player) > 0) {
      AddTrnyLine(lines, "Player already registered: " + player);
    } else if (!trny->CanBuyIn(player, negative)) {
      AddTrnyLine(lines, "Player cannot meet the buy-in requirement: " + player);
    } else {
      trny->QueueAdd("Command=Register|Player=" + player);
      queued.push_back(player);
    }
  }
  // The tournament's thread registers them (charging the buy-ins); the answer waits until it has
  // and their money is stored, and counts those it registered. A thread that does not get to them
  // in time leaves them queued, and the answer says so.
  if (!queued.empty() && WaitForCommands(*trny)) {
    // Asked only after the thread has finished the records, because their buy-ins are charged
    // there; asking earlier could miss them.
    const bool stored = AccountsManager->WaitQueuedStored();
    int count = 0;
    // Each true adds 1. A player seated as soon as he was registered is no longer on the waiting
    // list, so the tables are searched too.
    for (const std::string& player : queued) count += trny->WaitPosition(player) > 0 || !trny->SeatedTable(player).empty();
    AddTrnyLine(lines, "Players registered: " + std::to_string(count));
    if (!stored) AddTrnyLine(lines, kChangesNotStored);
  } else if (!queued.empty()) {
    AddTrnyLine(lines, "Players queued for registration: " + std::to_string(queued.size()));
  } else {
    AddTrnyLine(lines, "Players registered: 0");
  }
  Session.AdminMessage(lines);
}

void TournamentsUnregister(TAdminSession& Session, const TPacket& Packet) {
  DXHold<TTournament> trny = WritableTrny(Session, Packet.Value("Table"));
  if (!trny) return;
  // The records are only queued: the command does not wait for the thread and sends no answer of
  // its own, apart from the refusals of WritableTrny.
  for (const std::string& player : ParseJsonArray(Packet.Value("Players")))
    trny->QueueAdd("Command=Unregister|Player=" + player);
}

void TournamentsRemoveNoShows(TAdminSession& Session, const TPacket& Packet) {
  DXHold<TTournament> trny = WritableTrny(Session, Packet.Value("Table"));
  if (!trny) return;
  // Removing players is possible only before prize money has been paid out. After this test only a
  // flag is set, and the tournament's thread does the removing.
  if (trny->MoneyPaid()) {
    Session.AdminMessage("It is too late to remove no-show players as prize pool distribution has already started.");
    return;
  }
  trny->SetEjectNoShows(true);
}

void TournamentsPick(TAdminSession& Session, const TPacket&) {
  std::vector<std::string> ids;
  if (TournamentList)
    for (const std::string& key : TournamentList->GetKeys()) {
      // The keys are a list taken beforehand, so a tournament may be gone when it is opened; the
      // empty hold is then skipped. Without a TournamentList the answer is still sent, with an
      // empty list.
      DXHold<TTournament> trny = TrnyStore::Open(key);
      if (trny && Session.CanReadTrny(trny->Creator())) ids.push_back(trny->GameID());
    }
  TPacket answer;
  answer.AddText("Command", "TournamentsPick");
  answer.Add("Tournaments", JsonArray(ids, true));
  Session.SendPacket(answer);
}
