#pragma once
// The assistants' forms as the form stream gives them: per form its name and properties, then its
// items (class, name, properties) in stream order, the three main buttons first. Every value is
// text, as the stream reader hands it on.
#include <string>
#include <utility>
#include <vector>

using TNVProperties = std::vector<std::pair<std::string, std::string>>;

struct TNVItemDef {
  std::string className;  // "INVButton", "INVLabel", "INVEdit", "INVCheckBox", "INVImage"
  std::string name;
  TNVProperties properties;
};

struct TNVFormDef {
  std::string name;
  TNVProperties properties;  // "Message", "MinWidth", "OnAction", "Timer", "ActiveControl"
  std::vector<TNVItemDef> items;
};

// The form of that name (case ignored), or null: "ContactForm", "DetailsForm", "ScrShotForm".
const TNVFormDef* FindFormDef(const std::string& name);
// A property's text, or "" when the list lacks it.
std::string PropertyText(const TNVProperties& properties, const std::string& name);
// True for "yes" or "true" in any case, or exactly "1".
bool TextToBool(const std::string& text);
