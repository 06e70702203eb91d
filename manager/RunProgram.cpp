/*
 * Finds a program, starts it without a shell and collects its output and exit code. Two pipes join
 * it to the caller: one feeds its standard input, the other takes standard output and error
 * together. One poll loop serves both until the output ends, and only then is the process waited
 * for.
 */
#include "manager/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/UniqueFd.h"

extern char** environ;

namespace hallkeeper {

std::string FindProgram(const std::string& name) {
  // A name with a slash is a path already and is not searched for.
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // nft and ip live in sbin, which a desktop user's PATH often lacks.
  path += ":/usr/local/sbin:/usr/sbin:/sbin:/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t at = path.find(':', start);
    std::string dir = path.substr(start, at == std::string::npos ? std::string::npos : at - start);
    // An empty PATH entry, which a shell would read as the current folder, is skipped.
    if (!dir.empty()) {
      std::string full = dir + "/" + name;
      struct stat st;
      // Folders usually carry the execute bit too, hence the test for a regular file.
      if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0) return full;
    }
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return {};
}

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& input) {
  ProgramResult result;
  if (argv.empty()) {
    result.Error = "No program";
    return result;
  }
  std::string program = FindProgram(argv[0]);
  if (program.empty()) {
    result.Error = argv[0] + ": not found";
    return result;
  }
  int in[2], out[2];
  // Close-on-exec keeps the child from inheriting the pipe ends themselves. If it held the write
  // end of its own input, it would never see that input end. The copies made by dup2 stay open in
  // it.
  if (::pipe2(in, O_CLOEXEC) != 0) {
    result.Error = std::strerror(errno);
    return result;
  }
  platform::UniqueFd inRead(in[0]), inWrite(in[1]);
  if (::pipe2(out, O_CLOEXEC) != 0) {
    result.Error = std::strerror(errno);
    return result;
  }
  platform::UniqueFd outRead(out[0]), outWrite(out[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inRead.Get(), 0);
  posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), 1);
  posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), 2);
  // posix_spawn wants writable pointers. They point into these copies, which must stay unchanged
  // until the call is done.
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copies now. If the parent kept the output's write end open, the read
  // loop would never see the end.
  inRead.Reset();
  outWrite.Reset();
  if (rc != 0) {
    result.Error = program + ": " + std::strerror(rc);
    return result;
  }

  // Feed the input and read the output together, so neither side can block the other.
  size_t written = 0;
  // With nothing to send, the child sees the end of its input straight away.
  if (input.empty()) inWrite.Reset();
  char buf[4096];
  while (outRead) {
    // poll ignores a descriptor of -1, so the second entry goes quiet once the input is closed.
    pollfd fds[2] = {{outRead.Get(), POLLIN, 0}, {inWrite ? inWrite.Get() : -1, POLLOUT, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (inWrite && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = ::write(inWrite.Get(), input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // A write that fails for good counts the rest as sent, which closes the pipe while the
      // output is still read to its end.
      if (n < 0 && errno != EINTR && errno != EAGAIN) written = input.size();
      if (written == input.size()) inWrite.Reset();
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = ::read(outRead.Get(), buf, sizeof buf);
      if (n > 0)
        result.Output.append(buf, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR)
        outRead.Reset();
    }
  }
  inWrite.Reset();
  int status = 0;
  // Collects the exit status, which also keeps the ended child from staying a zombie; a signal to
  // the caller only repeats the wait.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by signal 9 gives 137, as in a shell.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  return result;
}

}  // namespace hallkeeper
