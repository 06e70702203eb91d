/*
 * Holds the settings as typed entries in a table and answers reads by name. A read tries the
 * object's own table, then the fallback object if there is one, then the built-in defaults; a
 * write goes to the own table only and adds the entry if it is absent. One table per process is
 * filled from the program's settings stream, its passwords deciphered during the fill, and shared
 * by the objects that load it. The additional fields and attachments are parsed out of their text
 * entries on the first request, and the lists are then kept.
 */
#include "crashreport/TIZESettings.h"

#include <cstdio>
#include <cstdlib>

#include "crashreport/Base64.h"
#include "crashreport/Blowfish.h"
#include "crashreport/ProcessTools.h"
#include "crashreport/SettingsResource.h"
#include "crashreport/TIZEAttachments.h"
#include "crashreport/TIZEFields.h"
#include "crashreport/TextTools.h"

namespace {

// The library's own defaults, for every key that has one.
const std::vector<TZESettingSeed> kBuiltinSettings = {
    {"Enabled", 'B', "False"},
    {"NoSettings", 'B', "True"},
    {"CheckFreeze", 'B', "False"},
    {"FreezeTimeout", 'I', "60"},
    {"ReportLeaks", 'B', "False"},
    {"WindowsLogo", 'B', "False"},
    {"CrashOnUnderrun", 'B', "False"},
    {"Plugins", 'T', "modules|processes|hardware"},
    {"VersionVar", 'I', "0"},
    {"AutoSave", 'B', "True"},
    {"AutoSaveIfNotSent", 'B', "True"},
    {"AutoSend", 'B', "False"},
    {"AutoSendBox", 'B', "False"},
    {"AutoClip", 'B', "True"},
    {"PauseThreads", 'B', "False"},
    {"PlWaitBox", 'B', "True"},
    {"AutoContinue", 'B', "False"},
    {"AutoRestart", 'I', "0"},
    {"AutoClose", 'I', "0"},
    {"AutoDelay", 'I', "60"},
    {"AutoShowBugRep", 'B', "False"},
    {"SendInBackgr", 'B', "True"},
    {"F1Classes", 'T', ""},
    {"F1NoBugRep", 'B', "False"},
    {"F1NoScrShot", 'B', "False"},
    {"F1NoHandlers", 'B', "False"},
    {"F1NoSuspend", 'B', "False"},
    {"F1ShowCfg", 'I', "0"},
    {"F1Assis", 'T', ""},
    {"F2Classes", 'T', ""},
    {"F2NoBugRep", 'B', "False"},
    {"F2NoScrShot", 'B', "False"},
    {"F2NoHandlers", 'B', "False"},
    {"F2NoSuspend", 'B', "False"},
    {"F2ShowCfg", 'I', "0"},
    {"F2Assis", 'T', ""},
    {"GnNoBugRep", 'B', "False"},
    {"GnNoScrShot", 'B', "False"},
    {"GnNoHandlers", 'B', "False"},
    {"GnNoSuspend", 'B', "False"},
    {"GnShowCfg", 'I', "0"},
    {"GnAssis", 'T', ""},
    {"SendBtnVis", 'B', "True"},
    {"SaveBtnVis", 'B', "False"},
    {"PrintBtnVis", 'B', "False"},
    {"ShowBtnVis", 'B', "True"},
    {"ContinueBtnVis", 'B', "True"},
    {"RestartBtnVis", 'B', "True"},
    {"CloseBtnVis", 'B', "True"},
    {"FocusedBtn", 'I', "0"},
    {"SendAssis", 'T', ""},
    {"SaveAssis", 'T', ""},
    {"PrintAssis", 'T', ""},
    {"UglyBtns", 'B', "False"},
    {"MailAddr", 'T', ""},
    {"MailFrom", 'T', ""},
    {"UploadViaHttp", 'B', "False"},
    {"HttpServer", 'T', ""},
    {"HttpSsl", 'B', "False"},
    {"HttpPort", 'I', "0"},
    {"HttpAccount", 'T', ""},
    {"HttpPassword", 'T', ""},
    {"FogBugz", 'B', "False"},
    {"BugZilla", 'B', "False"},
    {"Mantis", 'B', "False"},
    {"BugTrAccount", 'T', ""},
    {"BugTrPassword", 'T', ""},
    {"BugTrProject", 'T', ""},
    {"BugTrArea", 'T', ""},
    {"BugTrAssignTo", 'T', ""},
    {"MailAsSmtpServer", 'B', "False"},
    {"MailAsSmtpClient", 'B', "False"},
    {"SmtpServer", 'T', ""},
    {"SmtpSsl", 'B', "False"},
    {"SmtpTls", 'B', "False"},
    {"SmtpPort", 'I', "0"},
    {"SmtpAccount", 'T', ""},
    {"SmtpPassword", 'T', ""},
    {"MailViaMapi", 'B', "True"},
    {"MailViaMailto", 'B', "True"},
    {"AttachBugRep", 'B', "True"},
    {"AttachBugRepFile", 'B', "True"},
    {"DelBugRepFile", 'B', "True"},
    {"BugRepSendAs", 'T', "bugreport.zbr"},
    {"BugRepZip", 'T', ""},
    {"ScrShotDepth", 'I', "0"},
    {"ScrShotAppOnly", 'B', "True"},
    {"ScrShotSendAs", 'T', "screenshot.png"},
    {"ScrShotZip", 'T', ""},
    {"AddAttachs", 'T', ""},
    {"AddFields", 'T', ""},
    {"BugRepFile", 'T', "bugreport.zbr"},
    {"AppendBugReps", 'B', "True"},
    {"BugRepFileSize", 'I', "100000"},
    {"NoDupExcepts", 'B', "True"},
    {"NoDupFreezes", 'B', "True"},
    {"DupExceptDef", 'I', "1"},
    {"DupFreezeDef", 'I', "2"},
    {"ListThreads", 'B', "True"},
    {"CpuRegs", 'B', "True"},
    {"StackDump", 'B', "True"},
    {"ShowDisAsm", 'B', "True"},
    {"HideUglyItems", 'B', "False"},
    {"ShowRelAddrs", 'B', "True"},
    {"ShowRelLines", 'B', "True"},
    {"FormatDisAsm", 'B', "False"},
    {"LimitDisAsm", 'I', "5"},
    {"TitleBar", 'T', "%appname%"},
    {"ExceptMsg", 'T', "An error occurred in the application."},
    {"FrozenMsg", 'T', "The application seems to be frozen."},
    {"SendBtnTxt", 'T', "send bug report"},
    {"SaveBtnTxt", 'T', "save bug report"},
    {"PrintBtnTxt", 'T', "print bug report"},
    {"ShowBtnTxt", 'T', "show bug report"},
    {"ContinueBtnTxt", 'T', "continue application"},
    {"RestartBtnTxt", 'T', "restart application"},
    {"CloseBtnTxt", 'T', "close application"},
    {"OkBtnTxt", 'T', "&OK"},
    {"DetailsBtnTxt", 'T', "&Details"},
    {"PlWaitTitle", 'T', "Information"},
    {"PlWaitText", 'T', "Please wait a moment..."},
    {"BugTrTitle", 'T', "%appname%, %exceptMsg%"},
    {"BugTrDescr", 'T', "error details: \r\n%errorDetails%"},
    {"MailSubj", 'T', "bug report"},
    {"MailBody", 'T', "please find the bug report attached"},
    {"SendBoxTitle", 'T', "Sending bug report..."},
    {"PrepAttMsg", 'T', "Prepare attachments..."},
    {"MxLookMsg", 'T', "Searching for mail server..."},
    {"ConnMsg", 'T', "Connecting to server..."},
    {"SendMailMsg", 'T', "Sending mail..."},
    {"FieldMsg", 'T', "Setting fields..."},
    {"SendAttMsg", 'T', "Sending attachments..."},
    {"SendFinalMsg", 'T', "Finalizing..."},
    {"SendFailMsg", 'T', "Sorry, sending the bug report didn't work."},
};

TPropertyType TypeOfSeed(char type) {
  return type == 'B' ? TPropertyType::ptBoolean : type == 'I' ? TPropertyType::ptInteger : TPropertyType::ptString;
}

TZEProperty PropertyOfSeed(const TZESettingSeed& seed) {
  TZEProperty p;
  p.name = seed.name;
  p.typ = TypeOfSeed(seed.type);
  if (p.typ == TPropertyType::ptBoolean) p.vBool = TextEqualsCI(seed.value, "True");
  else if (p.typ == TPropertyType::ptInteger) p.vInt = static_cast<int32_t>(std::strtol(seed.value, nullptr, 10));
  else p.vStr = seed.value;
  return p;
}

// The pointer leads into the deque. Appending an entry leaves it valid, but refilling the table
// does not, so callers hold the table's lock for as long as they use it.
TZEProperty* FindEntry(std::deque<TZEProperty>& props, const std::string& name) {
  for (TZEProperty& p : props)
    if (p.name == name) return &p;  // keys are case-sensitive; the first wins
  return nullptr;
}

// Guards the making of the shared table; its entries have the table's own lock.
std::mutex g_programTableLock;
std::shared_ptr<TZESettingsModule>& ProgramTable() {
  // Allocated once and never deleted, so the pointer stays usable while other static objects are
  // destroyed at exit.
  static auto* table = new std::shared_ptr<TZESettingsModule>;
  return *table;
}

// Taken before g_programTableLock when the main settings are first made, because their constructor
// asks for the shared table. Keep that order.
std::mutex g_mainSettingsLock;

}  // namespace

// Parses the stream into a separate list and leaves the shared table alone. Passwords are not
// deciphered here; they stay as the parser delivers them.
std::deque<TZEProperty> ProgramSettingsResource() {
  std::deque<TZEProperty> props;
  size_t capacity = 0;
  ParseSettingsResource(ProgramSettingsStream(), props, capacity);
  return props;
}
const std::vector<TZESettingSeed>& DefaultSettingsTable() { return kBuiltinSettings; }

// Decodes the Base64 text, then deciphers with the server name as key and after that with the
// account name. An empty name skips its step. The result depends on both names, so they must be
// the ones the password was stored with.
std::string DecipherStoredPassword(const std::string& stored, const std::string& account, const std::string& server) {
  std::string bytes = Base64DecodeStr(stored);
  if (!server.empty()) DecipherStr(bytes, server, 0x3E91C4A7u, 0);
  if (!account.empty()) DecipherStr(bytes, account, 0x58D20F6Bu, 0);
  return bytes;
}

namespace {
// Replaces the passwords in place, so it must run once per fill: a second run would take the plain
// password for a stored one. The caller holds the table's lock.
void DecipherStoredPasswords(TZESettingsModule& table) {
  struct Stored {
    const char *password, *server, *account;
  };
  // The bug tracker has an account of its own but shares the HTTP server's name as key.
  for (const Stored& s : {Stored{"SmtpPassword", "SmtpServer", "SmtpAccount"}, Stored{"HttpPassword", "HttpServer", "HttpAccount"},
                          Stored{"BugTrPassword", "HttpServer", "BugTrAccount"}}) {
    TZEProperty* p = FindEntry(table.props, s.password);
    if (!p || p->vStr.empty()) continue;
    const TZEProperty* server = FindEntry(table.props, s.server);
    const TZEProperty* account = FindEntry(table.props, s.account);
    // An absent server or account entry counts as an empty name, which skips that deciphering
    // step.
    p->vStr = DecipherStoredPassword(p->vStr, account ? account->vStr : std::string(), server ? server->vStr : std::string());
  }
}
}  // namespace

// Replaces the whole table, including values set at run time. The lock is held to the end, so no
// reader that takes it meets an empty table or a password still enciphered.
void FillModuleSettings(TZESettingsModule& table, const std::vector<TZESettingSeed>& seeds) {
  std::lock_guard<std::recursive_mutex> lock(table.lock);
  table.props.clear();
  for (const TZESettingSeed& seed : seeds) table.props.push_back(PropertyOfSeed(seed));
  DecipherStoredPasswords(table);
}

void FillModuleSettings(TZESettingsModule& table, std::string_view stream) {
  std::lock_guard<std::recursive_mutex> lock(table.lock);
  table.props.clear();
  size_t capacity = 0;
  std::string error;
  // There is no window to show it in: the complaint goes to standard error.
  if (!ParseSettingsResource(stream, table.props, capacity, &error)) std::fprintf(stderr, "zubExcept: %s\n", error.c_str());
  // Reached after a parse error too: the table then keeps whatever entries the parser delivered.
  DecipherStoredPasswords(table);
}

// The first call makes and fills the table while holding the lock, so two threads can't make two.
// Later calls return the same object.
std::shared_ptr<TZESettingsModule> ReferenceModuleSettings() {
  std::lock_guard<std::mutex> lock(g_programTableLock);
  std::shared_ptr<TZESettingsModule>& table = ProgramTable();
  if (!table) {
    table = std::make_shared<TZESettingsModule>();
    FillModuleSettings(*table, ProgramSettingsStream());
  }
  return table;
}

// Refills the existing table instead of making a new one, so settings objects that already share
// it see the new values.
void RefreshModuleSettings() {
  std::shared_ptr<TZESettingsModule> table = ReferenceModuleSettings();
  FillModuleSettings(*table, ProgramSettingsStream());
}

// With load, the object shares the process's table, and what it writes is seen by the others that
// share it. Without load it starts with an empty table, and its reads go on to the fallback or the
// defaults.
TIZESettings::TIZESettings(bool load) {
  table_ = load ? ReferenceModuleSettings() : std::make_shared<TZESettingsModule>();
  valid_ = table_ != nullptr;
}

// Callers may still hold the two lists after this object is gone. Clearing the parent keeps a
// later change of a list from calling a destroyed object.
TIZESettings::~TIZESettings() {
  if (addFields_) addFields_->ClearMesParent();
  if (addAttachs_) addAttachs_->ClearParent();
}

std::shared_ptr<TIZESettings> TIZESettings::MainModuleSettings() {
  std::lock_guard<std::mutex> lock(g_mainSettingsLock);
  // Made on the first call and never destroyed, like the shared table.
  static auto* settings = new std::shared_ptr<TIZESettings>(std::make_shared<TIZESettings>(true));
  return *settings;
}

// The lookups by module, by address and by caller all end in the main settings, whatever address
// they are given.
std::shared_ptr<TIZESettings> TIZESettings::SettingsForModule(uintptr_t module) {
  (void)module;
  return MainModuleSettings();
}

std::shared_ptr<TIZESettings> TIZESettings::SettingsForAddress(uintptr_t address) { return SettingsForModule(address); }

std::shared_ptr<TIZESettings> TIZESettings::SettingsForCaller() {
  return SettingsForAddress(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

// Without a fallback, a read goes straight from the own table to the built-in defaults.
// TIZEException overrides this to put its module's settings in between.
const TIZESettings* TIZESettings::FallbackSettings() const { return nullptr; }

// The lock taken here ends with the call, but the returned pointer does not. The setters therefore
// hold the same re-entrant lock around both this call and their write. The type matters only for a
// new entry; an existing one keeps its own.
TZEProperty* TIZESettings::FindOwnProp(const std::string& name, TPropertyType type, bool create) const {
  if (!table_) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(table_->lock);
  TZEProperty* p = FindEntry(table_->props, name);
  if (!p && create) {
    TZEProperty fresh;
    fresh.name = name;
    fresh.typ = type;
    table_->props.push_back(fresh);
    p = &table_->props.back();
  }
  return p;
}

// Names must match in case. Keys without a built-in default, such as "Assistant1", give null.
const TZESettingSeed* TIZESettings::FindDefault(const std::string& name) const {
  for (const TZESettingSeed& seed : kBuiltinSettings)
    if (name == seed.name) return &seed;
  return nullptr;
}

// An entry in the own table decides even when it is false. The table's lock is released before the
// fallback is asked, so this read doesn't hold two tables' locks at once. A name unknown
// everywhere reads as false.
bool TIZESettings::GetPropBool(const std::string& name) const {
  if (table_) {
    std::lock_guard<std::recursive_mutex> lock(table_->lock);
    if (const TZEProperty* p = FindEntry(table_->props, name)) return p->vBool;
  }
  if (const TIZESettings* fallback = FallbackSettings()) return fallback->GetPropBool(name);
  const TZESettingSeed* seed = FindDefault(name);
  return seed && PropertyOfSeed(*seed).vBool;
}

// Follows the same path as GetPropBool: "AutoDelay" reads as 60 when neither the table nor a
// fallback has an entry. An unknown name gives 0.
int32_t TIZESettings::GetPropInt(const std::string& name) const {
  if (table_) {
    std::lock_guard<std::recursive_mutex> lock(table_->lock);
    if (const TZEProperty* p = FindEntry(table_->props, name)) return p->vInt;
  }
  if (const TIZESettings* fallback = FallbackSettings()) return fallback->GetPropInt(name);
  const TZESettingSeed* seed = FindDefault(name);
  return seed ? PropertyOfSeed(*seed).vInt : 0;
}

// Returns the text as stored, with variables such as %appname% left in place; GetPropStr is the
// reader that expands them.
std::string TIZESettings::GetPropText(const std::string& name) const {
  if (table_) {
    std::lock_guard<std::recursive_mutex> lock(table_->lock);
    if (const TZEProperty* p = FindEntry(table_->props, name)) return p->vStr;
  }
  if (const TIZESettings* fallback = FallbackSettings()) return fallback->GetPropText(name);
  const TZESettingSeed* seed = FindDefault(name);
  return seed ? std::string(seed->value) : std::string();
}

std::string TIZESettings::GetPropStr(const std::string& name) const {
  std::string text;
  // Tells an empty entry from an absent one: an empty text in the own table still hides the
  // fallback and the default.
  bool found = false;
  if (table_) {
    std::lock_guard<std::recursive_mutex> lock(table_->lock);
    if (const TZEProperty* p = FindEntry(table_->props, name)) {
      text = p->vStr;
      found = true;
    }
  }
  if (!found) {
    if (const TIZESettings* fallback = FallbackSettings()) {
      // The fallback expands with its own values; an exception object expands its own.
      text = fallback->GetPropStr(name);
    } else if (const TZESettingSeed* seed = FindDefault(name)) {
      text = seed->value;
    }
  }
  // Expansion runs after the table's lock is released and goes through the virtual ExpandVars, so
  // a derived object puts in its own values. "FrozenMsg" is returned with its variables
  // unexpanded.
  return name == "FrozenMsg" ? text : ExpandVars(text);
}

std::string TIZESettings::ExpandVars(const std::string& text) const {
  // A plain settings object has no exception to describe, so it passes empty texts, and the token
  // %errorDetails% itself in place of the details.
  return ExpandMessageVars(text, std::string(), "%errorDetails%", std::string(), std::string());
}

// Writes to the own table only, so an object with a fallback overrides that value for itself and
// leaves the fallback as it was. An existing entry of another type is refused: the result is false
// and the entry is unchanged.
bool TIZESettings::SetPropBool(const std::string& name, bool value) {
  if (!valid_) return false;
  std::lock_guard<std::recursive_mutex> lock(table_->lock);
  TZEProperty* p = FindOwnProp(name, TPropertyType::ptBoolean, true);
  if (!p || p->typ != TPropertyType::ptBoolean) return false;
  p->vBool = value;
  return true;
}

bool TIZESettings::SetPropInt(const std::string& name, int32_t value) {
  if (!valid_) return false;
  std::lock_guard<std::recursive_mutex> lock(table_->lock);
  TZEProperty* p = FindOwnProp(name, TPropertyType::ptInteger, true);
  if (!p || p->typ != TPropertyType::ptInteger) return false;
  p->vInt = value;
  return true;
}

// Stores the text unexpanded; variables in it are replaced at each GetPropStr. The lists of fields
// and attachments write themselves back through text entries like these.
bool TIZESettings::SetPropStr(const std::string& name, const std::string& value) {
  if (!valid_) return false;
  std::lock_guard<std::recursive_mutex> lock(table_->lock);
  TZEProperty* p = FindOwnProp(name, TPropertyType::ptString, true);
  if (!p || p->typ != TPropertyType::ptString) return false;
  p->vStr = value;
  return true;
}

bool TIZESettings::GetPluginEnabled(const std::string& name) const {
  // The list comes through the usual read path, so a fallback's or the default list counts until
  // this object has its own.
  return IsListItemCI(GetPropStr("Plugins"), name, '|');
}

void TIZESettings::SetPluginEnabled(const std::string& name, bool on) {
  // Leaving early when nothing changes also keeps a name from being added twice.
  if (GetPluginEnabled(name) == on) return;
  std::string list = GetPropStr("Plugins");
  if (on) {
    list = list.empty() ? name : list + "|" + name;
  } else {
    // With a bar at both ends, each name is enclosed and only whole names match. Removing b from
    // "a|b|c" goes from "|a|b|c|" to "|a|c|" and ends as "a|c".
    list = "|" + list + "|";
    ReplaceText(list, "|" + name + "|", "|", true);
    // Removing the last name leaves a single bar, which is too short to trim and becomes an empty
    // list.
    list = list.size() >= 2 ? list.substr(1, list.size() - 2) : std::string();
  }
  SetPropStr("Plugins", list);
}

// Tries Assistant1, Assistant2 and so on until a definition is empty, so the numbers must run
// without a gap: one after a gap is not found. The first item of a definition is its name, and an
// unknown name gives an empty text.
std::string TIZESettings::GetAssistant(const std::string& name) const {
  for (int i = 1;; ++i) {
    const std::string def = GetPropStr("Assistant" + std::to_string(i));
    if (def.empty()) return std::string();
    if (!TextEqualsCI(ItemOfList(def, 1, '|'), name)) continue;
    // The definition is returned whole unless it lists the screenshot form while no screenshot is
    // taken; then it is rebuilt without that form.
    if (TakesScreenShot() || !IsListItemCI(def, "ScrShotForm", '|')) return def;
    std::string kept;
    for (int k = 1; k <= CountItems(def, '|'); ++k) {
      const std::string item = ItemOfList(def, k, '|');
      // The first two items are kept whatever they say; forms are dropped from the third on.
      // "A|T|ScrShotForm|F" becomes "A|T|F".
      if (k >= 3 && TextEqualsCI(item, "ScrShotForm")) continue;
      kept += (k > 1 ? "|" : "") + item;
    }
    return kept;
  }
}

// The text is parsed on the first call only. After that the kept list is what callers share and
// change, and it writes each change back to "AddFields".
std::shared_ptr<TIZEFields> TIZESettings::GetAdditionalFields() {
  std::lock_guard<std::mutex> lock(cacheLock_);
  if (!addFields_) {
    auto fields = std::make_shared<TIZEFields>();
    // A new list ignores SetContent until this is called.
    fields->AcceptData();
    const std::string text = GetPropStr("AddFields");
    for (int i = 1, n = CountItems(text, '|'); i <= n; ++i) {
      const std::string item = ItemOfList(text, i, '|');
      const size_t eq = item.find('=');
      // Splits at the first equals sign, so "a=b=c" gives the name a and the content "b=c". An
      // item without the sign is skipped, and one with blank content is not stored.
      if (eq != std::string::npos) fields->SetContent(item.substr(0, eq), item.substr(eq + 1));
    }
    // Set only after the parsing; otherwise each SetContent above would write the half-filled list
    // back over "AddFields".
    fields->SetMesParent(this);
    addFields_ = fields;
  }
  return addFields_;
}

std::shared_ptr<TIZEAttachments> TIZESettings::GetAdditionalAttachments() {
  std::lock_guard<std::mutex> lock(cacheLock_);
  if (!addAttachs_) {
    auto list = NewAttachmentsList();
    const std::string text = GetPropStr("AddAttachs");
    for (int i = 1, n = CountItems(text, '|'); i <= n; ++i) {
      const std::string item = ItemOfList(text, i, '|');
      // Within an item, the four values handed to Add are separated by ">", as the bar already
      // separates the items.
      list->Add(ItemOfList(item, 1, '>'), ItemOfList(item, 2, '>'), ItemOfList(item, 3, '>'), ItemOfList(item, 4, '>'));
    }
    // The list gets its parent once it is filled, in the same order as the fields, and the
    // destructor clears it again.
    list->SetParent(this);
    addAttachs_ = list;
  }
  return addAttachs_;
}
