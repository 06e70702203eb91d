/*
 * Keeps services as key-value files and runs them as detached processes, with no daemon in
 * between. One file holds the configuration, and a second holds the last reported state and pid.
 * Both sides write the state file: the controlling process around a start or stop, and the service
 * itself through ReportServiceState. A recorded pid is therefore believed only after /proc shows a
 * live process running the right binary. Starting, stopping and querying all go through that
 * check, and failures come back as text in `error`, with KeyValueFileError caught here.
 */
#include "platform/Service.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/KeyValueFile.h"
#include "platform/MachineRoot.h"
#include "platform/ShellFolders.h"
#include "platform/UniqueFd.h"

namespace platform {

namespace {

const char* kAlreadyExists = "The specified service already exists.";
const char* kNotInstalled = "The specified service does not exist as an installed service.";
const char* kAlreadyRunning = "An instance of the service is already running.";
const char* kNotStarted = "The service has not been started.";
const char* kNoResponse = "The service did not respond to the start or control request in a timely fashion.";

// A missing key and an empty value both give an empty string, so callers cannot tell them apart.
std::string Get(const KeyValues& values, const std::string& name) {
  int i = FindValue(values, name);
  return i < 0 ? std::string() : values[i].second;
}

// Reads back the texts of ServiceStateText, so the two must stay in step. Unknown or empty text
// counts as Stopped.
ServiceState StateFromText(const std::string& text) {
  if (text == "start-pending") return ServiceState::StartPending;
  if (text == "running") return ServiceState::Running;
  if (text == "stop-pending") return ServiceState::StopPending;
  return ServiceState::Stopped;
}

// The whole text must be a number: "4711" gives 4711, while "", "47x" and "1" give 0, meaning no
// pid. Values up to 1 are refused because kill treats 0 and negative numbers as process groups,
// and 1 is the init process.
int ParsePid(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  if (errno || end == text.c_str() || *end || v <= 1 || v > INT_MAX) return 0;
  return static_cast<int>(v);
}

// /proc/PID/exe shows a path with its symbolic links resolved, so the configured path is resolved
// too before comparing. A path that cannot be resolved is used as it stands.
std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) return buf;
  return path;
}

// The pid is a live (not zombie) process running `binary` (or, with an empty binary, any program).
bool IsServiceProcess(int pid, const std::string& binary) {
  if (pid <= 1) return false;
  std::string proc = "/proc/" + std::to_string(pid);
  char buf[512];
  ssize_t n;
  {
    UniqueFd fd(::open((proc + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    n = ::read(fd.Get(), buf, sizeof buf - 1);
  }
  if (n <= 0) return false;
  buf[n] = '\0';
  // The program name stands in parentheses and may itself contain spaces or ")", so the last ")"
  // marks its end. In "4711 (a) b) S 1" the state is the S after it. Testing close[1] first keeps
  // close[2] from being read past the terminator.
  const char* close = std::strrchr(buf, ')');
  if (!close || close[1] != ' ' || close[2] == 'Z' || close[2] == 'X') return false;
  if (binary.empty()) return true;
  char exe[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length. A link that
  // cannot be read counts as not being the service.
  ssize_t len = ::readlink((proc + "/exe").c_str(), exe, sizeof exe - 1);
  if (len <= 0) return false;
  std::string running(exe, static_cast<size_t>(len));
  std::string wanted = RealPath(binary);
  // A binary replaced on disk while running shows as "PATH (deleted)".
  return running == wanted || running == wanted + " (deleted)" || running == binary;
}

struct StateRecord {
  ServiceState state = ServiceState::Stopped;
  int pid = 0;
  std::string message;
};

// Gives what was last written, which may be stale after a crash. Callers check the pid with
// IsServiceProcess before relying on it.
StateRecord ReadState(const std::string& name) {
  StateRecord rec;
  try {
    KeyValues values = KeyValueFile(ServiceStatePath(name)).Read();
    rec.state = StateFromText(Get(values, "state"));
    rec.pid = ParsePid(Get(values, "pid"));
    rec.message = Get(values, "message");
  } catch (const KeyValueFileError&) {
    // An unreadable state file says nothing: the service counts as stopped.
  }
  return rec;
}

// The record is built anew each time, so an earlier message is lost unless the caller passes it
// again, as StopService does. Throws KeyValueFileError; each caller decides whether that matters.
void WriteState(const std::string& name, ServiceState state, int pid, const std::string& message) {
  KeyValues values{{"pid", std::to_string(pid)}, {"state", ServiceStateText(state)}};
  if (!message.empty()) values.emplace_back("message", message);
  KeyValueFile(ServiceStatePath(name)).Write(values);
}

// Polls because the service is not a child of this process, so waitpid cannot wait for it. The
// process is looked at before the clock, so a timeout of 0 still checks once. With 50 ms it looks
// at about 0, 20, 40 and 60 ms and then gives up.
bool WaitGone(int pid, const std::string& binary, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (IsServiceProcess(pid, binary)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A pipe may deliver fewer bytes than asked for, so it reads on until `size` is reached. End of
// input and errors both give false, and StartService relies on the former to recognise a
// successful exec.
bool ReadFull(int fd, void* buf, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, static_cast<char*>(buf) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

const char* ServiceStateText(ServiceState state) {
  switch (state) {
    case ServiceState::NotInstalled: return "not-installed";
    case ServiceState::Stopped: return "stopped";
    case ServiceState::StartPending: return "start-pending";
    case ServiceState::Running: return "running";
    case ServiceState::StopPending: return "stop-pending";
  }
  // Reached only by a value outside the enumerators.
  return "stopped";
}

std::string ServiceFilePath(const std::string& name) { return MachinePath("etc/cardhall/services/" + name + ".service"); }
std::string ServiceStatePath(const std::string& name) { return MachinePath("run/cardhall/" + name + ".state"); }

bool InstallService(const ServiceConfig& config, std::string& error) {
  // The name becomes a file name: a slash would lead to another folder, and a leading dot would
  // make a hidden file.
  if (config.Name.empty() || config.Name.find('/') != std::string::npos || config.Name[0] == '.') {
    error = "The name is invalid.";
    return false;
  }
  // The service process changes to "/" before exec, so a relative path would be looked up from
  // there.
  if (config.BinaryPath.empty() || config.BinaryPath[0] != '/') {
    error = "The service binary path must be absolute.";
    return false;
  }
  try {
    bool existed = false;
    // The test for an existing entry and the filling in happen within one Update call. The
    // lambda's result goes to Update, so `existed` carries the reason out.
    KeyValueFile(ServiceFilePath(config.Name)).Update([&](KeyValues& values) {
      if (!values.empty()) {
        existed = true;
        return false;
      }
      values = {{"BinaryPath", config.BinaryPath},
                {"DisplayName", config.DisplayName},
                {"Description", config.Description},
                {"StartType", config.StartType}};
      return true;
    });
    if (existed) {
      error = kAlreadyExists;
      return false;
    }
  } catch (const KeyValueFileError& e) {
    error = e.what();
    return false;
  }
  return true;
}

// Removes the service file alone; a running process and the state file stay as they are.
bool UninstallService(const std::string& name, std::string& error) {
  try {
    if (!KeyValueFile(ServiceFilePath(name)).Remove()) {
      error = kNotInstalled;
      return false;
    }
  } catch (const KeyValueFileError& e) {
    error = e.what();
    return false;
  }
  return true;
}

// A file without values counts as not installed. On failure `config` is left untouched; on success
// a missing key becomes an empty string, which also replaces the "auto" default of StartType.
bool ReadServiceConfig(const std::string& name, ServiceConfig& config, std::string& error) {
  KeyValues values;
  try {
    values = KeyValueFile(ServiceFilePath(name)).Read();
  } catch (const KeyValueFileError& e) {
    error = e.what();
    return false;
  }
  if (values.empty()) {
    error = kNotInstalled;
    return false;
  }
  config.Name = name;
  config.BinaryPath = Get(values, "BinaryPath");
  config.DisplayName = Get(values, "DisplayName");
  config.Description = Get(values, "Description");
  config.StartType = Get(values, "StartType");
  return true;
}

bool SetServiceDescription(const std::string& name, const std::string& description, std::string& error) {
  bool found = false;
  try {
    KeyValueFile(ServiceFilePath(name)).Update([&](KeyValues& values) {
      if (values.empty()) return false;
      found = true;
      int i = FindValue(values, "Description");
      if (i >= 0)
        values[i].second = description;
      else
        values.emplace_back("Description", description);
      return true;
    });
  } catch (const KeyValueFileError& e) {
    error = e.what();
    return false;
  }
  if (!found) error = kNotInstalled;
  return found;
}

// If the configuration cannot be read, the default status, NotInstalled, is returned. A record
// saying "running" with pid 4711 after a crash gives Stopped with Pid 0, as no such process runs
// the binary. The message is passed on only in that stopped case.
ServiceStatus QueryService(const std::string& name) {
  ServiceStatus status;
  ServiceConfig config;
  std::string error;
  if (!ReadServiceConfig(name, config, error)) return status;
  StateRecord rec = ReadState(name);
  status.State = ServiceState::Stopped;
  if (rec.state != ServiceState::Stopped && IsServiceProcess(rec.pid, config.BinaryPath)) {
    status.State = rec.state;
    status.Pid = rec.pid;
  } else {
    status.Message = rec.message;
  }
  return status;
}

int RunningServicePid(const std::string& name) {
  StateRecord rec = ReadState(name);
  // StartService records the new process before it runs the binary, so a service asking here finds
  // its own pid. That is not another instance.
  if (rec.state == ServiceState::Stopped || rec.pid == ::getpid()) return 0;
  // Without a service file (the unit of a real machine starts the binary itself) the pid still
  // counts only while it runs this program: a stale file must not name some unrelated process.
  ServiceConfig config;
  std::string error;
  std::string binary = ReadServiceConfig(name, config, error) ? config.BinaryPath : std::string();
  if (binary.empty()) binary = ExecutablePath();
  return IsServiceProcess(rec.pid, binary) ? rec.pid : 0;
}

void ReportServiceState(const std::string& name, ServiceState state, const std::string& message) {
  try {
    WriteState(name, state, ::getpid(), message);
  } catch (const KeyValueFileError&) {
    // The state file is only a report; the service goes on without it.
  }
}

// Forks twice and talks to the new process over three pipes. pidPipe brings back the grandchild's
// pid, goPipe holds the grandchild until that pid is recorded, and errPipe reports the errno of a
// failed exec. The call blocks until the exec has succeeded or failed.
bool StartService(const std::string& name, const std::vector<std::string>& args, std::string& error) {
  ServiceConfig config;
  if (!ReadServiceConfig(name, config, error)) return false;
  if (QueryService(name).Pid != 0) {
    error = kAlreadyRunning;
    return false;
  }
  if (::access(config.BinaryPath.c_str(), X_OK) != 0) {
    error = config.BinaryPath + ": " + std::strerror(errno);
    return false;
  }

  // Everything the child needs is made before fork: between fork and exec only plain system
  // calls are safe in a process that may have other threads.
  std::vector<std::string> argStrings{config.BinaryPath, "--service"};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers, like those in envp, point into the strings, so the string vectors must not
  // change from here on.
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The service starts in "/": a machine root given relative to this process's folder goes to it
  // as the absolute path it stands for here.
  std::vector<std::string> envStrings;
  // The 14 is the length of "CARDHALL_ROOT=". The old entry is left out so that the child sees a
  // single one.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "CARDHALL_ROOT=", 14) != 0) envStrings.emplace_back(*e);
  if (std::getenv("CARDHALL_ROOT")) envStrings.push_back("CARDHALL_ROOT=" + MachineRoot());
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  // [0] the read end, [1] the write end; the parent's ends close when they go.
  UniqueFd pidPipe[2], goPipe[2], errPipe[2];
  for (UniqueFd* ends : {pidPipe, goPipe, errPipe}) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      error = std::strerror(errno);
      return false;
    }
    ends[0].Reset(fds[0]);
    ends[1].Reset(fds[1]);
  }

  pid_t child = ::fork();
  if (child < 0) {
    error = std::strerror(errno);
    return false;
  }
  if (child == 0) {
    // The child only makes plain system calls and leaves through _exit or exec; no destructor runs.
    ::close(pidPipe[0].Get());
    ::close(goPipe[1].Get());
    ::close(errPipe[0].Get());
    ::setsid();
    // The second fork leaves the service without a parent once the first child exits, so the
    // caller never has to reap it. It is also no session leader and cannot acquire a controlling
    // terminal by opening one.
    pid_t grandchild = ::fork();
    if (grandchild != 0) {
      int value = static_cast<int>(grandchild);  // -1 tells the parent the fork failed
      ssize_t ignored = ::write(pidPipe[1].Get(), &value, sizeof value);
      (void)ignored;
      ::_exit(0);
    }
    // The service process: wait until the parent has recorded it, then become the binary.
    ::close(pidPipe[1].Get());
    char go;
    // If the parent closes its end without writing, read returns 0 and the process ends. This
    // works because the first child closed its copy of the write end before the second fork; a
    // copy held here would keep the read waiting forever.
    if (::read(goPipe[0].Get(), &go, 1) != 1) ::_exit(127);
    // Moved to 10 or above so that the dup2 calls onto 0 to 3 cannot overwrite it, even if the
    // pipe got one of those numbers.
    int errFd = ::fcntl(errPipe[1].Get(), F_DUPFD_CLOEXEC, 10);
    if (errFd < 0) ::_exit(127);
    int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
    }
    // With the error pipe at 3, everything from 4 up can be closed in one range. dup2 clears
    // close-on-exec, so the flag is set again; without it the running service would hold the pipe
    // open and the parent would keep waiting.
    if (::dup2(errFd, 3) < 0) ::_exit(127);
    ::fcntl(3, F_SETFD, FD_CLOEXEC);
    ::close_range(4, ~0U, 0);
    if (::chdir("/") != 0) {
      // Not fatal: the service uses absolute paths only.
    }
    ::execve(argv[0], argv.data(), envp.data());
    // execve returns only on failure; errno is saved before write can change it.
    int err = errno;
    ssize_t ignored = ::write(3, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }

  // The parent drops its copies of the child's ends, since a read sees end of input only when
  // every write end is closed.
  pidPipe[1].Reset();
  goPipe[0].Reset();
  errPipe[1].Reset();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int servicePid = -1;
  bool gotPid = ReadFull(pidPipe[0].Get(), &servicePid, sizeof servicePid);
  pidPipe[0].Reset();
  if (!gotPid || servicePid <= 0) {
    error = "Cannot create the service process.";
    return false;
  }
  bool ok = true;
  try {
    // Recorded before the go byte is sent: otherwise this start-pending could overwrite a state
    // the service had already reported itself.
    WriteState(name, ServiceState::StartPending, servicePid, std::string());
  } catch (const KeyValueFileError& e) {
    error = e.what();
    ok = false;
  }
  if (ok) {
    ssize_t ignored = ::write(goPipe[1].Get(), "g", 1);
    (void)ignored;
  }
  goPipe[1].Reset();  // without the go byte the process ends at once
  int execErr = 0;
  // A successful exec closes the last write end, so ReadFull returns false, which is the good
  // case. A failed exec delivers its errno, and the text made from it is also stored for
  // QueryService.
  if (ok && ReadFull(errPipe[0].Get(), &execErr, sizeof execErr)) {
    error = config.BinaryPath + ": " + std::strerror(execErr);
    ok = false;
    try {
      WriteState(name, ServiceState::Stopped, servicePid, error);
    } catch (const KeyValueFileError&) {
    }
  }
  return ok;
}

namespace {

// The running service's pid after SIGTERM was sent to it, 0 with `error` set when none was.
int SendStop(const std::string& name, ServiceConfig& config, std::string& error) {
  if (!ReadServiceConfig(name, config, error)) return 0;
  ServiceStatus status = QueryService(name);
  if (status.Pid == 0) {
    error = kNotStarted;
    return 0;
  }
  // Unlike ForceCloseService, a process that ended since the query is reported as an error here.
  if (::kill(status.Pid, SIGTERM) != 0) {
    error = std::strerror(errno);
    return 0;
  }
  return status.Pid;
}

}  // namespace

bool SignalServiceStop(const std::string& name, std::string& error) {
  ServiceConfig config;
  return SendStop(name, config, error) != 0;
}

bool StopService(const std::string& name, int timeoutMs, std::string& error) {
  ServiceConfig config;
  int pid = SendStop(name, config, error);
  if (pid == 0) return false;
  // The SIGTERM has already been sent, so the service may still end after this failure is
  // returned.
  if (!WaitGone(pid, config.BinaryPath, timeoutMs)) {
    error = kNoResponse;
    return false;
  }
  // A service that ended without its last report is stopped all the same.
  StateRecord rec = ReadState(name);
  if (rec.state != ServiceState::Stopped) {
    try {
      WriteState(name, ServiceState::Stopped, pid, rec.message);
    } catch (const KeyValueFileError&) {
    }
  }
  return true;
}

bool ForceCloseService(const std::string& name, std::string& error) {
  ServiceConfig config;
  if (!ReadServiceConfig(name, config, error)) return false;
  ServiceStatus status = QueryService(name);
  if (status.Pid == 0) {
    error = kNotStarted;
    return false;
  }
  // ESRCH means the process ended by itself after the query, which is as good as killed.
  if (::kill(status.Pid, SIGKILL) != 0 && errno != ESRCH) {
    error = std::strerror(errno);
    return false;
  }
  // SIGKILL gives the service no chance to report, so the state is written here, and after the
  // wait, so that a report still under way does not replace it.
  WaitGone(status.Pid, config.BinaryPath, 10000);
  try {
    WriteState(name, ServiceState::Stopped, status.Pid, std::string());
  } catch (const KeyValueFileError& e) {
    error = e.what();
    return false;
  }
  return true;
}

}  // namespace platform
