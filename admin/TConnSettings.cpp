#include "admin/TConnSettings.h"

TConnSettings::TConnSettings() {
  static const std::pair<const char*, const char*> kColumns[] = {
      {"SessionID", "connID"},       {"Status", "connStatus"},   {"Player", "connPlayer"},
      {"Lang", "connLanguage"},      {"PC", "connPC"},           {"IP", "connIP"},
      {"Proxy", "connProxyIP"},      {"Connect", "connCreated"}, {"Login", "connLoggedIn"},
      {"LastAct", "connLastAction"}, {"PacketsIn", "connPacketsIn"}, {"PacketsOut", "connPacketsOut"},
  };
  for (const auto& [column, key] : kColumns) {
    props_.push_back(std::make_unique<TConnProp>(TConnProp{key}));
    GridList.emplace_back(column, props_.back().get());
  }
}
