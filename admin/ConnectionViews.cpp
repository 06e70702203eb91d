/*
 * Turns live sessions into table rows, with the cells cut to what the receiving administrator may
 * read. Both views work in two steps: the values are first copied out of the session shown, then
 * filtered by the receiver's rights, so the two sessions need not be held together. The Init
 * commands number the rows as they go and open the view's gate after the list.
 */
#include "admin/ConnectionViews.h"

#include <mutex>

#include "admin/TAdminSession.h"
#include "admin/TConnSettings.h"
#include "base/DateText.h"
#include "sessions/TPlayerSession.h"

namespace {

// The order must match AdminConnectionValues, because rights and values are paired by index.
const char* const kAdminConnKeys[7] = {"aconnID",      "aconnAdmin",    "aconnIP",        "aconnProxy",
                                       "aconnCreated", "aconnLoggedIn", "aconnLastAction"};

std::string AdminConnTime(TDateTime t) { return DateTimeText(16, t); }

}  // namespace

std::string ConnectionRowJson(TAdminSession& Receiver, const TConnSettings& Row) {
  std::vector<std::string> cells;
  // A hidden column keeps its place as "?", so cells stay lined up with the headers, which
  // ConnectionsInit takes from the same GridList order.
  for (const auto& [name, prop] : Row.GridList) cells.push_back(Receiver.AdminRead(prop->AdminKey) ? prop->Value : "?");
  return JsonArray(cells, true);
}

// No rights are applied here, so one result can serve several receivers.
std::vector<std::string> AdminConnectionValues(TAdminSession& Subject) {
  const TDateTime loggedIn = Subject.LoggedIn();
  return {Subject.ID(),
          Subject.UserName(),
          Subject.IP(),
          Subject.ProxyIP(),
          AdminConnTime(Subject.Created()),
          loggedIn == 0 ? std::string() : AdminConnTime(loggedIn),
          AdminConnTime(Subject.LastAction())};
}

std::string AdminConnectionRowJson(TAdminSession& Receiver, const std::vector<std::string>& Values) {
  std::vector<std::string> cells;
  for (size_t i = 0; i < Values.size() && i < 7; ++i) cells.push_back(Receiver.AdminRead(kAdminConnKeys[i]) ? Values[i] : "?");
  return JsonArray(cells, true);
}

void ConnectionsInit(TAdminSession& Session, const TPacket&) {
  TAdminSession::ViewBuild build(Session, Session.ConnCS);
  // One object gives the headers first and is then loaded afresh for each player.
  TConnSettings columns;
  std::vector<std::string> headers, numbers;
  for (const auto& [name, prop] : columns.GridList) {
    headers.push_back(name);
    numbers.push_back(prop->isNum() ? "Yes" : "No");
  }
  TPacket answer;
  answer.AddText("Command", "ConnectionsInit");
  answer.Add("Headers", JsonArray(headers, true));
  answer.Add("Numbers", JsonArray(numbers, true));
  int count = 0;
  if (PlayerSessions) {
    for (const std::string& key : PlayerSessions->GetKeys()) {
      DXHold<TPlayerSession> player(PlayerSessions->GetKeyObject(key));
      if (!player) continue;
      columns.LoadFrom(*player);
      // The row needs only the copied columns, so the player is let go before the receiver's
      // rights are read.
      player.reset();
      // Only sessions still there are numbered: with three keys and one session gone, the rows are
      // Values1 and Values2 and Count is 2.
      answer.Add("Values" + std::to_string(++count), ConnectionRowJson(Session, columns));
    }
  }
  answer.AddInt("Count", count);
  build.End(Session.ConnectionsOk, answer);
}

void AdminConnectionsInit(TAdminSession& Session, const TPacket&) {
  // Held until the function returns, so sending the list and opening the gate form one step for
  // whoever takes this lock.
  std::lock_guard<std::mutex> view(Session.AdminConnCS);
  TPacket answer;
  answer.AddText("Command", "AdminConnectionsInit");
  answer.Add("Headers", JsonArray({"SessionID", "Admin", "IP", "Proxy", "Connect", "Login", "LastAct"}, true));
  answer.Add("Numbers", JsonArray({"No", "No", "No", "No", "No", "No", "No"}, true));
  int count = 0;
  for (const std::string& key : AdminSessions->GetKeys()) {
    std::vector<std::string> values;
    {
      DXHold<TAdminSession> other(AdminSessions->GetKeyObject(key));
      if (!other) continue;
      values = AdminConnectionValues(*other);
    }
    answer.Add("Values" + std::to_string(++count), AdminConnectionRowJson(Session, values));
  }
  answer.AddInt("Count", count);
  Session.SendPacket(answer);
  // Set after the send, so the gate opens only once the full list has gone out.
  Session.AdminConnectionsOk = true;
}
