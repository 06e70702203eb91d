/*
 * Maps an editor type to its member name by position, so the name table must follow the enum's
 * order.
 */
#include "settings/TPropType.h"

#include <array>

std::string PropTypeName(TPropType Type) {
  static constexpr std::array<const char*, 14> kNames = {"ptStr",  "ptMemo",   "ptInt",    "ptCur",   "ptPick",
                                                         "ptMix",  "ptDate",   "ptRake",   "ptBlinds", "ptPayout",
                                                         "ptColor", "ptHash",  "ptFile",   "ptAP"};
  // Converted to a signed number so that negative values are caught too.
  const int i = static_cast<int>(Type);
  if (i < 0 || i >= static_cast<int>(kNames.size())) return "?";
  return kNames[static_cast<size_t>(i)];
}
