#pragma once
// The CPU meter of the status report: a process's share of all processor time since the previous
// reading for that process, in percent of the whole machine (one busy thread on a machine of four
// processors reads 25). Times come from /proc in clock ticks.
#include <cstdint>
#include <map>
#include <mutex>

// The system's processor time: every processor's, idle included (kernel) and in user mode (user).
struct TSystemTimesRec {
  uint64_t KernelTime = 0;
  uint64_t UserTime = 0;
};

// One process's processor time, in the kernel and in user mode (all its threads).
struct TProcessTimesRec {
  uint64_t KernelTime = 0;
  uint64_t UserTime = 0;
};

// The previous reading for one process.
struct TProcessCpuUsage {
  TSystemTimesRec LastSystemTimes;
  TProcessTimesRec LastProcessTimes;
};

// process delta / system delta × 100, from the previous reading to this one; 0 when no system
// time passed. A counter that went back (another process under a reused ID) counts as no time,
// and the result never leaves 0..100.
double CpuUsagePercent(const TProcessCpuUsage& last, const TSystemTimesRec& system, const TProcessTimesRec& process);

// Readings from /proc; false when unreadable.
bool ReadSystemTimes(TSystemTimesRec& times);
bool ReadProcessTimes(int pid, TProcessTimesRec& times);

// The share of process pid since the previous call for it (the first call measures from zero, so
// from the process's start); 0 when it cannot be read.
double CpuPercent(int pid);
// The same for this process; the meter takes its first reading when the program loads, so the
// first status report measures from the start.
double CurrentCpuPercent();
