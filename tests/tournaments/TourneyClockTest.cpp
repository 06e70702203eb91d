// The tournament code's clock: the game clock, sped up for tests and for the server binary.
#include "tournaments/TourneyClock.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>

#include "base/Clock.h"
#include "support/EnvGuard.h"

namespace {

TEST(TourneyClock, ASpedUpClockShortensTheWaitsAndMovesTheTicksAndTheTimeOfDay) {
  SetClockSpeed(1000);
  TEvent event;
  // The starting readings are taken after the speed change, so both differences below cover only
  // time run at 1000 times.
  const uint32_t tick = TourneyClock::Tick();
  const TDateTime day = TourneyClock::LocalNow();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(TourneyClock::Wait(event, 60000)) << "a minute of the game clock";
  TourneyClock::Sleep(30000);
  const auto real = std::chrono::steady_clock::now() - start;
  EXPECT_LT(real, std::chrono::seconds(20)) << "waited about 90 real milliseconds";
  EXPECT_GE(TourneyClock::Since(tick), 90000u);
  // The day difference is turned into seconds: 60 waited plus 30 slept gives 90, with one second
  // left for rounding.
  EXPECT_GE((TourneyClock::LocalNow() - day) * kSecondsPerDay, 89.0);
  event.SetEvent();
  EXPECT_TRUE(TourneyClock::Wait(event, 60000)) << "a set event ends the wait at once";
  // The speed outlives the test, so later tests in this process would run fast without this.
  SetClockSpeed(1);
}

TEST(TourneyClock, TheBinaryTakesItsSpeedFromTheEnvironment) {
  {
    EnvGuard env("CARDHALL_GAME_SPEED", "250");
    TourneyClock::ApplyEnvironmentSpeed();
    EXPECT_DOUBLE_EQ(ClockSpeed(), 250.0);
  }
  // The 250 set above would otherwise still hold, and the loop expects 1 after each value.
  SetClockSpeed(1);
  // Not a number, slower than real time, empty, and too large for a double.
  for (const char* bad : {"fast", "0.5", "", "1e999"}) {
    EnvGuard env("CARDHALL_GAME_SPEED", bad);
    TourneyClock::ApplyEnvironmentSpeed();
    EXPECT_DOUBLE_EQ(ClockSpeed(), 1.0) << bad;
  }
}

}  // namespace
