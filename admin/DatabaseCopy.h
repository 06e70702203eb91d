#pragma once
// A consistent copy of an SQLite database file through SQLite's backup interface, made while its
// store holds the file still, so that the copy (and not the live file) can be sent at leisure.
#include <string>

// A fresh path for the copy of source, in the system's temporary folder.
std::string TemporaryDatabaseCopyPath(const std::string& source);
// Copies source into target (replaced). "" on success, else the reason.
std::string CopyDatabaseFile(const std::string& source, const std::string& target);
