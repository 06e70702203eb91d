#pragma once
// The stack walker: turns a thread's stack into its call stack without knowing any frame format.
// Every stack slot whose value points into code right after a call instruction is a candidate;
// from the current code address outwards, the walk keeps the first candidate whose call leads to
// the function the walk stands in (directly, through a jump stub or a tail call), or whose call
// goes through a register or memory (its target unknown), and frame-pointer chain slots are
// taken as certain. So it finds the frames of code built without frame pointers, and it skips
// the stale return addresses that earlier calls left in the frames.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "crashreport/StackText.h"

struct TraceStackOptions {
  bool hideUglyItems = false;
  bool showRelativeAddrs = true;
  bool showRelativeLines = true;
  // The code address of the top of the stack: the faulting instruction or the interrupted
  // one; 0 = the return address of the caller of TraceStack.
  uintptr_t currentAddr = 0;
  bool isException = false;
  // The stack range (stackBottom = the stack pointer); 0 = the calling thread's.
  uintptr_t stackBottom = 0;
  uintptr_t stackTop = 0;
  // A copy of the range's bytes (another thread's stack, copied while it stood still), or null to
  // read the range itself.
  const void* stackCopy = nullptr;
  uintptr_t framePointer = 0;  // the thread's rbp, or 0
  uintptr_t creatorAddr = 0;   // shown as the outermost line, when given
  bool noTopItem = false;
  const std::atomic<bool>* abortFlag = nullptr;
};

struct TraceStackResult : StackTextResult {
  // The return addresses of the frames found, innermost first (the top item not included).
  std::vector<uintptr_t> ReturnAddresses;
  std::vector<FinalOutput> Frames;  // every frame shown or not, innermost first (inlined calls too)
  uintptr_t FirstAddr = 0;
};

// Walks the stack (one walk at a time in the process: StackWalkLock).
TraceStackResult TraceStack(const TraceStackOptions& options);

// The text of a recorded list of return addresses (a C++ throw's), innermost first: each shown
// at its call instruction.
TraceStackResult TraceReturnAddresses(const std::vector<uintptr_t>& returnAddresses, const TraceStackOptions& options);
// The frames of one code address (its inlined calls first, then its function) with their
// module, unit, function and line, appended to out; physical numbers the stack frame.
void ResolveFrames(uintptr_t address, size_t physical, std::vector<FinalOutput>& out);

// Whether the bytes before R hold a call instruction that ends at R; its address and, when the
// call names it, its target (followed through jump stubs).
bool CallSiteBefore(uintptr_t returnAddress, uintptr_t& callAddress, uintptr_t& target);

// The calling thread's stack range: the lowest address in use by now and the top.
bool CurrentStackRange(uintptr_t& bottom, uintptr_t& top);
// The top of the stack that holds an address (from the process's memory map), 0 when unknown.
uintptr_t StackTopOf(uintptr_t stackPointer);

// A thread's own stack as its walks see it: from its lowest address to the end of the walk, right
// above the thread's entry frame when the thread frame noted it, else the stack's top. The scan of
// a stack ends there: a thread's stack may share one mapping with other memory (the alternate
// signal stacks), whose stale return addresses are no frames of the thread.
struct ThreadStackBounds {
  uintptr_t low = 0;
  uintptr_t end = 0;  // 0: not known
};
// Notes the calling thread's stack (its attributes) and, when given, the end of its entry frame.
void NoteThreadStack(uintptr_t entryFrameEnd);
// The calling thread's noted bounds. Async-signal-safe.
ThreadStackBounds CurrentThreadStack();
// Where the walk of a stack pointer's stack ends: the bounds' end when the stack pointer lies on
// that stack (not on a signal stack), else the end of its mapping.
uintptr_t StackScanEnd(uintptr_t stackPointer, const ThreadStackBounds& bounds);
// Whether a stack pointer lies on the thread's stack, or below it in the guard pages (where a
// stack overflow leaves it). Async-signal-safe.
constexpr uintptr_t kGuardReach = 1 << 20;
bool OnThreadStack(uintptr_t stackPointer, const ThreadStackBounds& bounds);
