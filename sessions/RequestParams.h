#pragma once
// The parameters of a player-site request: the query string and a form body, split at "&", each
// part form-decoded and split at its first "=". Names are looked up without regard to case; a
// repeated name gives its first value.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TRequestParams {
 public:
  TRequestParams() = default;
  explicit TRequestParams(std::string_view unparsed);

  // The first value of the name; empty when absent.
  std::string Value(std::string_view name) const;
  bool Has(std::string_view name) const;
  // Name=Value lines in request order (what the API reads).
  std::vector<std::string> Lines() const;
  const std::vector<std::pair<std::string, std::string>>& Items() const { return items_; }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};
