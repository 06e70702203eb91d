/*
 * Shows and changes the server's settings for the console, and lists the process's threads.
 * Opening or storing one setting starts the same way: the key is looked up and SystemEditCheck
 * gives a refusal text, sent back as a message, or an empty string. A store then prepares and
 * checks the value, sets it and calls SystemSettingChanged, which reads settings again and so must
 * come after the store. The full listing and the theme colours travel as parallel arrays, where
 * one index means the same entry throughout.
 */
#include "admin/SystemSettingsCommands.h"

#include <cstdlib>
#include <vector>

#include "admin/Broadcasts.h"
#include "admin/TAdminSession.h"
#include "base/NetHelpers.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "crashreport/ThreadNames.h"
#include "log/TCallbackManager.h"
#include "net/InternetURL.h"
#include "net/TWebListeners.h"
#include "platform/HttpServer.h"
#include "settings/SysVarEditRules.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "settings/TSysVarList.h"

namespace {

// These words go to the console as the editor's type, and SystemEditRequest compares them with
// Pick and Memo, so a changed word affects both. A type not listed becomes None.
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
  // The escape bytes are the UTF-8 form of the half sign. The literals are split after them
  // because b is a hexadecimal digit: written in one piece, the escape would swallow the bb that
  // follows.
  if (KeyIn(key, {"PSPreFlopButton1", "PSPreFlopButton2", "PSPreFlopButton3", "PSPreFlopButton4"}))
    return {"Min", "2\xC2\xBD" "bb", "3bb", "3\xC2\xBD" "bb", "4bb", "4\xC2\xBD" "bb",
            "5bb", "5\xC2\xBD" "bb", "6bb", "Pot", "Max"};
  return {};
}

// A header's empty key would find the first section header: no setting is edited through it.
const TSysVar* FindSetting(const std::string& key) {
  // Callers need no test of their own for null: SystemEditCheck turns it into its first refusal.
  if (!SysVarList || Trim(key).empty()) return nullptr;
  return SysVarList->Find(key);
}

// The 16 colours of the client's theme, in the order of the "Color" array both ways.
const std::vector<TSysVar*>& ThemeSettings() {
  using namespace SysVars;
  // Filled on the first call and kept, so the settings must have been created by then and must
  // outlive the list. Moving an entry would give its colour to another setting when the console
  // sends the array back.
  static const std::vector<TSysVar*> list = {
      ClientColorBackground, ClientColorBackgroundText, ClientColorWindow, ClientColorWindowText,
      ClientColorList,       ClientColorListText,       ClientColorListDisabled, ChatColorAdmin,
      ChatColorSystem,       ChatColorDealer,           ChatColorPlayer,   ChatColorObserver,
      ClientColorButton,     ClientColorButtonBorder,   ClientColorButtonText, ClientColorButtonDisabled};
  return list;
}

// What a stored change sets going besides its broadcast.
}  // namespace

// The first test that fails gives the text. The null test must lead, as the others use the
// setting. Rights are looked up under sys plus the key, so ChatFilter needs sysChatFilter; a
// change must pass the read test as well as the write test.
std::string SystemEditCheck(TAdminSession& Session, const TSysVar* Setting, bool Modify) {
  if (!Setting) return "System setting not found";
  if (!SysVarSMEdit(Setting)) return "This property can only be changed in the service manager";
  if (GlobalVar && GlobalVar->Running() && !SysVarLiveEdit(Setting))
    return "This property cannot be changed while game server is online";
  if (!Session.AdminRead("sys" + Setting->Key())) return "You do not have read or write access to this property";
  if (Modify && !Session.AdminWrite("sys" + Setting->Key())) return "You do not have write access to this property";
  return "";
}

void SystemSettingChanged(const TSysVar* setting) {
  using namespace SysVars;
  // Settings are told apart by address, so the caller must pass the object held in SysVars and not
  // a copy.
  if (setting == AppendPort || setting == InternetURL || setting == SitePassword) BuildInternetURL();
  SysVarListingNotify(setting);
  if (setting == SiteNews) StampSiteNewsDate();
  if (setting == KeepAlive) {
    // The listeners keep their own copy of the flag, and either of them may be absent.
    const bool keepAlive = KeepAlive->bValue();
    if (WebListeners.HTTPServer) WebListeners.HTTPServer->KeepAlive = keepAlive;
    if (WebListeners.HTTPSServer) WebListeners.HTTPSServer->KeepAlive = keepAlive;
  }
  // Callbacks are restarted only when switched on while the game server runs. The reset flag is
  // set before the event, so a thread woken by it finds the flag already up.
  if (setting == CallbackEnable && CallbackEnable->bValue() && GlobalVar && GlobalVar->Running() && CallbackManager) {
    CallbackManager->SetReset(true);
    CallbackManager->PauseEvent.SetEvent();
  }
  if (setting == TrafficInterval && GlobalVar) {
    GlobalVar->ResetBytesIn();
    GlobalVar->ResetBytesOut();
  }
  if (setting == Language1 || setting == Language2 || setting == Language3 || setting == Language4 ||
      setting == Language5)
    BroadcastLanguageStatusPacket();
  BroadcastSystemUpdatePacket(setting);
}

void SystemInit(TAdminSession& Session, const TPacket&) {
  std::vector<std::string> keys, values, descs, helps, live, sm, rights;
  if (SysVarList)
    for (const TSysVar* setting : *SysVarList) {
      const std::string& key = setting->Key();
      // An entry with an empty key is a section header and needs no right. A setting the
      // administrator may not read still gets its row, with a blank value and a negative Rights
      // entry, so the seven arrays stay equally long.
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
  const TSysVar* setting = FindSetting(Packet.Value("Key"));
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
    // The three whitelists are both lists and comma-separated; ChatEmoticons and ChatFilter are
    // lists only, and other memos are neither.
    answer.AddText("CommaSep", YesNoText(KeyIn(key, {"APIWhitelist", "DupeIPWhitelist", "MaxWhitelist"})));
  }
  Session.SendPacket(answer);
}

void SystemEdit(TAdminSession& Session, const TPacket& Packet) {
  // The lookup returns const for the commands that only read. A null result survives the cast and
  // is refused by the check.
  TSysVar* setting = const_cast<TSysVar*>(FindSetting(Packet.Value("Key")));
  const std::string refusal = SystemEditCheck(Session, setting, true);
  if (!refusal.empty()) {
    Session.AdminMessage(refusal);
    return;
  }
  std::string value = Packet.Value("Value");
  // A failed address lookup is refused rather than stored in place of the address.
  std::string error = PrepareSysVarValue(setting, value, true);
  if (error.empty() && GlobalVar && GlobalVar->Running()) error = ValidateSysVar(setting, value);
  if (!error.empty()) {
    Session.AdminMessage(error);
    return;
  }
  setting->SetsValue(value);
  SystemSettingChanged(setting);
}

void SystemColorTheme(TAdminSession& Session, const TPacket& Packet) {
  const std::string action = Packet.Value("Action");
  const std::vector<TSysVar*>& theme = ThemeSettings();
  if (action == "Get") {
    std::vector<std::string> labels, colors;
    for (const TSysVar* setting : theme) {
      labels.push_back(setting->Desc());
      colors.push_back(setting->sValue());
    }
    TPacket answer;
    answer.AddText("Command", "SystemColorTheme");
    answer.AddInt("Count", static_cast<int64_t>(theme.size()));
    answer.Add("Setting", JsonArray(labels, true));
    answer.Add("Color", JsonArray(colors, true));
    Session.SendPacket(answer);
  } else if (action == "Set") {
    // A short array changes the colours it holds and leaves the rest as they are.
    const std::vector<std::string> colors = ParseJsonArray(Packet.Value("Color"));
    for (size_t i = 0; i < theme.size() && i < colors.size(); ++i) {
      // An unchanged colour is neither stored nor broadcast, so sending the full set after one
      // edit causes one update.
      if (theme[i]->sValue() == colors[i]) continue;
      theme[i]->SetsValue(colors[i]);
      BroadcastSystemUpdatePacket(theme[i]);
    }
  }
}

void SystemThreads(TAdminSession& Session, const TPacket&) {
  if (!Session.AdminRead("sysThreads")) {
    Session.AdminMessage("You do not have access to show threads");
    return;
  }
  std::vector<std::string> ids, names;
  for (const std::string& line : SplitText(ProcessThreadIDs(), "\r\n")) {
    const std::string id = Trim(line);
    if (id.empty()) continue;
    std::string name = DescribeThread(static_cast<TThreadID>(std::strtoul(id.c_str(), nullptr, 10)));
    // rfind from position 0 tests only the start of the text; a description that opens this way is
    // replaced as a whole.
    if (name.rfind("thread $", 0) == 0) {
      name = "kernel thread";
    } else {
      // The ID has its own array, so the ending is cut: Listener ($1F) becomes Listener. Searching
      // from the end keeps an earlier match inside the name.
      const size_t suffix = name.rfind(" ($");
      if (suffix != std::string::npos) name.erase(suffix);
    }
    ids.push_back(id);
    names.push_back(name);
  }
  TPacket answer;
  answer.AddText("Command", "SystemThreads");
  answer.AddInt("Count", static_cast<int64_t>(ids.size()));
  answer.Add("ID", JsonArray(ids, true));
  answer.Add("Name", JsonArray(names, true));
  Session.SendPacket(answer);
}
