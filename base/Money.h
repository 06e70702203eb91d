#pragma once
// Money: a signed 64-bit count of 1/10000 units (four implied decimals), never a double.
// Arithmetic saturates at the 64-bit limits instead of wrapping. The texts use "." as decimal
// and "," as thousands separator whatever the machine's locale, and round to cents with ties
// to even.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int64_t kMoneyScale = 10000;  // raw counts per money unit

class TMoney {
 public:
  constexpr TMoney() = default;
  static constexpr TMoney FromRaw(int64_t raw) { return TMoney(raw); }
  // Whole money units (saturating).
  static TMoney FromUnits(int64_t units);
  // Tournament chips travel as whole numbers multiplied by 10000: the same as FromUnits.
  constexpr int64_t Raw() const { return raw_; }
  // Whole units, the fraction cut toward zero.
  constexpr int64_t WholeUnits() const { return raw_ / kMoneyScale; }
  constexpr bool IsZero() const { return raw_ == 0; }
  constexpr bool HasFraction() const { return raw_ % kMoneyScale != 0; }

  friend constexpr auto operator<=>(TMoney, TMoney) = default;
  friend constexpr bool operator==(TMoney, TMoney) = default;

  TMoney operator-() const;
  // Inline: the tables add and subtract amounts all through a hand. Saturates as the rest.
  TMoney& operator+=(TMoney o) {
    if (__builtin_add_overflow(raw_, o.raw_, &raw_)) raw_ = o.raw_ > 0 ? INT64_MAX : INT64_MIN;
    return *this;
  }
  TMoney& operator-=(TMoney o) {
    if (__builtin_sub_overflow(raw_, o.raw_, &raw_)) raw_ = o.raw_ < 0 ? INT64_MAX : INT64_MIN;
    return *this;
  }
  friend TMoney operator+(TMoney a, TMoney b) { return a += b; }
  friend TMoney operator-(TMoney a, TMoney b) { return a -= b; }
  // Multiplies by a whole count (saturating).
  friend TMoney operator*(TMoney a, int64_t n);
  friend TMoney operator*(int64_t n, TMoney a) { return a * n; }

  // this x num / den, rounded to the nearest raw count with ties to even (den must not be 0;
  // a zero den gives zero). For shares and percentages, e.g. ScaledBy(rakePercent, 100).
  TMoney ScaledBy(int64_t num, int64_t den) const;
  // Rounded to whole cents (ties to even), as the texts show it.
  TMoney RoundedToCents() const;

 private:
  constexpr explicit TMoney(int64_t raw) : raw_(raw) {}
  int64_t raw_ = 0;
};

// a + b and a - b into out; false (out untouched) when the result leaves the money range. Balances
// and house totals go through these, so an overflow refuses the change instead of wrapping.
bool CheckedAdd(TMoney a, TMoney b, TMoney& out);
bool CheckedSub(TMoney a, TMoney b, TMoney& out);

// Divides with rounding to nearest, ties to even (den != 0). Exposed for the other roundings of
// the server (short money labels, shares).
int64_t DivRoundHalfEven(int64_t num, int64_t den);

// "12.50", "12", "0.00" (the smallest amount), "-3": two decimals only when the stored amount
// has a fraction; no thousands separator.
std::string MoneyText(TMoney amount);
// Room WriteMoneyText needs at most ("-922337203685477.58" is 19 characters).
inline constexpr size_t kMoneyTextMax = 24;
// MoneyText written at out (which has room for kMoneyTextMax characters); returns the end. For a
// caller that puts the text into a buffer of its own without a string in between.
char* WriteMoneyText(char* out, TMoney amount);
// MoneyText appended to out.
void AppendMoneyText(std::string& out, TMoney amount);
// Always two decimals with "," between thousands: "1,234.50".
std::string GroupedMoneyText(TMoney amount);
// The table's short chip labels: "12.50K", "10K", "1.23B", "9999.50".
std::string ShortMoneyText(TMoney amount);
// Parses "123", "-7.125", "0.5" ("." decimal point only; no thousands separators, currency
// signs or exponents; surrounding blanks allowed). The fraction is rounded to cents with ties
// to even. Any failure, overflow included, gives def unchanged.
TMoney TextToMoney(std::string_view text, TMoney def);
// TextToMoney without a default: false (value untouched) when the text is no money value.
bool TryTextToMoney(std::string_view text, TMoney& value);
// Value rounded with ties to even to `count` decimals, "." decimal point, exactly `count`
// decimals ("0.05"); count 0 gives the rounded integer. count is clamped to 0..17.
std::string FixedDecimalText(int count, double value);
