#pragma once
// One time stamp for the transactions a thread records in one pass. While a TransactionStamp
// lives on a thread, every transaction the thread records takes the date text of the first of
// them: a pass that books several changes (the rebuys a table applies between two hands) reads the
// clock and writes the date once. Scopes nest; the outermost one owns the stamp.
#include <string>
#include <string_view>

class TransactionStamp {
 public:
  TransactionStamp();
  ~TransactionStamp();
  TransactionStamp(const TransactionStamp&) = delete;
  TransactionStamp& operator=(const TransactionStamp&) = delete;

  // The date text "YYYY-MM-DD HH:MM:SS" of a transaction recorded now on this thread.
  static std::string DateNow();
  // The same text in the thread's own buffer: valid until the thread's next DateNow or DateView.
  static std::string_view DateView();
};
