#include "admin/SystemSettingsCommands.h"

#include <vector>

#include "admin/TAdminSession.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "settings/SysVarEditRules.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "settings/TSysVarList.h"

namespace {

const char* EditTypeName(TEditType type) {
  switch (type) {
    case etBool: return "Bool";
    case etColor: return "Color";
    case etCurrency: return "Currency";
    case etFile: return "File";
    case etFolder: return "Folder";
    case etGraphic: return "Graphic";
    case etHash: return "Hash";
    case etLookup: return "Lookup";
    case etMemo: return "Memo";
    case etPick: return "Pick";
    case etText: return "Text";
    default: return "None";
  }
}

bool KeyIn(const std::string& key, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (SameText(key, k)) return true;
  return false;
}

// The choices of a "Pick" setting: the preset bet buttons' sizes.
std::vector<std::string> PickChoices(const std::string& key) {
  if (KeyIn(key, {"PSPostFlopButton1", "PSPostFlopButton2", "PSPostFlopButton3", "PSPostFlopButton4"}))
    return {"Min", "20%", "25%", "30%", "33%", "35%", "40%", "45%", "50%",
            "55%", "60%", "65%", "67%", "70%", "75%", "80%", "Pot", "Max"};
  if (KeyIn(key, {"PSPreFlopButton1", "PSPreFlopButton2", "PSPreFlopButton3", "PSPreFlopButton4"}))
    return {"Min", "2\xC2\xBD" "bb", "3bb", "3\xC2\xBD" "bb", "4bb", "4\xC2\xBD" "bb",
            "5bb", "5\xC2\xBD" "bb", "6bb", "Pot", "Max"};
  return {};
}

}  // namespace

std::string SystemEditCheck(TAdminSession& Session, const TSysVar* Setting, bool Modify) {
  if (!Setting) return "System setting not found";
  if (!SysVarSMEdit(Setting)) return "This property can only be changed in the service manager";
  if (GlobalVar && GlobalVar->Running() && !SysVarLiveEdit(Setting))
    return "This property cannot be changed while game server is online";
  if (!Session.AdminRead("sys" + Setting->Key())) return "You do not have read or write access to this property";
  if (Modify && !Session.AdminWrite("sys" + Setting->Key())) return "You do not have write access to this property";
  return "";
}

void SystemInit(TAdminSession& Session, const TPacket&) {
  std::vector<std::string> keys, values, descs, helps, live, sm, rights;
  if (SysVarList)
    for (const TSysVar* setting : *SysVarList) {
      const std::string& key = setting->Key();
      const bool readable = key.empty() || Session.AdminRead("sys" + key);
      keys.push_back(key);
      values.push_back(readable ? SysVarDisplayValue(setting) : "");
      descs.push_back(setting->Desc());
      helps.push_back(setting->Help());
      live.push_back(YesNoText(SysVarLiveEdit(setting)));
      sm.push_back(YesNoText(SysVarSMEdit(setting)));
      rights.push_back(YesNoText(readable));
    }
  TPacket answer;
  answer.AddText("Command", "SystemInit");
  answer.AddInt("Count", static_cast<int64_t>(keys.size()));
  answer.Add("Key", JsonArray(keys, true));
  answer.Add("Value", JsonArray(values, true));
  answer.Add("Desc", JsonArray(descs, true));
  answer.Add("Help", JsonArray(helps, true));
  answer.Add("LiveEdit", JsonArray(live, true));
  answer.Add("SMEdit", JsonArray(sm, true));
  answer.Add("Rights", JsonArray(rights, true));
  Session.SendPacket(answer);
}

void SystemEditRequest(TAdminSession& Session, const TPacket& Packet) {
  const TSysVar* setting = SysVarList ? SysVarList->Find(Packet.Value("Key")) : nullptr;
  const std::string refusal = SystemEditCheck(Session, setting, false);
  if (!refusal.empty()) {
    Session.AdminMessage(refusal);
    return;
  }
  const std::string& key = setting->Key();
  const std::string type = EditTypeName(setting->EditType());
  TPacket answer;
  answer.AddText("Command", "SystemEdit");
  answer.AddText("Key", key);
  answer.AddText("Desc", setting->Desc());
  answer.AddText("Value", setting->sValue());
  answer.AddText("Type", type);
  if (type == "Pick") answer.Add("Pick", JsonArray(PickChoices(key), true));
  if (type == "Memo") {
    answer.AddText("IsList", YesNoText(KeyIn(key, {"APIWhitelist", "ChatEmoticons", "ChatFilter", "DupeIPWhitelist",
                                                    "MaxWhitelist"})));
    answer.AddText("CommaSep", YesNoText(KeyIn(key, {"APIWhitelist", "DupeIPWhitelist", "MaxWhitelist"})));
  }
  Session.SendPacket(answer);
}
