/*
 * Counts report steps in one relaxed atomic, which orders no other data between threads.
 */
#include "crashreport/ReportProgress.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_steps{0};
}  // namespace

void NoteReportProgress() { g_steps.fetch_add(1, std::memory_order_relaxed); }

uint32_t ReportProgress() { return g_steps.load(std::memory_order_relaxed); }
