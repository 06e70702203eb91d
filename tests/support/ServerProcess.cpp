/*
 * Forks and execs the server under a private machine root, drains its output on two threads and
 * waits for its readiness line or its exit. Launch starts the process and the readers, which
 * append to out_ and err_ under m_ and notify cv_; Start and HoldClock search out_ under the same
 * mutex. The kernel hands out an exit status once, so whichever of Start and WaitExit collects it
 * stores it in exitCode_. From then on the pid is no longer ours, and nothing signals it.
 */
#include "support/ServerProcess.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/KeyValueFile.h"
#include "support/TempDir.h"
#include "support/TestNetClient.h"

extern char** environ;

namespace {

const char* kReadyMarker = " running (process ";

// Only async-signal-safe calls: runs in the forked child.
bool InstallGetrandomFilter() {
#if defined(__x86_64__)
  // The two numbers in a jump are the instructions to skip when it matches and when it does not.
  // System call numbers differ between architectures, so a foreign one falls through to the first
  // ALLOW. On x86-64 that line is skipped, getrandom falls through to ENOSYS, and any other call
  // skips one line to the last ALLOW.
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog prog = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  // Without this flag the kernel refuses a filter from an unprivileged process.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
#else
  return false;
#endif
}

// An exit with 3 gives 3, a death by SIGKILL (9) gives 137. Both forms are 0 or more, which leaves
// -1 in exitCode_ to mean "not yet reaped".
int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

ServerProcess::ServerProcess(std::string machineRoot) : root_(std::move(machineRoot)) {}

ServerProcess::~ServerProcess() {
  if (pid_ > 0 && exitCode_ < 0) {
    ::kill(pid_, SIGKILL);
    WaitExit(60000);
  }
  // Destroying a joinable std::thread terminates the program, and the readers still use m_, cv_
  // and the buffers.
  for (auto& t : readers_)
    if (t.joinable()) t.join();
}

std::string ServerProcess::DefaultDataFolder() const { return root_ + "/var/lib/Quellby/Drovix 7/"; }

// The copy in registry_ lets Port answer, and Start skip names already set, without reading the
// file back.
void ServerProcess::SetRegistryValue(const std::string& name, const std::string& value) {
  registry_[name] = value;
  platform::KeyValueFile key(root_ + "/etc/cardhall/registry/HKLM/Software/Quellby/Drovix 7.reg");
  key.Update([&](platform::KeyValues& values) {
    int i = platform::FindValue(values, name);
    if (i >= 0)
      values[i].second = value;
    else
      values.emplace_back(name, value);
    return true;
  });
}

// Reads outside the lock, so a quiet server never blocks Stdout or HoldClock. It ends when the
// last write end of the pipe is closed, so a process that inherited it from the server keeps the
// reader, and any join on it, waiting.
void ServerProcess::Reader(int fd, std::string* sink) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard<std::mutex> lk(m_);
    sink->append(buf, static_cast<size_t>(n));
    cv_.notify_all();
  }
  ::close(fd);
  std::lock_guard<std::mutex> lk(m_);
  cv_.notify_all();
}

void ServerProcess::Launch(const std::vector<std::string>& argvIn) {
  // pid_ keeps its value after the exit, so one object runs one server.
  if (pid_ > 0) throw std::logic_error("server already launched");
  // Everything the child needs is built before fork.
  std::vector<std::string> args{binary_.empty() ? std::string(CARDHALL_BINARY) : binary_};
  args.insert(args.end(), argvIn.begin(), argvIn.end());
  // These pointers lead into the strings of args, which must not grow or move from here to execve.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Later entries win: the inherited environment, then CARDHALL_ROOT, then SetEnv, which can
  // therefore replace even the root.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) env[std::string(*e, eq - *e)] = eq + 1;
  }
  env["CARDHALL_ROOT"] = root_;
  for (auto& [k, v] : env_) env[k] = v;
  std::vector<std::string> envStrings;
  for (auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  int outPipe[2], errPipe[2], inPipe[2] = {-1, -1};
  // O_CLOEXEC keeps other programs started meanwhile from holding a write end open, which would
  // delay the end of output. The copies dup2 makes lack the flag, so descriptors 0 to 2 survive
  // execve.
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (input_ && ::pipe2(inPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (input_) ::dup2(inPipe[0], 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    // The test program may block signals in its threads; the server gets a clean mask.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // The filter outlasts execve, so it covers the server from its first instruction. Exit code
    // 127 below means that execve itself failed.
    if (denyGetrandom_ && !InstallGetrandomFilter()) ::_exit(kNoSeccompExit);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (input_) {
    ::close(inPipe[0]);
    // A pipe holds far more than a test's input; a child that exits unread must not kill us.
    const sighandler_t previous = ::signal(SIGPIPE, SIG_IGN);
    // A write may take only part of the bytes. With SIGPIPE ignored, a child that is gone makes it
    // return -1, which ends the loop.
    for (size_t at = 0; at < input_->size();) {
      const ssize_t n = ::write(inPipe[1], input_->data() + at, input_->size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::signal(SIGPIPE, previous);
    ::close(inPipe[1]);
  }
  readers_.emplace_back(&ServerProcess::Reader, this, outPipe[0], &out_);
  readers_.emplace_back(&ServerProcess::Reader, this, errPipe[0], &err_);
}

uint16_t ServerProcess::Port(const std::string& name) const {
  auto it = registry_.find(name);
  return it == registry_.end() ? 0 : static_cast<uint16_t>(std::atoi(it->second.c_str()));
}

bool ServerProcess::Start(const std::vector<std::string>& args, int timeoutMs) {
  std::set<uint16_t> taken;
  for (const char* name : {"HTTPPort", "WSPort", "HTTPSPort", "WSSPort"}) {
    if (registry_.count(name)) continue;
    uint16_t port;
    // Nothing is bound yet, so the same port may be offered twice; taken makes the loop ask again.
    do port = FreeLoopbackPort();
    while (!taken.insert(port).second);
    try {
      SetRegistryValue(name, std::to_string(port));
    } catch (const std::exception&) {
      break;  // a test that broke the key on purpose: the server will say so itself
    }
  }
  std::vector<std::string> argv{"--foreground"};
  argv.insert(argv.end(), args.begin(), args.end());
  Launch(argv);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lk(m_);
  for (;;) {
    // Looked for before the exit check, so a server that printed the line and then ended still
    // counts as started.
    if (out_.find(kReadyMarker) != std::string::npos) return true;
    lk.unlock();
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    lk.lock();
    if (r == pid_) {
      exitCode_ = DecodeStatus(status);
      return false;
    }
    // On a time-out the process is left running, for Stop or the destructor to end.
    if (std::chrono::steady_clock::now() > deadline) return false;
    cv_.wait_for(lk, std::chrono::milliseconds(50));
  }
}

int ServerProcess::WaitExit(int timeoutMs) {
  if (pid_ <= 0) return -1;
  if (exitCode_ >= 0) {
    // Start may have seen the exit first: what the server wrote last is read to its end all the same.
    for (auto& t : readers_)
      if (t.joinable()) t.join();
    return exitCode_;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    // Polled because waitpid has no time limit. It comes before the deadline check, so even a
    // timeout of 0 collects a server that has already ended.
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exitCode_ = DecodeStatus(status);
      for (auto& t : readers_)
        if (t.joinable()) t.join();
      return exitCode_;
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int ServerProcess::Stop(int signal, int timeoutMs) {
  if (pid_ <= 0) return -1;
  if (exitCode_ < 0) ::kill(pid_, signal);
  return WaitExit(timeoutMs);
}

bool ServerProcess::HoldClock(bool held, int timeoutMs) {
  if (pid_ <= 0 || exitCode_ >= 0) return false;
  const std::string line = held ? "Game clock held" : "Game clock running";
  auto said = [&] {
    size_t n = 0;
    for (size_t at = out_.find(line); at != std::string::npos; at = out_.find(line, at + 1)) ++n;
    return n;
  };
  std::unique_lock<std::mutex> lk(m_);
  // Counted before the signal, since the same line may stand there from an earlier call: with two
  // already present, only a third ends the wait.
  const size_t before = said();
  ::kill(pid_, held ? SIGUSR1 : SIGUSR2);
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return said() > before; });
}

std::string ServerProcess::Stdout() {
  std::lock_guard<std::mutex> lk(m_);
  return out_;
}

std::string ServerProcess::Stderr() {
  std::lock_guard<std::mutex> lk(m_);
  return err_;
}

int RunServerCommand(const std::string& machineRoot, const std::vector<std::string>& args, std::string* out,
                     std::string* err) {
  ServerProcess p(machineRoot);
  p.Launch(args);
  // On a time-out code is -1, the output is what had arrived by then, and p's destructor kills the
  // process.
  int code = p.WaitExit(120000);
  if (out) *out = p.Stdout();
  if (err) *err = p.Stderr();
  return code;
}

// Threads of the same name merge into one entry, and a process that cannot be listed gives an
// empty set.
std::set<std::string> ThreadNamesOf(pid_t pid) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task/", ec)) {
    std::string comm = ReadFileBytes(entry.path().string() + "/comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    names.insert(comm);
  }
  return names;
}

// A refused connection, no reply within 5 seconds and a 503 all lead to another try on a new
// connection. The deadline is checked after each try, so the last one may run past it.
bool ServerProcess::WaitGameServerOnline(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    TestNetClient c;
    TestHttpResponse r;
    if (c.Connect(Port("HTTPPort")) &&
        c.Exchange("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", &r, 5000) && r.Status != 503)
      return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}
