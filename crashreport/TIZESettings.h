#pragma once
// The exception library's settings: one table of typed entries per module, filled from the
// settings compiled into the program (its resource), read and written through settings objects.
// A key the table lacks falls back to the process-wide settings and finally to the built-in
// defaults. Writes change the shared table in memory only.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TIZEFields;
class TIZEAttachments;

enum class TPropertyType : uint8_t { ptString = 0, ptInteger = 1, ptBoolean = 2, ptBinary = 3 };
enum TZEDupDef : int32_t { ddExceptAddrIdentical = 0, ddCrashStackIdentical = 1, ddAllStacksIdentical = 2 };
enum TZEShowSetting : int32_t { ssFullBox = 0, ssAssistant = 1, ssDetailBox = 2, ssSimpleBox = 3, ssNothing = 4 };

struct TZEProperty {
  std::string name;
  TPropertyType typ = TPropertyType::ptString;
  bool vBool = false;
  int32_t vInt = 0;
  std::string vStr;
};

// One module's table. Entries are appended, never moved (a deque), and guarded by the lock.
struct TZESettingsModule {
  std::recursive_mutex lock;
  std::deque<TZEProperty> props;
};

// One entry of a compiled settings list: type 'B' ("True"/"False"), 'I' (decimal) or 'T'.
struct TZESettingSeed {
  const char* name;
  char type;
  const char* value;
};

// Fills a table from a settings list or a settings stream (SettingsResource.h) and deciphers the
// three stored passwords. A key given twice keeps its first value.
void FillModuleSettings(TZESettingsModule& table, const std::vector<TZESettingSeed>& seeds);
void FillModuleSettings(TZESettingsModule& table, std::string_view stream);
// The entries of the settings built into the program (tools/make_settings_resource).
std::deque<TZEProperty> ProgramSettingsResource();
// The built-in defaults, in the order of the settings table.
const std::vector<TZESettingSeed>& DefaultSettingsTable();
// The program's shared table (filled on first use); RefreshModuleSettings fills it again.
std::shared_ptr<TZESettingsModule> ReferenceModuleSettings();
void RefreshModuleSettings();

// A stored password: Base64, then deciphered with the server's name and with the account's
// name as keys (each pass only when that name is not empty). Both keys are settings beside the
// password, so this is an encoding of the settings' format, not a protection: anyone who can read
// the settings can read the password.
std::string DecipherStoredPassword(const std::string& stored, const std::string& account, const std::string& server);

class TIZESettings : public std::enable_shared_from_this<TIZESettings> {
 public:
  // With load, the program's table; without, a valid object over an empty table of its own.
  explicit TIZESettings(bool load = true);
  virtual ~TIZESettings();
  TIZESettings(const TIZESettings&) = delete;
  TIZESettings& operator=(const TIZESettings&) = delete;

  bool IsValid() const { return valid_; }

  bool GetPropBool(const std::string& name) const;
  int32_t GetPropInt(const std::string& name) const;
  int32_t GetPropDw(const std::string& name) const { return GetPropInt(name); }
  // Texts come back with their message variables expanded, except "FrozenMsg".
  std::string GetPropStr(const std::string& name) const;
  // The text as stored, its message variables left for the caller (the delivery expands them
  // with the report's own values).
  std::string GetPropText(const std::string& name) const;
  bool SetPropBool(const std::string& name, bool value);
  bool SetPropInt(const std::string& name, int32_t value);
  bool SetPropDw(const std::string& name, int32_t value) { return SetPropInt(name, value); }
  bool SetPropStr(const std::string& name, const std::string& value);

  // The process-wide settings: the program's own.
  static std::shared_ptr<TIZESettings> MainModuleSettings();
  // The settings of a module (0: the program), of the module holding a code address, and of the
  // caller's module. Only the program carries a settings stream; every other module (the shared
  // libraries) falls back to the process-wide settings, so all three answer those.
  static std::shared_ptr<TIZESettings> SettingsForModule(uintptr_t module = 0);
  static std::shared_ptr<TIZESettings> SettingsForAddress(uintptr_t address);
  static std::shared_ptr<TIZESettings> SettingsForCaller();

  // Switches of the report file and the report's contents.
  bool Enabled() const { return GetPropBool("Enabled"); }
  bool GetAutoSave() const { return GetPropBool("AutoSave"); }
  std::string GetBugReportFile() const { return GetPropStr("BugRepFile"); }
  bool GetAppendBugReports() const { return GetPropBool("AppendBugReps"); }
  int32_t GetBugReportFileSize() const { return GetPropDw("BugRepFileSize"); }
  bool GetNoDupExcepts() const { return GetPropBool("NoDupExcepts"); }
  bool GetNoDupFreezes() const { return GetPropBool("NoDupFreezes"); }
  TZEDupDef GetDupExceptDef() const { return static_cast<TZEDupDef>(GetPropDw("DupExceptDef")); }
  TZEDupDef GetDupFreezeDef() const { return static_cast<TZEDupDef>(GetPropDw("DupFreezeDef")); }
  bool GetListThreads() const { return GetPropBool("ListThreads"); }
  bool GetShowCpuRegisters() const { return GetPropBool("CpuRegs"); }
  bool GetShowStackDump() const { return GetPropBool("StackDump"); }
  bool GetShowDisAsm() const { return GetPropBool("ShowDisAsm"); }
  bool GetHideUglyItems() const { return GetPropBool("HideUglyItems"); }
  bool GetShowRelativeAddrs() const { return GetPropBool("ShowRelAddrs"); }
  bool GetShowRelativeLines() const { return GetPropBool("ShowRelLines"); }
  bool GetFormatDisassembly() const { return GetPropBool("FormatDisAsm"); }
  int32_t GetLimitDisassembly() const { return GetPropDw("LimitDisAsm"); }
  bool GetShowPleaseWaitBox() const { return GetPropBool("PlWaitBox"); }
  int32_t GetScreenShotDepth() const { return GetPropDw("ScrShotDepth"); }
  std::string GetFrozenMsg() const { return GetPropStr("FrozenMsg"); }
  std::string VersionVar() const { return versionVar_; }

  bool GetPluginEnabled(const std::string& name) const;
  void SetPluginEnabled(const std::string& name, bool on);
  // "name|title|form|form...", the first "AssistantN" whose name matches; the screenshot form is
  // left out when no screenshot is taken.
  std::string GetAssistant(const std::string& name) const;
  // Built from "AddFields" / "AddAttachs" on first call; changes are written back to the key.
  std::shared_ptr<TIZEFields> GetAdditionalFields();
  std::shared_ptr<TIZEAttachments> GetAdditionalAttachments();

 protected:
  // The entry of a key in this object's table, created when asked; null when absent.
  TZEProperty* FindOwnProp(const std::string& name, TPropertyType type, bool create) const;
  // What a text read expands; an exception object adds its class, message and details.
  virtual std::string ExpandVars(const std::string& text) const;
  // Whether a screenshot is taken (an exception object answers for itself).
  virtual bool TakesScreenShot() const { return GetScreenShotDepth() > 0; }
  // The settings to fall back to; null: the built-in defaults.
  virtual const TIZESettings* FallbackSettings() const;

  bool valid_ = false;
  std::shared_ptr<TZESettingsModule> table_;
  std::string versionVar_;
  std::mutex cacheLock_;
  std::shared_ptr<TIZEFields> addFields_;
  std::shared_ptr<TIZEAttachments> addAttachs_;

 private:
  const TZESettingSeed* FindDefault(const std::string& name) const;
};
