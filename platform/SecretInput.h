#pragma once
// A secret typed by an operator on the command line (a password): from a terminal with its echo
// off, or one line from a pipe.
#include <optional>
#include <string>

namespace platform {

// True when standard input is a terminal.
bool InputIsTerminal();

// Writes `prompt` to standard error and reads one line from the terminal on standard input with its
// echo off. The terminal gets its settings back afterwards, also when a signal (Ctrl-C) ends the
// program while it waits. Nothing at the end of input before a line end; at most `limit` bytes are
// kept (the rest of a longer line is read and dropped, and `tooLong` set).
std::optional<std::string> ReadHiddenLine(const std::string& prompt, size_t limit, bool* tooLong);

// One line of standard input without its line end ("\n" or "\r\n"). Nothing when input ends before
// any byte; the same limit as above.
std::optional<std::string> ReadInputLine(size_t limit, bool* tooLong);

}  // namespace platform
