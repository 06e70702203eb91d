#pragma once
// The sleep of a thread that writes out a queue (a store's writer, the logins broadcast) while
// nothing is queued for it. Every call is made under the queue's lock, so that a record queued
// between the writer's look at the queue and its wait still wakes it (the pause event it sets stays
// set until the wait).
//
// A record queued for a sleeping writer does not make it write at once: it wakes the writer to start
// its usual interval, so the records of that interval are written together in one transaction, as
// they are while the writer is awake. A wait for what was queued (WakeNow) writes at once.
#include "base/TEvent.h"

class WriterSleep {
 public:
  // The writer, before it waits: with nothing to write it sleeps (true) until woken.
  bool MaySleep(bool nothingToWrite);
  // A record was queued: wakes a sleeping writer to start its interval.
  void Queued(TEvent& pause);
  // An early pass is asked for: the writer's next pass writes, asleep or not.
  void WakeNow(TEvent& pause);
  // The writer's pass: false for the one Queued woke it for (it only starts the interval).
  bool PassDue();
  // The writer has gone (or a new one starts).
  void Forget();

 private:
  bool asleep_ = false;
  bool intervalOnly_ = false;
};
