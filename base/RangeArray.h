#pragma once
// A fixed array whose indexes run from Low to High, for the records that number their entries the
// way players see them: seats 1 to 10, board positions 1 to 5, rake by players dealt in 2 to 10.
// An index outside the range throws std::out_of_range instead of touching a neighbour's memory.
#include <array>
#include <stdexcept>
#include <string>

template <class T, int Low, int High>
class RangeArray {
  static_assert(Low <= High);

 public:
  static constexpr int kLow = Low;
  static constexpr int kHigh = High;
  static constexpr int kCount = High - Low + 1;

  T& operator[](int i) { return items_[Slot(i)]; }
  const T& operator[](int i) const { return items_[Slot(i)]; }
  void fill(const T& value) { items_.fill(value); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  friend bool operator==(const RangeArray&, const RangeArray&) = default;

 private:
  // The check stays inline; the throw, with its text, is out of line so that every index costs a
  // compare (the hand indexes seats and pots thousands of times a hand).
  static size_t Slot(int i) {
    if (i < Low || i > High) [[unlikely]]
      OutOfRange(i);
    return static_cast<size_t>(i - Low);
  }
  [[noreturn, gnu::cold, gnu::noinline]] static void OutOfRange(int i) {
    throw std::out_of_range("index " + std::to_string(i) + " outside " + std::to_string(Low) + ".." +
                            std::to_string(High));
  }
  std::array<T, kCount> items_{};
};
