/*
 * Answers the console's server commands: status figures, start and stop, a lobby message and
 * database compaction. The commands that act on the server first test the session's right for
 * their feature and stop with a message without it. Start and stop go through the functions
 * installed by SetServerControl, run by RunHeld with the game grids paused, and ServerReply passes
 * on whatever text comes back.
 */
#include "admin/ServerCommands.h"

#include <exception>
#include <functional>
#include <utility>

#include "admin/Broadcasts.h"
#include "admin/TAdminSession.h"
#include "accounts/BlacklistStore.h"
#include "accounts/EmailListsStore.h"
#include "accounts/TAccountsManager.h"
#include "accounts/TAdminData.h"
#include "accounts/TPlayerData.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "sessions/LobbyPackets.h"
#include "settings/TLanguageDB.h"
#include "settings/TSystemDB.h"
#include "tables/RingGamesDB.h"
#include "tournaments/TournamentsDB.h"
#include "settings/TGlobalVar.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

void StatusUpdate(TAdminSession& Session, const TPacket&) { Session.SendPacket(BuildStatusUpdatePacket()); }

void ServerInfo(TAdminSession& Session, const TPacket&) {
  TPacket answer;
  answer.AddText("Command", "ServerInfo");
  answer.AddText("SessionID", Session.ID());
  answer.AddText("Version", "7.33");
  answer.AddText("Is64Bit", "No");
  // The setting as stored, unquoted: a number (anything else would break the packet).
  const std::string logMax = SysVars::LogMaxItems->sValue();
  // Add takes the value unquoted, so only a text made of digits goes through: "500" stays, while
  // an empty text, "-5" or "5k" becomes 0.
  answer.Add("LogMax", !logMax.empty() && logMax.find_first_not_of("0123456789") == std::string::npos ? logMax : "0");
  Session.SendPacket(answer);
}

namespace {

// Both pointers are null until SetServerControl is called, which is why each is tested before its
// call.
TServerControl g_serverControl;

// The game queues held while the games start or stop, so that consoles take their notices together.
void HoldGameGrids(const char* command) {
  // Either queue may not exist, so each is tested on its own.
  for (TGUIUpdate* updates : {RingGameUpdates, TournamentUpdates})
    if (updates) updates->QueueAdd(command, "*");
}

// Runs the start or stop with the grids held; an exception's message becomes the text.
template <class Run>
std::string RunHeld(Run run) {
  // The exception is caught between Pause and Resume, so a start or stop that throws still
  // releases the grids and its message reaches the console as an ordinary refusal would.
  HoldGameGrids("Pause");
  std::string text;
  try {
    text = run();
  } catch (const std::exception& e) {
    text = e.what();
  }
  HoldGameGrids("Resume");
  return text;
}

// A text goes to the asking console after its fresh status; a quiet success sends nothing here
// (every console gets the status through the refresh the start or stop asks for).
void ServerReply(TAdminSession& Session, const std::string& text) {
  if (text.empty()) return;
  Session.SendPacket(BuildStatusUpdatePacket());
  Session.AdminMessage(text);
}

}  // namespace

// The pair is copied, so the caller's struct need not outlive the call.
void SetServerControl(const TServerControl& Control) { g_serverControl = Control; }

void ServerStart(TAdminSession& Session, const TPacket&) {
  if (!Session.AdminWrite("sysStartButton")) {
    Session.AdminMessage("You do not have write access to the Start feature");
    return;
  }
  // Stays empty when the start succeeds and also when no Start function is installed; ServerReply
  // then sends nothing.
  std::string text;
  if (GlobalVar && GlobalVar->Running()) text = "Poker server is already online";
  else if (g_serverControl.Start) text = RunHeld([] { return g_serverControl.Start(); });
  ServerReply(Session, text);
}

void ServerStop(TAdminSession& Session, const TPacket&) {
  if (!Session.AdminWrite("sysStopButton")) {
    Session.AdminMessage("You do not have write access to the Stop feature");
    return;
  }
  // Stop is called with Force false, and a refusal or warning it returns becomes the reply.
  std::string text;
  if (!GlobalVar || !GlobalVar->Running()) text = "Poker server is already offline";
  else if (g_serverControl.Stop) text = RunHeld([] { return g_serverControl.Stop(false); });
  ServerReply(Session, text);
}

void LobbyMessage(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminWrite("sysMessageButton")) {
    Session.AdminMessage("You do not have write access to the Message feature");
    return;
  }
  const std::string message = Packet.Value("Message");
  // Tested before the server's state, so a blank message is reported as such even while the server
  // is stopped. As with the table message, only the test uses the trimmed text.
  if (Trim(message).empty()) {
    Session.AdminMessage("Error: No message specified");
    return;
  }
  if (!GlobalVar || !GlobalVar->Running()) {
    Session.AdminMessage("Error: Game server is not running");
    return;
  }
  // The day's lobby log keeps the administrator's lines only when both settings ask for it.
  if (SysVars::LogAdminChat->bValue()) SaveLobbyChat("", "*Admin*", message);
  // Goes out whether or not the line was logged, and as a single string without language slots,
  // unlike the message to tables.
  BroadcastLobbyChatPacket("*Admin*", message, SysVars::ChatColorAdmin->sValue(), "");
  Session.AdminMessage("Message broadcast to lobby chat");
}

// Compacts the named databases one after another and reports a line for each. The table of stores
// is static and built on the first call, but the tests for a store that is not open sit inside its
// functions, so they look at the pointers anew each time.
void VacuumDatabases(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminWrite("VacuumDB")) {
    Session.AdminMessage("You do not have write access to the Vacuum Databases feature");
    return;
  }
  const std::vector<std::string> names = ParseJsonArray(Packet.Value("Databases"));
  if (names.empty()) {
    Session.AdminMessage("No databases specified");
    return;
  }
  // Each store compacts its own file: "" or the error text.
  static const std::pair<const char*, std::function<std::string()>> stores[] = {
      {"Accounts.db", [] { return AccountsManager ? AccountsManager->Vacuum() : std::string("Accounts.db is not open"); }},
      {"AdminData.db", [] { return AdminData ? AdminData->Vacuum() : std::string("AdminData.db is not open"); }},
      {"Blacklist.db", [] { return VacuumBlacklist(); }},
      {"EMailLists.db", [] { return VacuumEmailLists(); }},
      {"Language.db", [] { return LanguageDB ? LanguageDB->Vacuum() : std::string("Language.db is not open"); }},
      {"PlayerData.db", [] { return PlayerData ? PlayerData->Vacuum() : std::string("PlayerData.db is not open"); }},
      {"RingGames.db", [] { return VacuumRingGamesDB(); }},
      {"System.db", [] { return SystemDB ? SystemDB->Vacuum() : std::string("System.db is not open"); }},
      {"Tournaments.db", [] { return VacuumTournamentsDB(); }},
  };
  std::string lines;
  for (const std::string& name : names) {
    // Stands unless a store matches below. The comparison is exact, case included: "accounts.db"
    // is reported as unknown, "Accounts.db" is vacuumed.
    std::string line = "Unknown database: " + name;
    for (const auto& [file, vacuum] : stores) {
      if (name != file) continue;
      const std::string error = vacuum();
      // An error becomes this database's line and the loop goes on, so one failure does not keep
      // the others from being compacted.
      line = error.empty() ? name + " successfully vacuumed" : error;
    }
    lines += (lines.empty() ? "" : "\r\n") + line;
  }
  Session.AdminMessage(lines);
}
