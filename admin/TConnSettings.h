#pragma once
// The property table of the console's connections view: its twelve columns, each with the rights
// key that lets an administrator see it.
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One column's property.
struct TConnProp {
  std::string AdminKey;
};

class TConnSettings {
 public:
  TConnSettings();
  TConnSettings(const TConnSettings&) = delete;
  TConnSettings& operator=(const TConnSettings&) = delete;

  // The columns in order: the column's name and its property.
  std::vector<std::pair<std::string, TConnProp*>> GridList;

 private:
  std::vector<std::unique_ptr<TConnProp>> props_;
};
