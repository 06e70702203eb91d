/*
 * Turns a seat action into its caption by using the action's number as an index into a table of
 * language texts. The table and the enum must keep the same order, since a member added to only
 * one of them shifts the captions after it.
 */
#include "settings/TPlayerAction.h"

#include <array>

#include "settings/LangVar.h"
#include "settings/LangVars.h"

std::string PlayerActionText(TPlayerAction Action, int Language) {
  // In member order from paAddOn; the pointers themselves are read at call time, never copied
  // during static initialisation.
  static constexpr std::array<TLangVar* const*, 18> kCaptions = {
      &LangVars::PlayerActionAddOn, &LangVars::PlayerActionAllIn,    &LangVars::PlayerActionAnte,
      &LangVars::PlayerActionBB,    &LangVars::PlayerActionBet,      &LangVars::PlayerActionBlind,
      &LangVars::PlayerActionBringIn, &LangVars::PlayerActionCall,   &LangVars::PlayerActionCheck,
      &LangVars::PlayerActionFold,  &LangVars::PlayerActionRaise,    &LangVars::PlayerActionRebuy,
      &LangVars::PlayerActionReserved, &LangVars::PlayerActionSB,    &LangVars::PlayerActionSBBB,
      &LangVars::PlayerActionSit,   &LangVars::PlayerActionStraddle, &LangVars::PlayerActionWait};
  // paNone gives -1 and so the empty text; paAddOn gives 0 and paWait 17, the last entry.
  const int i = static_cast<int>(Action) - static_cast<int>(paAddOn);
  if (i < 0 || i >= static_cast<int>(kCaptions.size())) return "";
  return (*kCaptions[static_cast<size_t>(i)])->Value(Language);
}
