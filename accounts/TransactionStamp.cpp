/*
 * Keeps a nesting depth and a cached date per thread, so threads need no lock and cannot change
 * each other's stamp.
 */
#include "accounts/TransactionStamp.h"

#include "base/Clock.h"
#include "base/DateText.h"

namespace {

struct Scope {
  int depth = 0;
  std::string date;  // empty until the scope's first transaction
};

thread_local Scope t_scope;
thread_local std::string t_now;  // the date outside a scope

}  // namespace

TransactionStamp::TransactionStamp() { ++t_scope.depth; }

TransactionStamp::~TransactionStamp() {
  // Depth 2 to 1 keeps the date; 1 to 0 clears it, so the next outermost scope reads the clock
  // again.
  if (--t_scope.depth == 0) t_scope.date.clear();
}

std::string TransactionStamp::DateNow() { return std::string(DateView()); }

std::string_view TransactionStamp::DateView() {
  if (t_scope.depth == 0) {
    t_now = DateTimeText(19, Now());
    return t_now;
  }
  if (t_scope.date.empty()) t_scope.date = DateTimeText(19, Now());
  return t_scope.date;
}
