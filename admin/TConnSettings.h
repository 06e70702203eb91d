#pragma once
// The property table of the console's connections view: its twelve columns, each with its type,
// the rights key that lets an administrator see it, and the value loaded from one player session.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "settings/TPropType.h"

class TPlayerSession;

// One column's property.
struct TConnProp {
  TPropType PropType = ptStr;
  std::string AdminKey;
  std::string Value;
  bool isNum() const { return PropType == ptInt; }
};

class TConnSettings {
 public:
  TConnSettings();
  TConnSettings(const TConnSettings&) = delete;
  TConnSettings& operator=(const TConnSettings&) = delete;

  // The columns in order: the column's name and its property.
  std::vector<std::pair<std::string, TConnProp*>> GridList;

  // Fills the values from the session's getters: times "YYYY-MM-DD HH:MM" ("0000-00-00 00:00" for
  // none), numbers as decimal text.
  void LoadFrom(TPlayerSession& Session);

 private:
  std::vector<std::unique_ptr<TConnProp>> props_;
};
