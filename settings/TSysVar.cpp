#include "settings/TSysVar.h"

#include <cctype>
#include <charconv>
#include <mutex>

#include "settings/TSystemDB.h"

namespace {

// Interim money and yes/no texts until the shared text helpers are available.
// Money is a raw count of 1/10000 units.
std::string InterimYesNoText(bool value) { return value ? "Yes" : "No"; }

// Two decimals when the amount has any fraction (rounded half to even), none otherwise.
std::string InterimMoneyText(int64_t raw) {
  bool neg = raw < 0;
  uint64_t a = neg ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
  uint64_t units = a / 10000, frac = a % 10000;
  std::string s = (neg ? "-" : "") + std::to_string(units);
  if (frac == 0) return s;
  uint64_t cents = frac / 100, rest = frac % 100;
  if (rest > 50 || (rest == 50 && (cents & 1))) ++cents;
  if (cents == 100) {
    s = (neg ? "-" : "") + std::to_string(units + 1);
    cents = 0;
  }
  char buf[4] = {'.', char('0' + cents / 10), char('0' + cents % 10), 0};
  return s + buf;
}

// A decimal number with "." (optional sign, no separators); the fraction rounded to cents, half to
// even. Anything else, or an amount out of range, gives defaultValue.
int64_t InterimTextToMoney(const std::string& text, int64_t defaultValue) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  while (n > i && text[n - 1] == ' ') --n;
  bool neg = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
  uint64_t units = 0;
  int digits = 0;
  for (; i < n && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    if (units > 922337203685476ULL) return defaultValue;
    units = units * 10 + uint64_t(text[i] - '0');
  }
  uint64_t cents = 0;
  int fracDigits = 0;
  bool roundUp = false, beyondHalf = false;
  int third = -1;
  if (i < n && text[i] == '.') {
    for (++i; i < n && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++fracDigits) {
      int d = text[i] - '0';
      if (fracDigits < 2) cents = cents * 10 + uint64_t(d);
      else if (fracDigits == 2) third = d;
      else if (d != 0) beyondHalf = true;
    }
  }
  if (i != n || digits + fracDigits == 0) return defaultValue;
  if (fracDigits == 1) cents *= 10;
  if (third > 5 || (third == 5 && (beyondHalf || (cents & 1)))) roundUp = true;
  if (roundUp) ++cents;
  if (units > 922337203685476ULL) return defaultValue;
  int64_t raw = int64_t(units) * 10000 + int64_t(cents) * 100;
  return neg ? -raw : raw;
}

// A decimal 32-bit integer with optional sign and surrounding blanks; 0 otherwise.
int TextToIntOrZero(const std::string& text) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  while (n > i && text[n - 1] == ' ') --n;
  if (i < n && text[i] == '+' && i + 1 < n && text[i + 1] != '-') ++i;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data() + i, text.data() + n, value);
  if (ec != std::errc() || end != text.data() + n) return 0;
  return value;
}

}  // namespace

TSysVar::TSysVar(TVarType varType, TEditType editType, std::string key, std::string defaultValue,
                 std::string desc, std::string help)
    : varType_(varType),
      editType_(editType),
      key_(std::move(key)),
      default_(std::move(defaultValue)),
      desc_(std::move(desc)),
      help_(std::move(help)) {
  value_ = editType_ == etNone ? default_ : SystemDB->ReadSetting(key_, default_);
}

void TSysVar::SetDefault() {
  std::unique_lock g(lock_);
  value_ = default_;
}

bool TSysVar::bValue() const {
  std::shared_lock g(lock_);
  if (value_.size() != 3) return false;
  return std::tolower(static_cast<unsigned char>(value_[0])) == 'y' &&
         std::tolower(static_cast<unsigned char>(value_[1])) == 'e' &&
         std::tolower(static_cast<unsigned char>(value_[2])) == 's';
}

int TSysVar::iValue() const {
  std::shared_lock g(lock_);
  return TextToIntOrZero(value_);
}

int64_t TSysVar::cValue() const {
  std::shared_lock g(lock_);
  return InterimTextToMoney(value_, 0);
}

std::string TSysVar::sValue() const {
  std::shared_lock g(lock_);
  return value_;
}

std::string TSysVar::SetbValue(bool value) { return SetsValue(InterimYesNoText(value)); }
std::string TSysVar::SetiValue(int value) { return SetsValue(std::to_string(value)); }
std::string TSysVar::SetcValue(int64_t value) { return SetsValue(InterimMoneyText(value)); }

std::string TSysVar::SetsValue(const std::string& value) {
  std::string error;
  {
    // The setting's lock before the store's lock; the store logs nothing itself, so no log line is
    // written while a setting lock is held (the log reads settings).
    std::unique_lock g(lock_);
    value_ = value;
    if (editType_ != etNone) error = SystemDB->SaveSetting(key_, value);
  }
  return error;
}
