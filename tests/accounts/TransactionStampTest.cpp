// The date of the transactions a thread records: the clock's at each one, or within a stamp pass
// the first one's for all of them.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "accounts/AccountTransactions.h"
#include "accounts/TransactionStamp.h"
#include "base/Clock.h"
#include "base/DateText.h"

namespace {

// A TDateTime counts days, with the time as a fraction, so date and time can simply be added.
TDateTime At(int hour, int minute, int second) {
  TDateTime day = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(2026, 12, 13, day));
  EXPECT_TRUE(TryEncodeTime(hour, minute, second, 0, time));
  return day + time;
}

// The frozen clock is shared by the whole process, so it is released by a destructor, which also
// runs when a test returns early.
struct ClockGuard {
  ~ClockGuard() { UnfreezeClock(); }
};

// The dates come in the order the transactions were queued, which the expected lists rely on.
std::vector<std::string> Dates() {
  std::vector<std::string> dates;
  for (const AccountTransaction& t : WaitingTransactions()) dates.push_back(t.Date);
  return dates;
}

}  // namespace

TEST(TransactionStamp, APassSharesItsFirstDateAndEachTransactionOutsideReadsTheClock) {
  ClockGuard clock;
  ClearWaitingTransactions();
  FreezeClock(At(10, 0, 1));
  AddTransaction("ann", "Primary", "-1", "9", "before");
  {
    // Opening the pass does not fix the date: the clock still shows 10:00:01 here, but the first
    // transaction is recorded at 10:00:02, and that becomes the stamp. The move to 10:00:07 then
    // changes nothing for "second" and "third".
    TransactionStamp pass;
    FreezeClock(At(10, 0, 2));
    AddTransaction("ann", "Primary", "-1", "8", "first");
    FreezeClock(At(10, 0, 7));
    {
      TransactionStamp inner;  // nested: the outer pass's stamp goes on
      AddTransaction("bob", "Primary", "-1", "8", "second");
    }
    // Recorded after the inner pass has ended, this shows that its end leaves the outer stamp in
    // place.
    AddTransaction("cy", "Secondary", "-1", "8", "third");
  }
  FreezeClock(At(10, 0, 9));
  AddTransaction("ann", "Primary", "+3", "11", "after");
  {
    TransactionStamp pass;  // a new pass takes its own moment
    AddTransaction("bob", "Primary", "+1", "9", "next pass");
  }
  EXPECT_EQ(Dates(), (std::vector<std::string>{"2026-12-13 10:00:01", "2026-12-13 10:00:02", "2026-12-13 10:00:02",
                                               "2026-12-13 10:00:02", "2026-12-13 10:00:09", "2026-12-13 10:00:09"}));
  ClearWaitingTransactions();
}

TEST(TransactionStamp, APassBelongsToItsThreadAlone) {
  ClockGuard clock;
  ClearWaitingTransactions();
  FreezeClock(At(11, 0, 0));
  TransactionStamp pass;
  AddTransaction("ann", "Primary", "-1", "9", "here");
  FreezeClock(At(11, 0, 5));
  // Joining at once fixes the queue order as here, there, here again. The new thread has no pass
  // and reads 11:00:05, while this one keeps 11:00:00.
  std::thread([] { AddTransaction("bob", "Primary", "-1", "9", "there"); }).join();
  AddTransaction("ann", "Primary", "-1", "8", "here again");
  EXPECT_EQ(Dates(), (std::vector<std::string>{"2026-12-13 11:00:00", "2026-12-13 11:00:05", "2026-12-13 11:00:00"}));
  ClearWaitingTransactions();
}
