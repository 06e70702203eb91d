#pragma once
// Bounded waits for what another thread or process does, and the process's threads by name.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// Milliseconds of the steady clock, signed, for deadlines and what is left of them.
int64_t SteadyMs();
// Milliseconds of the steady clock since a moment.
int64_t ElapsedMs(std::chrono::steady_clock::time_point since);

// Polls the condition (every few milliseconds) until it holds or timeoutMs pass; true when it held.
// The limit is generous on purpose: it ends as soon as the condition holds, and slow machines need it.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 30000);
// How many threads of this process carry the system (short) name; -1 when /proc cannot be read.
int ThreadsNamed(const std::string& name);
// Whether a thread of a process sleeps in a futex wait (a queue's, a condition's or a lock's),
// from /proc's system call of it.
bool ThreadInFutexWait(pid_t pid, pid_t tid);
