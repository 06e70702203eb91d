/*
 * Sets and reads the calling thread's timer slack through prctl; a failed read gives 0.
 */
#include "platform/TimerSlack.h"

#include <sys/prctl.h>

namespace platform {

void SetTimerSlack(uint64_t ns) { prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(ns), 0, 0, 0); }

uint64_t TimerSlack() {
  const int r = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  return r < 0 ? 0 : static_cast<uint64_t>(r);
}

}  // namespace platform
