#pragma once
// Start-up and life of the system settings: the globals SystemDB, SysVarList and GlobalVar, the
// creation of the 267 settings and the console list.
#include <initializer_list>
#include <string>

#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "settings/TSysVarList.h"
#include "settings/TSystemDB.h"

// The start-up entry of the settings: opens System.db (TSystemDB::LoadSettings) and, when it is
// ready, creates every setting inside one transaction (a new or older file gains its missing rows)
// and builds the console list. Returns "" or the store's message, in which case every setting keeps its default;
// a file the library cannot read raises ESQLite3Error.
std::string LoadSystemSettings();
// Closes System.db at the end of the service stop; settings written afterwards stay in memory.
void CloseSystemSettings();

// The settings' values as System.db holds them when another program wrote the file since the last
// look (cardhall --api-password beside a running server); each one that differs is taken.
void TakeStoredChanges(std::initializer_list<TSysVar*> settings);

// Gives the 267 settings their values from System.db (their defaults when no store is open); a key
// the file lacks is stored with its default.
void CreateSysVars();
// Fills SysVarList: each section's header entry, then its settings.
void BuildSysVarList();
// Empties SysVarList and puts every setting back to its default (the objects stay).
void FreeSysVars();

// The settings of the two currencies come in pairs; Primary picks the first member.
bool BalanceNegativeFor(bool primary);
bool AllowTransfersFor(bool primary);
