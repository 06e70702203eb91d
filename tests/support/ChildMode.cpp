#include "support/ChildMode.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/Service.h"

void RunChildModeIfAsked(int argc, char** argv) {
  const char* name = std::getenv("CARDHALL_TEST_FAKE_SERVICE");
  if (!name || argc < 2 || std::strcmp(argv[1], "--service") != 0) return;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (const char* out = std::getenv("CARDHALL_TEST_FAKE_SERVICE_ARGS")) {
    std::ofstream f(out);
    for (int i = 2; i < argc; ++i) f << argv[i] << "\n";
  }
  platform::ReportServiceState(name, platform::ServiceState::Running);
  int sig = 0;
  sigwait(&set, &sig);
  platform::ReportServiceState(name, platform::ServiceState::Stopped);
  std::_Exit(0);
}
