#pragma once
// The report of the process's present state, made without any user interface: the pipe's "Debug"
// reply carries it.
#include <cstdint>
#include <string>
#include <vector>

// The report of a hidden exception object: the header without an exception, then a section for
// every thread of the process (its full registered name, id and call stack); lines end with CR LF.
std::string CreateBugReportText();

// Every thread of the process but the excluded ones: its full name, id and state, and its call
// stack (walked through a signal that holds it still while its stack is copied).
std::string AllThreadsReportText(const std::vector<uint32_t>& exclude);
