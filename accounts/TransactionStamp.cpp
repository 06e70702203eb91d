#include "accounts/TransactionStamp.h"

#include "base/Clock.h"
#include "base/DateText.h"

namespace {

struct Scope {
  int depth = 0;
  std::string date;  // empty until the scope's first transaction
};

thread_local Scope t_scope;

}  // namespace

TransactionStamp::TransactionStamp() { ++t_scope.depth; }

TransactionStamp::~TransactionStamp() {
  if (--t_scope.depth == 0) t_scope.date.clear();
}

std::string TransactionStamp::DateNow() {
  if (t_scope.depth == 0) return DateTimeText(19, Now());
  if (t_scope.date.empty()) t_scope.date = DateTimeText(19, Now());
  return t_scope.date;
}
