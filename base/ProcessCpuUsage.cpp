/*
 * Works out a process's share of the machine's CPU time since its previous reading, from the tick
 * counters in /proc. CpuPercent reads both counters under the lock, has CpuUsagePercent compare
 * them with the stored pair, and then stores the new pair. Each successful reading thus starts a
 * new interval, so two callers asking about the same process shorten each other's.
 */
#include "base/ProcessCpuUsage.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The previous reading per process ID.
std::mutex CpuUsageLock;
std::map<int, TProcessCpuUsage> CpuUsageTable;

// A counter can step back, as iowait may; the unsigned difference would then wrap to a huge value,
// so it counts as no progress.
int64_t Delta(uint64_t now, uint64_t last) { return now >= last ? static_cast<int64_t>(now - last) : 0; }

// Takes a reading at program start, so that the first real call has one to measure from. It must
// stay below the lock and the table, which are constructed in order of definition and used here.
struct FirstReading {
  FirstReading() { CurrentCpuPercent(); }
} const TakeFirstReading;

}  // namespace

double CpuUsagePercent(const TProcessCpuUsage& last, const TSystemTimesRec& system, const TProcessTimesRec& process) {
  const int64_t systemDelta =
      Delta(system.KernelTime, last.LastSystemTimes.KernelTime) + Delta(system.UserTime, last.LastSystemTimes.UserTime);
  const int64_t processDelta = Delta(process.KernelTime, last.LastProcessTimes.KernelTime) +
                               Delta(process.UserTime, last.LastProcessTimes.UserTime);
  // Two readings within the same tick leave nothing to divide by.
  if (systemDelta <= 0) return 0;
  // System time is summed over all processors: 50 process ticks out of 400 give 12.5, and one busy
  // core of four shows as 25.
  double percent = static_cast<double>(processDelta) / static_cast<double>(systemDelta) * 100.0;
  return percent > 100 ? 100 : percent;
}

bool ReadSystemTimes(TSystemTimesRec& times) {
  std::ifstream in("/proc/stat");
  std::string label;
  uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
  if (!(in >> label >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal) || label != "cpu")
    return false;
  // Guest time is counted inside user time already.
  times.UserTime = user + nice;
  // Idle time is included so that user and kernel time together make up the whole elapsed total.
  times.KernelTime = system + idle + iowait + irq + softirq + steal;
  return true;
}

bool ReadProcessTimes(int pid, TProcessTimesRec& times) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  // The command name in brackets may hold blanks and brackets itself: the fields follow the last ")".
  size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  uint64_t utime = 0, stime = 0;
  // Fields 3 (state) to 13, then utime (14) and stime (15).
  for (int i = 3; i <= 13; ++i)
    if (!(fields >> field)) return false;
  if (!(fields >> utime >> stime)) return false;
  times.UserTime = utime;
  times.KernelTime = stime;
  return true;
}

double CpuPercent(int pid) {
  std::lock_guard<std::mutex> lk(CpuUsageLock);
  TProcessCpuUsage& last = CpuUsageTable[pid];
  TSystemTimesRec system;
  // A failure here leaves the stored reading as it was, so the next call measures over the longer
  // interval.
  if (!ReadSystemTimes(system)) return 0;
  TProcessTimesRec process;
  if (!ReadProcessTimes(pid, process)) {
    last.LastSystemTimes = system;
    return 0;
  }
  double percent = CpuUsagePercent(last, system, process);
  last.LastSystemTimes = system;
  last.LastProcessTimes = process;
  return percent;
}

double CurrentCpuPercent() { return CpuPercent(static_cast<int>(::getpid())); }
