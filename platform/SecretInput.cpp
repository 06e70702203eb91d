#include "platform/SecretInput.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

namespace {

// The terminal's settings while the echo is off, for the signal handler (set before it can run).
termios SavedTerminal;
volatile sig_atomic_t TerminalSaved = 0;
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Puts the echo back and lets the signal do what it would have done.
extern "C" void RestoreTerminalAndRaise(int signal) {
  if (TerminalSaved) ::tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Reads up to the line end, keeping at most limit bytes; nothing when input ends before any byte.
std::optional<std::string> ReadLineOf(int fd, size_t limit, bool* tooLong) {
  std::string line;
  bool any = false, over = false;
  for (;;) {
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    if (line.size() < limit) line.push_back(c);
    else over = true;
  }
  if (tooLong) *tooLong = over;
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

bool InputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

std::optional<std::string> ReadHiddenLine(const std::string& prompt, size_t limit, bool* tooLong) {
  termios quiet;
  const bool terminal = ::tcgetattr(STDIN_FILENO, &SavedTerminal) == 0;
  struct sigaction previous[sizeof kEndingSignals / sizeof kEndingSignals[0]];
  if (terminal) {
    TerminalSaved = 1;
    struct sigaction restore = {};
    restore.sa_handler = RestoreTerminalAndRaise;
    sigemptyset(&restore.sa_mask);
    for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
      ::sigaction(kEndingSignals[i], &restore, &previous[i]);
    quiet = SavedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Before the prompt, so that nothing typed after it is echoed; typed-ahead input is kept.
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);
  std::optional<std::string> line = ReadLineOf(STDIN_FILENO, limit, tooLong);
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
    TerminalSaved = 0;
    for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
      ::sigaction(kEndingSignals[i], &previous[i], nullptr);
  }
  // The typed line end was not echoed.
  std::fputs("\n", stderr);
  return line;
}

std::optional<std::string> ReadInputLine(size_t limit, bool* tooLong) { return ReadLineOf(STDIN_FILENO, limit, tooLong); }

}  // namespace platform
