#include "service/TDrovix7.h"

// The server program; the service object takes the command line over.
int main(int argc, char** argv) { return TDrovix7::Main(argc, argv); }
