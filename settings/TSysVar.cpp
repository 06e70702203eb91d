/*
 * Keeps a setting's value as text and derives a flag, an integer and an amount from it at each
 * change. Typed writes end in SetsValue, which calls Store and then, unless the setting is a
 * header, saves the text to System.db. Load, SetDefault and Define go through Store too, so text
 * and derived values change in one place. The text is read under the setting's lock, the derived
 * values without it.
 */
#include "settings/TSysVar.h"

#include <mutex>

#include "base/LogSink.h"
#include "base/Money.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "settings/TSystemDB.h"

// The members are initialised in their declared order, so value_ must stay declared after default_
// and before the three values parsed from it.
TSysVar::TSysVar(TVarType varType, TEditType editType, std::string key, std::string defaultValue,
                 std::string desc, std::string help)
    : varType_(varType),
      editType_(editType),
      key_(std::move(key)),
      default_(std::move(defaultValue)),
      desc_(std::move(desc)),
      help_(std::move(help)),
      value_(default_),
      yes_(IsYes(value_)),
      int_(TextToInt(value_, 0)),
      money_(TextToMoney(value_, TMoney()).Raw()) {}

bool TSysVar::IsYes(const std::string& value) { return value.size() == 3 && LowerCase(value) == "yes"; }

namespace {
std::atomic<uint64_t> g_settingChanges{0};
}  // namespace

uint64_t SettingChanges() { return g_settingChanges.load(std::memory_order_acquire); }

void TSysVar::Store(std::string value) {
  value_ = std::move(value);
  // Counted once the value is in place: whoever read the count before this builds again from the
  // new value, whatever it read meanwhile.
  g_settingChanges.fetch_add(1, std::memory_order_release);
  yes_.store(IsYes(value_), std::memory_order_release);
  int_.store(TextToInt(value_, 0), std::memory_order_release);
  money_.store(TextToMoney(value_, TMoney()).Raw(), std::memory_order_release);
}

void TSysVar::Define(TVarType varType, TEditType editType, std::string key, std::string defaultValue,
                     std::string desc, std::string help) {
  varType_ = varType;
  editType_ = editType;
  key_ = std::move(key);
  default_ = std::move(defaultValue);
  desc_ = std::move(desc);
  help_ = std::move(help);
  std::unique_lock g(lock_);
  Store(default_);
}

void TSysVar::Load() {
  // Read before the lock is taken: ReadSetting can log a failed save, and the log reads settings.
  std::string value = editType_ == etNone ? default_ : SystemDB->ReadSetting(key_, default_);
  std::unique_lock g(lock_);
  Store(std::move(value));
}

void TSysVar::SetDefault() {
  std::unique_lock g(lock_);
  Store(default_);
}

bool TSysVar::bValue() const { return yes_.load(std::memory_order_acquire); }

int TSysVar::iValue() const { return int_.load(std::memory_order_acquire); }

TMoney TSysVar::cValue() const { return TMoney::FromRaw(money_.load(std::memory_order_acquire)); }

std::string TSysVar::sValue() const {
  // Waits while SetsValue saves, since that holds the lock through the file write; bValue, iValue
  // and cValue do not wait.
  std::shared_lock g(lock_);
  return value_;
}

std::string TSysVar::SetbValue(bool value) { return SetsValue(YesNoText(value)); }
std::string TSysVar::SetiValue(int value) { return SetsValue(IntText(value)); }
std::string TSysVar::SetcValue(TMoney value) { return SetsValue(MoneyText(value)); }

std::string TSysVar::SetsValue(const std::string& value) {
  std::string error;
  {
    // The setting's lock before the store's lock.
    std::unique_lock g(lock_);
    // The lock is held from here through the save, so two writers reach memory and file in the
    // same order.
    Store(value);
    if (editType_ != etNone) error = SystemDB->SaveSetting(key_, value);
  }
  // Logged only once the lock is free: the log reads settings.
  if (!error.empty()) LogError(error);
  return error;
}
