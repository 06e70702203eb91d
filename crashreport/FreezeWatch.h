#pragma once
// The freeze watch (setting CheckFreeze, off in this program): a thread of the library,
// "zubExcept - AntiFreezeThread", posts a probe to the main thread's message queue every tenth
// of FreezeTimeout milliseconds. The main thread answers by running it; after ten probes without
// an answer the watch reports a freeze (a report of every thread, the main thread's first, with
// the FrozenMsg text), and from then on waits half as long again between probes, until the main
// thread answers once more. While an exception is handled the watch holds still.
#include <cstdint>

namespace platform {
class MessageQueue;
}

// The queue the main thread pumps (null: none any more). With CheckFreeze on in the program's
// settings, handing one over starts the watch; taking it back stops it.
void SetMainThreadQueue(platform::MessageQueue* queue);

// Starts the watch on the queue handed over (nothing without one, or when it runs already).
void StartFreezeWatch();
void StopFreezeWatch();
// Holds the watch while an exception is handled (and lets it go again); counted, so that
// exceptions of several threads at once hold it until the last is done. Async-signal-safe.
// Nothing when no watch runs or when called from the watch itself.
void HoldFreezeWatch(bool hold);
// Forgets the probes missed so far (after a handled exception).
void ResetFreezeMisses();
// The watch thread's id, 0 when none runs.
uint32_t FreezeWatchThreadId();
