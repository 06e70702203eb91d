#pragma once
// One property of the tournament property table (tournaments/TTrnySettings.h), with the API list
// command's two work fields.
#include <string>

#include "settings/PropertyRow.h"

class TTrnyProp : public PropertyRow {
 public:
  using PropertyRow::PropertyRow;

  bool apiInclude = false;  // the API's list command asks for this column
  std::string apiList;      // the API's list command collects the column's values here
};
