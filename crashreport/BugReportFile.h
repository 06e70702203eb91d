#pragma once
// The bug-report file and the routines that take a finished report somewhere. The file holds the
// reports in UTF-8, each followed by CR LF CR LF; a report begins with its "date/time" line. A
// new report folds an older one of the same call-stack checksums into itself (a "count" line), and
// the oldest reports go when the file outgrows its size limit.
#include <functional>
#include <string>

class TIZESettings;
class TINVBitmap;

// Appends (or writes) a report. An empty fileName means the configured "BugRepFile", relative to
// the program's folder; when that cannot take it (it cannot be opened, or a write fails: a full
// disk), the fallback folder (the service's data folder's Logs/), then the user's application
// data. A file that could not take the report whole keeps what it held. autoSave: no dialog
// (there never is one here), and the exception behind the settings is marked saved. The final
// path goes to writtenTo; when no file took it, failure receives each one tried with its reason
// ("to " + path + " (" + reason + ")", joined by ", nor to "). True when the write succeeded.
bool WriteBugReportToFile(const std::string& fileName, const std::string& bugReport, TIZESettings& settings,
                          bool autoSave, std::string* writtenTo = nullptr, std::string* failure = nullptr);

// Where reports go when the program's folder cannot be written (set by the service at start).
void SetBugReportFallbackFolder(const std::string& folder);
std::string BugReportFallbackFolder();

// The delivery driver: the upload channel (one of FogBugz, Bugzilla, Mantis or the form post),
// then mail by direct delivery or through the SMTP server, then the desktop's mail program;
// true when a channel took the report. This program switches every channel off. Each channel
// that fails, and a delivery with no channel set up, gives a line on standard error ("A bug
// report could not be sent by " + channel + ": " + reason) and to the hook below.
bool DeliverBugReport(const std::string& bugReport, TIZESettings& settings, bool hidden);
// Called with each such line (the service writes it to its error log).
void SetDeliveryFailedHook(std::function<void(const std::string& line)> hook);

// The trimmed value of a header line ("" when absent; the first line is never found).
std::string ReportHeaderValue(const std::string& report, const std::string& field);
// The content of a section: from after its title's ":" to the next blank line.
std::string ReportSectionText(const std::string& report, const std::string& section);
// Inserts "field : value" after the line of afterField, its colon lined up with that line's.
void InsertHeaderLine(std::string& report, const std::string& field, const std::string& afterField,
                      const std::string& value);
bool SameHeaderValue(const std::string& report1, const std::string& report2, const std::string& field);
// Creates the folder of a file path and its missing parents; true when it exists afterwards.
bool ForceFolder(const std::string& path);
