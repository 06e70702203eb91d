#include "admin/ServerCommands.h"

#include "admin/Broadcasts.h"
#include "admin/TAdminSession.h"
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
