#include "crashreport/LibraryStart.h"
#include "service/TDrovix7.h"

// The server program; the service object takes the command line over.
int main(int argc, char** argv) {
  // The exception library first: every later thread runs in its frame and every fault is reported.
  InstallExceptionLibrary();
  return TDrovix7::Main(argc, argv);
}
