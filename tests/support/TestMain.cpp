#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "support/ChildMode.h"

#ifdef CARDHALL_SANITIZED
// The sanitizers' options for every test program, however it is started (ctest, by hand, a
// debugger): a leak fails the test, and an error stops it with its stack.
extern "C" const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
#endif

int main(int argc, char** argv) {
  RunChildModeIfAsked(argc, argv);
  // Numbers and money must never go through the C locale; running every test under a German
  // locale (when the machine has one) catches a formatter that does.
  if (const char* loc = std::getenv("CARDHALL_TEST_LOCALE")) std::setlocale(LC_ALL, loc);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
