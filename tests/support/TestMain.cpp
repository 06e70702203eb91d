#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "support/ChildMode.h"

int main(int argc, char** argv) {
  RunChildModeIfAsked(argc, argv);
  // Numbers and money must never go through the C locale; running every test under a German
  // locale (when the machine has one) catches a formatter that does.
  if (const char* loc = std::getenv("CARDHALL_TEST_LOCALE")) std::setlocale(LC_ALL, loc);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
