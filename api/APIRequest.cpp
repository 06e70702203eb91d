/*
 * Splits request lines into pairs and looks parameters up by a linear scan, so the first of
 * several equal names wins. Value gives the same empty string for an absent name and an empty
 * value; Has tells them apart.
 */
#include "api/APIRequest.h"

#include "base/UnicodeText.h"

std::vector<std::pair<std::string, std::string>> APIRequest::Split(const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, std::string>> params;
  params.reserve(lines.size());
  for (const std::string& line : lines) {
    // Later "=" signs stay in the value: "Note=a=b" gives the name "Note" and the value "a=b".
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
      params.emplace_back(line, std::string());
    else
      params.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return params;
}

std::string APIRequest::Value(std::string_view name) const {
  for (const auto& [key, value] : Params)
    if (SameText(key, name)) return value;
  return std::string();
}

bool APIRequest::Has(std::string_view name) const {
  for (const auto& param : Params)
    if (SameText(param.first, name)) return true;
  return false;
}

bool APIRequest::Yes(std::string_view name) const { return LowerCase(Value(name)) == "yes"; }

std::string APIRequest::UnknownName(const std::function<bool(std::string_view)>& known) const {
  for (const auto& param : Params) {
    const std::string& name = param.first;
    if (SameText(name, "Command") || SameText(name, "Password") || SameText(name, "JSON") || SameText(name, "Log"))
      continue;
    if (!known(name)) return name;
  }
  return std::string();
}
