#include "crashreport/LibraryStart.h"
#include "service/TDrovix7.h"

#ifdef CARDHALL_SANITIZED
// A sanitizer build's server stops at its first error, with the error's stack, however it was
// started (by a test, the service layer or by hand).
extern "C" const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
#endif

#include <cstdint>

namespace {

// The program's version as the package note of its ELF file (the freedesktop.org layout that
// distributions stamp their files with): the bug reports' "version" line reads it from the file.
#define CARDHALL_PACKAGE_JSON R"({"type":"cardhall","name":"cardhall","version":"7.33"})"
struct PackageNote {
  uint32_t nameSize;
  uint32_t descSize;
  uint32_t type;
  char name[4];
  char desc[(sizeof CARDHALL_PACKAGE_JSON + 3) / 4 * 4];
};
[[gnu::used, gnu::section(".note.package"), gnu::aligned(4)]] const PackageNote kPackageNote = {
    4, sizeof CARDHALL_PACKAGE_JSON, 0xcafe1a7e, {'F', 'D', 'O', '\0'}, CARDHALL_PACKAGE_JSON};
#undef CARDHALL_PACKAGE_JSON

}  // namespace

// The server program; the service object takes the command line over.
int main(int argc, char** argv) {
  // The exception library first: every later thread runs in its frame and every fault is reported.
  InstallExceptionLibrary();
  return TDrovix7::Main(argc, argv);
}
