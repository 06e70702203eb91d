#pragma once
// One API request as its handler sees it: the Name=Value parameters in request order, the caller's
// address text and the reply form. Names are matched without regard to case; a name that occurs
// twice counts with its first value.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct APIRequest {
  std::vector<std::pair<std::string, std::string>> Params;
  std::string Caller;  // the client address, with " (proxy ...)" when a proxy named it
  bool Json = false;

  // Splits each "Name=Value" line at its first "=" (a line without one is a name with no value).
  static std::vector<std::pair<std::string, std::string>> Split(const std::vector<std::string>& lines);

  // The first value of the name; empty when absent.
  std::string Value(std::string_view name) const;
  bool Has(std::string_view name) const;
  // A Yes/No parameter: true when it lower-cases to "yes".
  bool Yes(std::string_view name) const;
  // The first parameter name that is none of the front door's (Command, Password, JSON, Log) and
  // that known does not take; empty when every name is taken. A command that sets properties by
  // name refuses the others rather than drop them unseen.
  std::string UnknownName(const std::function<bool(std::string_view)>& known) const;
};
