#pragma once
// One property of the account property table (accounts/TAcctSettings.h), with two flags the console
// and the API set. AdminKey is "acct" + the field's name; empty for the five the API alone sees.
#include "settings/PropertyRow.h"

class TAcctProp : public PropertyRow {
 public:
  using PropertyRow::PropertyRow;

  // SaveTo copies this property into the account even when not told to copy all.
  bool canEdit = false;
  // The API reply is to hold this property (LoadFrom computes the API-only ones only then).
  bool apiInclude = false;
};
