#pragma once
// The real server binary under test: "cardhall --foreground" (or any other command line) started
// with CARDHALL_ROOT set to a machine root of the test's own, its standard output and error
// collected.
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

class ServerProcess {
 public:
  // machineRoot: the folder for CARDHALL_ROOT (a TempMachineRoot's path).
  explicit ServerProcess(std::string machineRoot);
  // Kills a server still running (SIGKILL) and reaps it.
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Registry values written to the server's key before the start.
  void SetRegistryValue(const std::string& name, const std::string& value);
  // The four listener ports (HTTPPort, WSPort, HTTPSPort, WSSPort): Start() gives each one the
  // test did not set a free loopback port, so servers of parallel tests never fight over ports.
  // The port in force for one of them (0 before Start for one not set).
  uint16_t Port(const std::string& name) const;
  // Another copy of the server binary to run (one in a folder of the test's own, so that what the
  // server writes beside itself, as bugreport.txt, stays the test's).
  void SetBinary(const std::string& path) { binary_ = path; }
  // Extra environment for the process (CARDHALL_CLOCK_OFFSET and the like).
  void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }
  // Standard input of the process: these bytes from a pipe, then its end (without it, the test
  // program's own input).
  void SetInput(std::string bytes) { input_ = std::move(bytes); }
  // Makes the system random source (getrandom) fail in the server with ENOSYS, through a seccomp
  // filter installed before exec. Where seccomp is unavailable the child exits with
  // kNoSeccompExit.
  void DenyGetrandom() { denyGetrandom_ = true; }
  static constexpr int kNoSeccompExit = 126;

  // Starts "cardhall --foreground ARGS" and waits (up to timeoutMs) for its readiness line.
  // False when it exited or did not get ready; Stderr() tells why.
  bool Start(const std::vector<std::string>& args = {}, int timeoutMs = 60000);
  // Waits (up to timeoutMs) until the player site answers with other than 503, which it says while
  // the game server is stopped; false when it never did.
  bool WaitGameServerOnline(int timeoutMs = 30000);
  // Starts the binary with any arguments and does not wait for readiness.
  void Launch(const std::vector<std::string>& argv);

  // Sends the signal and waits for the exit; returns the exit code (128 + signal when killed by
  // one, -1 when it did not end within timeoutMs).
  int Stop(int signal = 15, int timeoutMs = 60000);
  // Waits for the exit without signalling; -1 on time-out.
  int WaitExit(int timeoutMs = 60000);
  // Holds the game clock of a server run with CARDHALL_GAME_SPEED (SIGUSR1), or lets it run on
  // (SIGUSR2), and waits (up to timeoutMs) for the line that says it is done; false when none came.
  // A test holds it while a client must answer in time (a reserved seat, a turn).
  bool HoldClock(bool held, int timeoutMs = 60000);

  pid_t pid() const { return pid_; }
  std::string Stdout();
  std::string Stderr();
  // The data folder the server uses by default under the machine root (with a trailing "/").
  std::string DefaultDataFolder() const;

 private:
  void Reader(int fd, std::string* sink);

  std::string root_;
  std::string binary_;
  std::map<std::string, std::string> env_;
  std::map<std::string, std::string> registry_;  // values set through SetRegistryValue
  bool denyGetrandom_ = false;
  std::optional<std::string> input_;
  pid_t pid_ = -1;
  int exitCode_ = -1;
  std::mutex m_;
  std::condition_variable cv_;
  std::string out_, err_;
  std::vector<std::thread> readers_;
};

// The system names (at most 15 bytes) of the threads of a process.
std::set<std::string> ThreadNamesOf(pid_t pid);

// Runs the server binary to completion with CARDHALL_ROOT = machineRoot; returns the exit code and
// fills stdout and stderr.
int RunServerCommand(const std::string& machineRoot, const std::vector<std::string>& args, std::string* out = nullptr,
                     std::string* err = nullptr);
