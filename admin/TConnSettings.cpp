/*
 * Builds the connections table once and then refills its values from a session. The constructor
 * makes the columns and LoadFrom writes one text into each by position, so the two lists must keep
 * the same order and length.
 */
#include "admin/TConnSettings.h"

#include "base/DateText.h"
#include "sessions/TPlayerSession.h"

namespace {
std::string ConnTimeText(TDateTime t) { return t == 0 ? "0000-00-00 00:00" : DateTimeText(16, t); }
}  // namespace

TConnSettings::TConnSettings() {
  struct Column {
    const char* Name;
    TPropType Type;
    const char* Key;
  };
  static const Column kColumns[] = {
      {"SessionID", ptStr, "connID"},         {"Status", ptStr, "connStatus"},
      {"Player", ptStr, "connPlayer"},        {"Lang", ptInt, "connLanguage"},
      {"PC", ptStr, "connPC"},                {"IP", ptStr, "connIP"},
      {"Proxy", ptStr, "connProxyIP"},        {"Connect", ptStr, "connCreated"},
      {"Login", ptStr, "connLoggedIn"},       {"LastAct", ptStr, "connLastAction"},
      {"PacketsIn", ptInt, "connPacketsIn"},  {"PacketsOut", ptInt, "connPacketsOut"},
  };
  for (const Column& c : kColumns) {
    // Each property has its own heap allocation, so the pointer put in GridList stays valid when
    // props_ grows and moves its elements.
    props_.push_back(std::make_unique<TConnProp>(TConnProp{c.Type, c.Key, {}}));
    GridList.emplace_back(c.Name, props_.back().get());
  }
}

void TConnSettings::LoadFrom(TPlayerSession& Session) {
  // Entry i belongs to column i of kColumns: values[3], the language number, goes to "Lang". A new
  // column needs an entry at the same place here.
  const std::string values[] = {
      Session.ID(),
      Session.Status(),
      Session.Player(),
      std::to_string(Session.Language()),
      Session.PC(),
      Session.IP(),
      Session.ProxyIP(),
      ConnTimeText(Session.Created()),
      ConnTimeText(Session.LoggedIn()),
      ConnTimeText(Session.LastAction()),
      std::to_string(Session.PacketsIn()),
      std::to_string(Session.PacketsOut()),
  };
  for (size_t i = 0; i < GridList.size(); ++i) GridList[i].second->Value = values[i];
}
