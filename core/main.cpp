#include <cstdio>

// Entry point of the server; the service shell takes the command line over.
int main(int argc, char** argv) {
  (void)argv;
  if (argc < 2) {
    std::fputs("usage: cardhall /INSTALL [/SILENT] | /UNINSTALL [/SILENT] | --service [ARGS] | --foreground [ARGS]\n", stderr);
    return 2;
  }
  return 2;
}
