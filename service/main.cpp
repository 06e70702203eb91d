#include "service/TDrovix7.h"

#ifdef CARDHALL_SANITIZED
// A sanitizer build's server stops at its first error, with the error's stack, however it was
// started (by a test, the service layer or by hand).
extern "C" const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
#endif

// The server program; the service object takes the command line over.
int main(int argc, char** argv) { return TDrovix7::Main(argc, argv); }
