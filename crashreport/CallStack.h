#pragma once
// Call-stack texts for the error log.
#include <string>

// The call stack of the calling thread, one frame per line, lines separated by CR LF.
std::string CurrentCallstackText();
