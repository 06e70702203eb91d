/*
 * Lets one test binary act as its own helper processes. Registrations fill a map of modes before
 * main; the parent forks and executes the same binary, whose main looks the mode up, runs it and
 * exits without reaching the tests. The parent holds the child as a pid and a pipe end, reads
 * lines from it, and finishes with WaitChild, which reaps the process and closes the pipe.
 */
#include "support/ChildMode.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

#include "platform/Service.h"

namespace {

// The map is a local static so that it exists on first use: registrations at namespace scope in
// other files may run before this file's own globals are built.
std::map<std::string, ChildModeMain>& Modes() {
  static std::map<std::string, ChildModeMain> modes;
  return modes;
}

void RunFakeServiceIfAsked(int argc, char** argv) {
  const char* name = std::getenv("CARDHALL_TEST_FAKE_SERVICE");
  if (!name || argc < 2 || std::strcmp(argv[1], "--service") != 0) return;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  // SIGTERM is blocked before Running is reported. A stop sent right after that report then stays
  // pending for sigwait instead of killing the process before it reports Stopped.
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

}  // namespace

ChildModeRegistration::ChildModeRegistration(const char* name, ChildModeMain main) { Modes()[name] = main; }

void RunChildModeIfAsked(int argc, char** argv) {
  RunFakeServiceIfAsked(argc, argv);
  if (argc < 3 || std::strcmp(argv[1], "--child-mode") != 0) return;
  auto it = Modes().find(argv[2]);
  // 125 marks an unregistered mode, apart from the 127 that StartChildMode's child gives when exec
  // fails.
  if (it == Modes().end()) std::_Exit(125);
  std::vector<std::string> args(argv + 3, argv + argc);
  std::exit(it->second(args));
}

ChildProcess StartChildMode(const std::string& name, const std::vector<std::string>& args,
                            const std::string& stderrFile) {
  std::vector<std::string> all{"/proc/self/exe", "--child-mode", name};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into the strings of `all`, so it must not change from here until exec.
  // Building the array before the fork also leaves the child with nothing to allocate.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  // Close-on-exec keeps both pipe ends out of the new program; the copy that dup2 makes as
  // descriptor 1 does not carry the flag and survives.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int err = -1;
  if (!stderrFile.empty()) {
    err = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (err < 0) throw std::runtime_error("cannot open " + stderrFile);
  }
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(out[1], 1);
    if (err >= 0) ::dup2(err, 2);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (err >= 0) ::close(err);
  // The parent's write end is closed by now; while it stayed open, reading would never see the end
  // of the child's output.
  return ChildProcess{pid, out[0]};
}

// Reads a byte at a time so that nothing after the newline is taken from the pipe and lost to the
// next call. On false, line keeps whatever part had arrived.
bool ReadChildLine(ChildProcess& child, std::string& line, int timeoutMs) {
  line.clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Worked out anew each round, so the limit covers the whole line and not each byte.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{child.Stdout, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char c;
    ssize_t n = ::read(child.Stdout, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    line += c;
  }
}

int WaitChild(ChildProcess& child, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  int result = -1;
  for (;;) {
    pid_t r = ::waitpid(child.Pid, &status, WNOHANG);
    if (r == child.Pid) {
      // An exit code passes through as it is; a child ended by SIGKILL (9) gives 137.
      result = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(child.Pid, SIGKILL);
      ::waitpid(child.Pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (child.Stdout >= 0) ::close(child.Stdout);
  // The handle is cleared so that the closed descriptor and the reaped pid, which the system may
  // reuse, are not used again.
  child.Stdout = -1;
  child.Pid = -1;
  return result;
}
