#pragma once
// The assistants' forms: each is a binary form stream ("TPF0" and one object: class and object
// name, properties, child objects) built into the program under "TZE" + the form's name in upper
// case. Reading one gives the form's name and properties and its items (class, name, properties)
// in stream order, the three main buttons first. Every value is text, as the stream hands it on.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using TNVProperties = std::vector<std::pair<std::string, std::string>>;

struct TNVItemDef {
  std::string className;  // "TNVButton", "TNVLabel", "TNVEdit", "TNVCheckBox", "TNVImage"
  std::string name;
  TNVProperties properties;  // a later entry of a name overrides an earlier one
};

struct TNVFormDef {
  std::string name;          // the root object's name ("" for a form without a stream)
  TNVProperties properties;  // "Message", "MinWidth", "OnAction", "Timer", "ActiveControl"
  std::vector<TNVItemDef> items;
};

// The stream of a form resource ("TZECONTACTFORM"); empty when the program has none.
std::string_view AssistantFormResource(const std::string& resourceName);
// Reads a form stream over the three main buttons ("Next >", "Skip", "Cancel"). A value of an
// unknown type stops it: false, with the message, and what was read so far stays.
bool ReadFormStream(std::string_view data, TNVFormDef& def, std::string* error);
// The form of that name from its resource; a missing resource gives only the main buttons.
TNVFormDef LoadFormDef(const std::string& formName, std::string* error);
// The last value of a property, or "" when the list lacks it.
std::string PropertyText(const TNVProperties& properties, const std::string& name);
// True for "yes" or "true" in any case, or exactly "1".
bool TextToBool(const std::string& text);
