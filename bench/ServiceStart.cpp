// The real server's start until it reports itself running: the first start on an empty machine
// root (registry key, data folder and System.db created) and a warm start of an existing one.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Starts "cardhall --foreground" under root and returns once it printed its running line
// (pid, or -1 when it exited first); the caller stops it.
pid_t StartServer(const std::string& root) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  std::vector<std::string> env{"CARDHALL_ROOT=" + root};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("CARDHALL_ROOT=", 0) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string bin = CARDHALL_BINARY, arg = "--foreground";
  char* argv[] = {bin.data(), arg.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return -1;
  }
  std::string seen;
  char buf[512];
  ssize_t n;
  while (seen.find(" running (process ") == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0)
    seen.append(buf, static_cast<size_t>(n));
  close(out[0]);
  if (seen.find(" running (process ") == std::string::npos) {
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

void StopServer(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

std::string NewRoot() {
  char tmpl[] = "/tmp/cardhall-bench-root-XXXXXX";
  char* dir = mkdtemp(tmpl);
  return dir ? dir : "";
}

void BM_FirstStart(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string root = NewRoot();
    state.ResumeTiming();
    pid_t pid = StartServer(root);
    state.PauseTiming();
    if (pid < 0) state.SkipWithError("the server did not start");
    else StopServer(pid);
    std::filesystem::remove_all(root);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstStart)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WarmStart(benchmark::State& state) {
  std::string root = NewRoot();
  pid_t first = StartServer(root);
  if (first > 0) StopServer(first);
  for (auto _ : state) {
    pid_t pid = StartServer(root);
    state.PauseTiming();
    if (pid < 0) state.SkipWithError("the server did not start");
    else StopServer(pid);
    state.ResumeTiming();
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_WarmStart)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
