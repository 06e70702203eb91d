#pragma once
// One system setting: identifier, editor type, key, default, current value (text), label and help,
// with typed reads and writes. Every write is stored in System.db at once; a write that cannot be
// stored is logged with the key and its error text is returned, so a console or API edit can answer
// with an error. With no System.db open (unit tests of other subsystems) the value lives in memory.
#include <cstdint>
#include <atomic>
#include <shared_mutex>
#include <string>

#include "base/Money.h"
#include "settings/TVarType.h"

// The editor with which the administration console edits a setting.
enum TEditType : int {
  etBool,      // choice "Yes" / "No"
  etColor,     // HTML colour "#RRGGBB"
  etCurrency,  // money amount
  etFile,      // path of a file on the server
  etFolder,    // path of a folder on the server (no system setting uses it)
  etGraphic,   // path of an image file on the server
  etHash,      // password kept as its salted hash, never shown
  etLookup,    // one line of text with a lookup button ("*Lookup*" asks for the public address)
  etMemo,      // multi-line text
  etNone,      // section header: no key, no value, never stored
  etPick,      // choice from a fixed list
  etText,      // one line of text
};

class TSysVar {
 public:
  // Starts with its default; Load reads the stored value.
  TSysVar(TVarType varType, TEditType editType, std::string key, std::string defaultValue,
          std::string desc, std::string help);
  // The objects of the settings table (settings/SysVarTable.cpp), defined once when the program
  // loads; nothing else uses these two.
  TSysVar() = default;
  void Define(TVarType varType, TEditType editType, std::string key, std::string defaultValue,
              std::string desc, std::string help);
  TSysVar(const TSysVar&) = delete;
  TSysVar& operator=(const TSysVar&) = delete;

  // Fixed at creation; no lock needed.
  TVarType VarType() const { return varType_; }
  TEditType EditType() const { return editType_; }
  const std::string& Key() const { return key_; }
  const std::string& Default() const { return default_; }
  const std::string& Desc() const { return desc_; }
  const std::string& Help() const { return help_; }

  // Value := default, in memory only.
  void SetDefault();
  // A setting other than a header takes its value from System.db, which stores the default when the
  // key is missing (with no store open: the default); a header (etNone) never touches the store.
  void Load();

  // Typed reads; none of them throws on garbage.
  // True exactly when the value in lower case is "yes".
  bool bValue() const;
  // The value as a decimal 32-bit integer; 0 when it is not one.
  int iValue() const;
  // The value as money (TextToMoney), rounded to cents; 0 when it is not a number.
  TMoney cValue() const;
  // The value unchanged.
  std::string sValue() const;

  // Writes: set the value and store it at once. Return "" when stored (or when no store is open),
  // otherwise the store's error text; the new value stays in memory either way.
  std::string SetbValue(bool value);     // "Yes" / "No"
  std::string SetiValue(int value);      // decimal text
  std::string SetcValue(TMoney value);   // MoneyText: "25", "12.50"
  std::string SetsValue(const std::string& value);

 private:
  // Fixed once defined.
  TVarType varType_ = vtHeader;
  TEditType editType_ = etNone;
  std::string key_;
  std::string default_;
  std::string desc_;
  std::string help_;

  // Sets value_ (under lock_) and the flags read without it.
  void Store(std::string value);
  static bool IsYes(const std::string& value);  // what bValue answers for a value

  mutable std::shared_mutex lock_;
  std::string value_;
  // bValue, iValue and cValue of value_, kept at every change: the tables and the accounts ask them
  // at every step of a hand, so a read is one atomic load and sees a change at once.
  std::atomic<bool> yes_{false};
  std::atomic<int> int_{0};
  std::atomic<int64_t> money_{0};
};

// How many times any setting took a value (stored, loaded or reset) since the program started: a
// text built from settings and kept is built again once this moved on.
uint64_t SettingChanges();
