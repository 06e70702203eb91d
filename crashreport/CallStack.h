#pragma once
// Call-stack texts for the error log and the bug report.
//
// Every C++ throw of the process records its thread's return addresses (a few microseconds, no
// symbols), so a handler that logs a caught exception shows where it was thrown, not only where
// it was caught. Addresses become names, and file and line where debug information exists,
// through elfutils' libdwfl; inlined calls show as frames of their own.
#include <cstddef>
#include <string>
#include <vector>

// The call stack of the calling thread, one frame per line, lines separated by CR LF. Inside a
// catch block it begins at the throw of the exception being handled (when that exception was
// thrown on this thread); elsewhere at the caller.
std::string CurrentCallstackText();

// The frames of a list of return addresses as CallStack lines (for the bug report).
std::string CallstackText(const std::vector<void*>& addresses);

// The return addresses of the calling thread, its caller first (skip: further frames to leave out).
std::vector<void*> CurrentReturnAddresses(size_t skip = 0);

// The recorded return addresses of the throw of the exception being handled in the calling thread
// (empty when there is none or it was thrown elsewhere).
std::vector<void*> CurrentThrowFrames();
// A type's name as written in C++.
std::string DemangledTypeName(const char* mangled);
