#pragma once
// The name of a connection loop's worker thread: the pool's name and a number of the thread's
// own ("WebSocket Worker #3"), so that a report's sections tell the workers apart. The number is
// the lowest that no live worker of that name holds, taken at the thread's first step and given
// back when the thread ends, so the numbers stay as few as the workers.
#include <string>

const std::string& PoolWorkerName(const char* poolName);

// Names the calling thread by its role, unless it bears that name already (then it costs one look
// at the registry, no renaming: most steps and connection ends name nothing).
void NameThreadByRole(const std::string& name);
