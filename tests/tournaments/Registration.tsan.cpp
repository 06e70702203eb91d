// The registrations of one account racing at ten tournaments, under the thread checker.
#include <gtest/gtest.h>

#include "tournaments/RegistrationRace.h"

namespace {

TEST(TourneyRegistrationTsan, ConcurrentRegistrationsOfOneAccount) { RunRegistrationRace(); }

TEST(TourneyRegistrationTsan, RegistrationsRacingAStop) { RunStopRace(); }

}  // namespace
