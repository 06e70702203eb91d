#pragma once
// The process's registry of thread names: what logs, the console's thread list and the reports
// show for each thread. The system name (15 bytes) is set alongside; this keeps the full name.
#include <cstdint>
#include <mutex>
#include <string>

using TThreadID = uint32_t;

// The kernel's id of the calling thread.
TThreadID CurrentThreadId();

// Who started a thread: the starting thread, the code address of the start and a text (the
// class of a worker object, shown for a thread without a name).
struct ThreadCreatorInfo {
  uintptr_t Address = 0;
  TThreadID ThreadId = 0;
  std::string Text;
};

// Names a thread (its full name here, its system name cut to 15 bytes). An empty name removes the
// thread's entry unless it holds the thread's creator; a thread that names itself also loses its
// entry when it ends. Costs the same however many threads have names. Never fails toward the
// caller.
void AssignThreadName(TThreadID threadId, const std::string& name);
// The same for the threads that write the reports: the registry may be held by a thread that
// failed or stopped, so it is waited for at most waitMs; past that the thread keeps only its system
// name. False when the time ran out.
bool AssignThreadNameWithin(TThreadID threadId, const std::string& name, int waitMs);
// How long the report library's own threads wait for the registry to name themselves.
constexpr int kNameWaitMs = 50;

// Records a thread's creator beside its name (the thread frame does, as a thread starts); skipped
// when the registry stays held by another thread.
void SetThreadCreator(TThreadID threadId, const ThreadCreatorInfo& creator);
// The recorded creator; an empty one (address 0) when none is known.
ThreadCreatorInfo ThreadCreatorOf(TThreadID threadId);
// Removes a thread's entry, name and creator (its end).
void RemoveThreadEntry(TThreadID threadId);
// Names the process's main thread "main thread" in the registry unless it has a name already
// (the program's own name for it comes later; the system name is left alone).
void NameMainThread();

// The registered full name, empty when the thread has none.
std::string ThreadName(TThreadID threadId);

// A thread's report text: name + " ($" + hex id + ")", or "thread $" + hex id for an unnamed
// thread (followed by " (" + its creator's text + ")" when there is one). Unless forceShow, a
// thread named "-" gives an empty text (hidden).
std::string ThreadInfoText(TThreadID threadId, bool forceShow);

// ThreadInfoText with forceShow; id 0 means the calling thread.
std::string DescribeThread(TThreadID threadId);

// Drops the entries of ended threads that were named by another thread (also done now and then by
// AssignThreadName, without holding up the naming of other threads).
void SweepThreadNames();

// The registered name, waiting at most waitMs for the registry (the exception report asks so: the
// thread that holds the registry may be the one that failed). False when the time ran out.
bool TryThreadName(TThreadID threadId, std::string& name, int waitMs);
// The same with the thread's creator.
bool TryThreadEntry(TThreadID threadId, std::string& name, ThreadCreatorInfo& creator, int waitMs);
// The report text of ThreadInfoText from a name and a creator already read.
std::string ThreadTextOf(TThreadID threadId, const std::string& name, const ThreadCreatorInfo& creator, bool forceShow);
// The registry's lock (for tests that hold it while a thread fails).
std::timed_mutex& ThreadNamesLock();
