#include "admin/ServerCommands.h"

#include <exception>

#include "admin/Broadcasts.h"
#include "admin/TAdminSession.h"
#include "base/TGUIUpdate.h"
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
  answer.Add("LogMax", !logMax.empty() && logMax.find_first_not_of("0123456789") == std::string::npos ? logMax : "0");
  Session.SendPacket(answer);
}

namespace {

TServerControl g_serverControl;

// The game queues held while the games start or stop, so that consoles take their notices together.
void HoldGameGrids(const char* command) {
  for (TGUIUpdate* updates : {RingGameUpdates, TournamentUpdates})
    if (updates) updates->QueueAdd(command, "*");
}

// Runs the start or stop with the grids held; an exception's message becomes the text.
template <class Run>
std::string RunHeld(Run run) {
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

void SetServerControl(const TServerControl& Control) { g_serverControl = Control; }

void ServerStart(TAdminSession& Session, const TPacket&) {
  if (!Session.AdminWrite("sysStartButton")) {
    Session.AdminMessage("You do not have write access to the Start feature");
    return;
  }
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
  std::string text;
  if (!GlobalVar || !GlobalVar->Running()) text = "Poker server is already offline";
  else if (g_serverControl.Stop) text = RunHeld([] { return g_serverControl.Stop(false); });
  ServerReply(Session, text);
}
