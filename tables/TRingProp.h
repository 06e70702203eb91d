#pragma once
// One property of the cash-table property table (tables/TRingSettings.h), with the API list
// command's two work fields.
#include <string>

#include "settings/PropertyRow.h"

class TRingProp : public PropertyRow {
 public:
  using PropertyRow::PropertyRow;

  bool apiInclude = false;  // the API's list command asks for this column
  std::string apiList;      // the API's list command collects the column's values here
};
