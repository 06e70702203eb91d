#pragma once
// Player names that read alike: "аlice" with a Cyrillic а beside "alice", "rnike" beside "mike".
// Two names are alike when their confusable skeletons (Unicode's confusables data, through ICU's
// spoof checker) agree after case folding. A new account is refused when its name is alike to an
// existing player's, so that a transfer or a chat cannot be aimed at a look-alike.
#include <string>
#include <string_view>

#include "base/DXObject.h"

class TAccountData;

class LookAlikeNames {
 public:
  // The confusable skeleton of a name, case folded first (empty for text ICU refuses).
  static std::string Skeleton(std::string_view Name);
  // The existing player whose name is alike to Name but not the same name in other letter case
  // (that one the account list refuses itself); empty when there is none. Walks AccountList once,
  // each key's skeleton computed once and kept.
  static std::string Holder(std::string_view Name);
  // A new account of this name, put in AccountList and held for the caller, with the transactions
  // an earlier account of the name left deleted; empty when the name is taken in any letter case
  // or alike to a player's (that player's name then goes to Holder). The check and the addition are
  // one step for every caller, so that two look-alikes made at the same moment cannot both pass.
  static DXHold<TAccountData> AddAccount(const std::string& Player, std::string* Holder = nullptr);
};
