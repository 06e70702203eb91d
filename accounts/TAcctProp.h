#pragma once
// One property of the account property table (accounts/TAcctSettings.h): its editor type, rights key,
// label, pick list, default, current value and help, and two flags the console and the API set.
#include <string>

#include "settings/TPropType.h"

class TAcctProp {
 public:
  TAcctProp() = default;
  // Value starts as the default.
  TAcctProp(TPropType APropType, std::string AAdminKey, std::string APropLabel, std::string ADefault,
            std::string APickList, std::string AHelp);

  // ptInt or ptCur.
  bool isNum() const { return PropType == ptInt || PropType == ptCur; }
  bool isStr() const { return !isNum(); }

  TPropType PropType = ptStr;
  std::string AdminKey;   // "acct" + the field's name; empty for the five the API alone sees
  std::string PropLabel;
  std::string PickList;   // the choices of a pick property, separated by "|"
  std::string Default;
  std::string Value;
  std::string Help;
  // SaveTo copies this property into the account even when not told to copy all.
  bool canEdit = false;
  // The API reply is to hold this property (LoadFrom computes the API-only ones only then).
  bool apiInclude = false;
};
