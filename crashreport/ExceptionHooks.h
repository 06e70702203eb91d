#pragma once
// Where the library learns of exceptions on Linux: faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) and
// aborts (SIGABRT) through sigaction on an alternate signal stack of each thread, std::terminate
// through set_terminate, and exceptions that escape a thread's function through the one thread
// frame (platform/ThreadFrame). A fault is reported and then ends the process with the signal's
// default action: a C++ process cannot safely go on after one.

// Installs the signal handlers, the terminate handler and the thread frame.
void InstallExceptionHooks();
void RemoveExceptionHooks();
// Gives the calling thread an alternate signal stack (the thread frame does this for every thread
// it starts), so that a stack overflow can still be reported.
void EnsureAlternateSignalStack();
