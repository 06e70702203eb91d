#pragma once
// One row of a property table (the account and cash-table tables): its editor type, rights key,
// label, pick list, default, current value and help. Each table adds its own work fields.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Json.h"
#include "base/UnicodeText.h"

#include "base/Money.h"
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

// The readers of a property table's texts, shared by every table.
//
// An integer as SaveTo copies it: a whole decimal text (blanks around it allowed) within 32 bits,
// else std::invalid_argument naming the value and the property.
int PropertyInt(const PropertyRow& prop, const char* name);
// The same without the exception: false (value untouched) for a text that is no such integer.
bool TryPropertyInt(const PropertyRow& prop, int& value);
// An integer as Validate reads it: the same text, else the fallback (which then fails its rule).
int PropertyIntOr(const PropertyRow& prop, int fallback);
// Money as Validate reads it (TextToMoney, whole hundredths), else the fallback.
TMoney PropertyMoneyOr(const PropertyRow& prop, TMoney fallback);
// The value is exactly one of the choices of the "|"-separated pick list.
bool InPickList(const std::string& pickList, const std::string& value);

// The property of that name in a table's list (without regard to case), or null.
template <class Prop>
Prop* FindProperty(const std::vector<std::pair<std::string, Prop*>>& list, std::string_view name) {
  for (const auto& [n, prop] : list)
    if (SameText(n, name)) return prop;
  return nullptr;
}

// A table's stored row: one flat JSON object of the list's names in order, every value a JSON
// string, no blanks.
template <class Prop>
std::string PropertiesJson(const std::vector<std::pair<std::string, Prop*>>& list) {
  std::string json = "{";
  for (const auto& [name, prop] : list) {
    if (json.size() > 1) json += ",";
    AppendJsonQuoted(json, name);
    json += ":";
    AppendJsonQuoted(json, prop->Value);
  }
  return json + "}";
}

// Fills the list's values from a stored row's JSON object: the members named like a property (by
// the list's names) set its value; the others are ignored, and missing ones keep the value given.
template <class Prop>
void LoadPropertiesJson(const std::vector<std::pair<std::string, Prop*>>& list, std::string_view json) {
  const TPacket members = ParseJsonObject(json);
  for (const auto& [name, prop] : list) {
    const int i = members.IndexOfName(name);
    if (i >= 0) prop->Value = std::string(LineValue(members[static_cast<size_t>(i)]));
  }
}
