#pragma once
// The report of the process's present state, made without any user interface: the pipe's "Debug"
// reply carries it.
#include <string>

// Header lines (time, program, process, memory), every thread of the process with its full
// registered name, id and state, and the calling thread's call stack; lines end with CR LF.
std::string CreateBugReportText();
