#pragma once
// The data table of the system settings: 267 settings, 266 of them in the 14 sections of the
// console list, plus SiteNewsDate, which the server alone sets.
#include "settings/TSysVar.h"

constexpr int kSysVarCount = 267;
constexpr int kSysVarSectionCount = 14;
constexpr int kSysVarListCount = kSysVarCount - 1 + kSysVarSectionCount;  // 280

struct TSysVarSection {
  const char* Name;  // the header's label
  const char* Help;  // the header's help
};

struct TSysVarDef {
  TVarType VarType;
  TEditType EditType;
  const char* Key;
  const char* Default;
  const char* Desc;
  const char* Help;
  TSysVar* const* Global;  // the SysVars:: global that points at the object
  int Section;       // index into SysVarSections; -1 for SiteNewsDate
};

extern const TSysVarSection SysVarSections[kSysVarSectionCount];
// In console order, section by section; SiteNewsDate last.
extern const TSysVarDef SysVarDefs[kSysVarCount];
// The objects, in the order of SysVarDefs.
extern TSysVar SysVarStore[kSysVarCount];
