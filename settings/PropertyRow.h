#pragma once
// One row of a property table (the account and cash-table tables): its editor type, rights key,
// label, pick list, default, current value and help. Each table adds its own work fields.
#include <string>
#include <utility>

#include "settings/TPropType.h"

class PropertyRow {
 public:
  PropertyRow() = default;
  // Value starts as the default.
  PropertyRow(TPropType APropType, std::string AAdminKey, std::string APropLabel, std::string ADefault,
              std::string APickList, std::string AHelp)
      : PropType(APropType),
        AdminKey(std::move(AAdminKey)),
        PropLabel(std::move(APropLabel)),
        PickList(std::move(APickList)),
        Default(ADefault),
        Value(std::move(ADefault)),
        Help(std::move(AHelp)) {}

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
};
