#pragma once
// The walk of another thread: a signal asks it to copy its registers and stand still while the
// walker copies its stack; then it goes on, and the copy is walked.
#include <cstdint>
#include <string>

#include "crashreport/StackWalker.h"

void InstallThreadWalkSignal();
// The signal that asks a thread for its registers (a thread that blocks it cannot be walked).
int ThreadWalkSignal();
// The call stack of another thread of this process (or of the calling one); false when it did
// not answer within its time (its signals blocked, or it is stopped).
bool WalkThread(uint32_t threadId, TraceStackResult& result, const TraceStackOptions& textOptions = {});
