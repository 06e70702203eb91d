#pragma once
// The process's registry of thread names: what logs, the console's thread list and the reports
// show for each thread. The system name (15 bytes) is set alongside; this keeps the full name.
#include <cstdint>
#include <mutex>
#include <string>

using TThreadID = uint32_t;

// The kernel's id of the calling thread.
TThreadID CurrentThreadId();

// Names a thread (its full name here, its system name cut to 15 bytes). An empty name removes the
// thread's entry; a thread that names itself also loses its entry when it ends. Costs the same
// however many threads have names. Never fails toward the caller.
void AssignThreadName(TThreadID threadId, const std::string& name);

// The registered full name, empty when the thread has none.
std::string ThreadName(TThreadID threadId);

// A thread's report text: name + " ($" + hex id + ")", or "thread $" + hex id for an unnamed
// thread. Unless forceShow, a thread named "-" gives an empty text (hidden).
std::string ThreadInfoText(TThreadID threadId, bool forceShow);

// ThreadInfoText with forceShow; id 0 means the calling thread.
std::string DescribeThread(TThreadID threadId);

// Drops the entries of ended threads that were named by another thread (also done now and then by
// AssignThreadName, without holding up the naming of other threads).
void SweepThreadNames();

// The registered name, waiting at most waitMs for the registry (the exception report asks so: the
// thread that holds the registry may be the one that failed). False when the time ran out.
bool TryThreadName(TThreadID threadId, std::string& name, int waitMs);
// The registry's lock (for tests that hold it while a thread fails).
std::timed_mutex& ThreadNamesLock();
