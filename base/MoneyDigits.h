#pragma once
// An amount's MoneyText written into a buffer of its own and read as a view: a line filled with
// an amount needs no string made for it.
#include <cstddef>
#include <string_view>

#include "base/Money.h"

class MoneyDigits {
 public:
  explicit MoneyDigits(TMoney amount) : size_(static_cast<size_t>(WriteMoneyText(text_, amount) - text_)) {}
  MoneyDigits(const MoneyDigits&) = delete;
  MoneyDigits& operator=(const MoneyDigits&) = delete;
  operator std::string_view() const { return std::string_view(text_, size_); }

 private:
  char text_[kMoneyTextMax];
  size_t size_;
};
