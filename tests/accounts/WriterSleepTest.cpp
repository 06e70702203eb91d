// The sleep of a store's writer: a record queued wakes only a sleeping writer, and that wake only
// starts its interval; an early pass asked for always writes.
#include "accounts/WriterSleep.h"

#include <gtest/gtest.h>

namespace {

TEST(WriterSleep, AQueuedRecordWakesOnlyASleepingWriterToStartItsInterval) {
  WriterSleep sleep;
  TEvent pause;
  EXPECT_FALSE(sleep.MaySleep(false));
  sleep.Queued(pause);
  EXPECT_FALSE(pause.IsSet()) << "an awake writer writes at the end of its interval anyway";
  EXPECT_TRUE(sleep.PassDue());

  EXPECT_TRUE(sleep.MaySleep(true));
  sleep.Queued(pause);
  EXPECT_TRUE(pause.WaitFor(0)) << "the sleeping writer is woken";
  sleep.Queued(pause);
  EXPECT_FALSE(pause.IsSet()) << "once: the writer is awake now";
  EXPECT_FALSE(sleep.PassDue()) << "the pass it was woken for only starts the interval";
  EXPECT_TRUE(sleep.PassDue()) << "the pass after it writes";
}

TEST(WriterSleep, AnEarlyPassWritesAsleepOrNotAndAGoneWriterIsNotWoken) {
  WriterSleep sleep;
  TEvent pause;
  sleep.MaySleep(true);
  sleep.Queued(pause);  // woken for the interval...
  sleep.WakeNow(pause);  // ...and then asked for a pass at once
  EXPECT_TRUE(pause.WaitFor(0));
  EXPECT_TRUE(sleep.PassDue());

  sleep.MaySleep(false);
  sleep.WakeNow(pause);
  EXPECT_TRUE(pause.WaitFor(0));
  EXPECT_TRUE(sleep.PassDue());

  sleep.MaySleep(true);
  sleep.Forget();
  sleep.Queued(pause);
  EXPECT_FALSE(pause.IsSet()) << "a writer that has gone is not touched";
  EXPECT_TRUE(sleep.PassDue());
}

}  // namespace
