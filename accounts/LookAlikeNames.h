#pragma once
// Player names that read alike: "аlice" with a Cyrillic а beside "alice", "rnike" beside "mike".
// Two names are alike when their confusable skeletons (Unicode's confusables data, through ICU's
// spoof checker) agree after case folding. A new account is refused when its name is alike to an
// existing player's, so that a transfer or a chat cannot be aimed at a look-alike.
#include <mutex>
#include <string>
#include <string_view>

class LookAlikeNames {
 public:
  // The confusable skeleton of a name, case folded first (empty for text ICU refuses).
  static std::string Skeleton(std::string_view Name);
  // The existing player whose name is alike to Name but not the same name in other letter case
  // (that one the account list refuses itself); empty when there is none. Walks AccountList once,
  // each key's skeleton computed once and kept.
  static std::string Holder(std::string_view Name);
  // Held from the check to the account's addition, so that two look-alikes made at the same moment
  // cannot both pass.
  static std::mutex& AddLock();
};
