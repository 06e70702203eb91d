/*
 * Carries out an administrator's commands on connections picked in the console. Each command first
 * asks the calling session for its right, and without it answers with a refusal and does nothing
 * more. The picked ids arrive as a JSON array text and are looked up one by one, so a session that
 * ended after the console drew its list is simply passed over. What reaches a player or another
 * administrator goes through that session's own object, held only while it is being dealt with.
 */
#include "admin/ConnectionCommands.h"

#include <string>
#include <vector>

#include "admin/TAdminSession.h"
#include "base/TextHelpers.h"
#include "sessions/PlayerPackets.h"
#include "sessions/SessionSweeps.h"
#include "sessions/TPlayerSession.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"

namespace {

std::vector<std::string> SelectedConnections(const TPacket& Packet) {
  return ParseJsonArray(Packet.Value("Connections"));
}

// The hold is empty both for an unknown id and when there is no session list, so callers need one
// test only.
DXHold<TPlayerSession> OpenPlayerSession(const std::string& id) {
  return DXHold<TPlayerSession>(PlayerSessions ? PlayerSessions->GetKeyObject(id) : nullptr);
}

}  // namespace

void ConnectionsMessage(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminWrite("connMessageButton")) {
    Session.AdminMessage("You do not have write access to the Message feature");
    return;
  }
  const std::string message = Packet.Value("Message");
  for (const std::string& id : SelectedConnections(Packet)) {
    DXHold<TPlayerSession> ps = OpenPlayerSession(id);
    if (!ps) continue;
    // The title and the lead-in follow the receiving player's language, while the administrator's
    // text goes out as typed.
    const int lang = ps->Language();
    ps->SendMessage(LangVars::DialogMessage->Value(lang), LangVars::MessageFromAdmin->Value(lang) + ":<br><br>" + message,
                    "", "");
  }
  Session.AdminMessage("Message sent");
}

void AdminConnectionsMessage(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminWrite("aconnMessageButton")) {
    Session.AdminMessage("You do not have write access to the Admin Message feature");
    return;
  }
  const std::string text = "Message from " + Session.UserName() + ":\r\n\r\n" + Packet.Value("Message");
  for (const std::string& id : SelectedConnections(Packet)) {
    DXHold<TAdminSession> other(AdminSessions->GetKeyObject(id));
    if (other) other->AdminMessage(text);
  }
  // One answer covers the whole selection, also when some ids were already gone.
  Session.AdminMessage("Message sent");
}

void ConnectionsTerminate(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminWrite("connTerminateButton")) {
    Session.AdminMessage("You do not have write access to the Terminate feature");
    return;
  }
  for (const std::string& id : SelectedConnections(Packet)) {
    DXHold<TPlayerSession> ps = OpenPlayerSession(id);
    if (ps) LogoutSession(*ps);
  }
}

void AdminConnectionsTerminate(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminWrite("aconnTerminateButton")) {
    Session.AdminMessage("You do not have write access to the Admin Terminate feature");
    return;
  }
  // The packet is the same for every receiver, so it is built once before the loop.
  TPacket logout;
  logout.AddText("Command", "AdminLogout");
  logout.AddText("Message", "Your session has been terminated by " + Session.UserName());
  for (const std::string& id : SelectedConnections(Packet)) {
    DXHold<TAdminSession> other(AdminSessions->GetKeyObject(id));
    if (other) other->QueueLast(logout.Json());
  }
}

void ConnectionsSearch(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminRead("connSearchButton")) {
    Session.AdminMessage("You do not have access to the Search feature");
    return;
  }
  const std::string name = Trim(Packet.Value("Player"));
  // A name of blanks only ends the command without an answer.
  if (name.empty()) return;
  std::string text = GetPlayerSearchText("Administrator", name, 0);
  // The search text carries HTML marks, but the console message is plain text:
  // "<b>Ann</b><br>Table 1" becomes "Ann" and, on the next line, "Table 1".
  text = ReplaceAll(ReplaceAll(text, "<b>", ""), "</b>", "");
  Session.AdminMessage(ReplaceAll(text, "<br>", "\r\n"));
}

void ConnectionsDebug(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminRead("connDebugButton")) {
    Session.AdminMessage("You do not have read access to the Debug feature");
    return;
  }
  const std::string id = Packet.Value("Connection");
  DXHold<TPlayerSession> ps = OpenPlayerSession(id);
  if (!ps) {
    Session.AdminMessage("Session ID not found: " + id);
    return;
  }
  TPacket debug;
  debug.AddText("Command", "Debug");
  // The console's session ID travels with the request, so the player's debug lines can be brought
  // back to the session that asked (SendConnectionsDebugPacket).
  debug.AddText("AdminID", Session.ID());
  ps->SendPacket(debug);
}
