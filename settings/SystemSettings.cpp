/*
 * Brings the settings up in a fixed order: open the store, load each setting inside one pause of
 * updates, then build the console list from the definitions table. A message from the store ends
 * the start before any setting is loaded or listed.
 */
#include "settings/SystemSettings.h"

#include <memory>
#include <optional>

#include "base/LogSink.h"
#include "settings/SysVarTable.h"

// Created in this order when the program starts; never freed, so that threads still running at
// process end never meet a freed setting.
TSystemDB* SystemDB = new TSystemDB;
TSysVarList* SysVarList = new TSysVarList;
TGlobalVar* GlobalVar = new TGlobalVar;

std::string LoadSystemSettings() {
  std::string error = SystemDB->LoadSettings();
  if (!error.empty()) return error;
  try {
    SystemDB->PauseUpdates();
    CreateSysVars();
    SystemDB->ResumeUpdates();
  } catch (...) {
    // Loading may have stopped half-way with some settings already holding file values, so all
    // return to their defaults before the exception goes on to the caller.
    FreeSysVars();
    SystemDB->Close();
    throw;
  }
  BuildSysVarList();
  return "";
}

void CloseSystemSettings() { SystemDB->Close(); }

void TakeStoredChanges(std::initializer_list<TSysVar*> settings) {
  if (!SystemDB || !SystemDB->ChangedElsewhere()) return;
  for (TSysVar* setting : settings) {
    const std::optional<std::string> stored = SystemDB->StoredValue(setting->Key());
    // A key without a row keeps its value in memory, and an equal text is neither set nor logged.
    if (!stored || *stored == setting->sValue()) continue;
    setting->SetsValue(*stored);
    LogEvent("System", "Setting " + setting->Key() + " changed in System.db by another program");
  }
}

void CreateSysVars() {
  for (TSysVar& setting : SysVarStore) setting.Load();
}

void BuildSysVarList() {
  SysVarList->Clear();
  for (int s = 0; s < kSysVarSectionCount; ++s) {
    SysVarList->AddHeader(std::make_unique<TSysVar>(vtHeader, etNone, "", "", SysVarSections[s].Name,
                                                    SysVarSections[s].Help));
    // Within a section the order is that of the definitions table, whose entries need not be
    // grouped by section.
    for (const TSysVarDef& d : SysVarDefs)
      if (d.Section == s) SysVarList->AddSetting(*d.Global);
  }
}

void FreeSysVars() {
  SysVarList->Clear();
  for (TSysVar& setting : SysVarStore) setting.SetDefault();
}

bool BalanceNegativeFor(bool primary) {
  return (primary ? SysVars::BalanceNegative : SysVars::BalanceNegative2)->bValue();
}

bool AllowTransfersFor(bool primary) {
  return (primary ? SysVars::AllowTransfers : SysVars::AllowTransfers2)->bValue();
}
