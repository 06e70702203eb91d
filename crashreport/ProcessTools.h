#pragma once
// Small process tools that the handling thread and the report share: paths and folders, the
// library's temporary folder, the message variables of its texts, and the clean-up of exception
// messages. None raises; failures give an empty text or false.
#include <cstdint>
#include <string>

// The full file name of the module that holds an address (0: the program).
std::string ModulePath(uintptr_t address = 0);
// The text before the last "." of the file name (unchanged when it has none).
std::string StripExt(const std::string& fileName);
// A relative path is taken from the program's folder; "/./" and each "/folder/../" go.
std::string AbsolutePath(const std::string& path);

// The system's temporary folder ($TMPDIR, else /tmp) + the program's name without extension +
// ".zubExcept/", created when missing. Files a report leaves there go at the next start and at
// the start of each exception's handling.
std::string ReportTempFolder();
void ClearReportTempFolder();

std::string ComputerNameText();
// The operating system: its name, release and machine ("Linux 6.1.0-18-amd64 x86_64").
std::string OsText();

// The folders the message variables name, after the desktop's usual places: the desktop
// ($HOME/Desktop), the user's application data ($XDG_CONFIG_HOME, else $HOME/.config), the local
// application data ($XDG_DATA_HOME, else $HOME/.local/share) and the common application data
// (the machine's shared data folder). The program's folder when none can be had.
enum class ShellFolder { Desktop, UserAppData, LocalAppData, CommonAppData };
std::string ShellFolderPath(ShellFolder folder, bool trailingSlash);

// The version text "%appversion%" and "%modversion%" stand for; until one is set (or after an
// empty one), the program file's own version (FileVersionText), else "?".
void SetVersionText(const std::string& version);
// Replaces, ignoring case: "%appname%", "%modname%", "%appversion%", "%modversion%",
// "%exceptClass%", "%exceptMsg%" ("Unknown" when empty), "%bugReport%", "%LF%" (CR LF), "%date%",
// "%time%", "%datetime%", "%computerName%", "%os%", "%errorDetails%", "%desktop%",
// "%userappdata%", "%commonappdata%" and "%localappdata%".
std::string ExpandMessageVars(const std::string& text, const std::string& exceptClass, const std::string& errorDetails,
                              const std::string& bugReport, const std::string& exceptMessage);

// An exception's message as the report shows it: control characters but CR and LF removed,
// trimmed, "Unknown" when nothing is left.
std::string CleanExceptionMessage(const std::string& message);
// The text with its trailing run of "." and "!" replaced by one ".".
std::string PunctuateMessage(const std::string& text);
