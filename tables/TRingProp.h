#pragma once
// One property of the cash-table property table (tables/TRingSettings.h): its editor type, rights
// key, label, pick list, default, current value and help, and the API list command's two work fields.
#include <string>

#include "settings/TPropType.h"

class TRingProp {
 public:
  TRingProp() = default;
  // Value starts as the default.
  TRingProp(TPropType APropType, std::string AAdminKey, std::string APropLabel, std::string ADefault,
            std::string APickList, std::string AHelp);

  // ptInt or ptCur.
  bool isNum() const { return PropType == ptInt || PropType == ptCur; }
  bool isStr() const { return !isNum(); }

  TPropType PropType = ptStr;
  std::string AdminKey;
  std::string PropLabel;
  std::string PickList;  // the choices of a pick or mix property, separated by "|"
  std::string Default;
  std::string Value;
  std::string Help;
  bool apiInclude = false;  // the API's list command asks for this column
  std::string apiList;      // the API's list command collects the column's values here
};
