#pragma once
// The machine and process facts of a report's header, each a ready text (empty when it cannot be
// had). On Linux they come from uname, the OS release file and /proc.
#include <cstdint>
#include <string>

bool RunsAsAdministrator();  // the effective user is root
// The remote client of the session (an SSH login's address), empty otherwise.
std::string TerminalClientName();
// "1 hour 2 minutes ": the two largest units, each followed by a blank; 0 seconds give "".
std::string TimeSpanText(int64_t seconds);
// The distribution's name (the OS release file) + " build " + the kernel's release.
std::string OsVersionText();
std::string OsLanguageText();
std::string SystemUpTimeText();
// Since the library started in this process (RecordProgramStart).
std::string ProgramUpTimeText();
void RecordProgramStart();
std::string CpuNameText();
int CountProcessors();  // 1 to 256
// "2011/8078 MB (free/total)".
std::string MemoryStatusText();
// "1920x1080, 24 bit" of the X display in $DISPLAY; empty on a machine without one.
std::string DisplayModeText();
// The process's memory outside module images, and the largest free range of its address space.
void MeasureProcessMemory(uint64_t& allocated, uint64_t& largestFree);
std::string AllocatedMemoryText();
std::string LargestFreeBlockText();
// "(/) 41.70 GB": the free bytes of the file system that holds a path.
std::string FreeDiskSpaceText(const std::string& path);
