#pragma once
// The handling thread's sign of life while it writes a report. A thread that waits for a report
// gives up only when the report stands still (the allocator held by a thread that stopped), not
// when it is merely slow: reading a large module's symbols on a loaded machine takes long.
#include <cstdint>

// One more step done (a module's symbols read, a frame or a thread walked).
void NoteReportProgress();
// The count of steps so far: a waiter compares it between two looks.
uint32_t ReportProgress();
