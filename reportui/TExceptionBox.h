#pragma once
// The exception box: the message, a column of the configured buttons and, when the report is
// shown, one tab for the report's header and one per section. A full box offers send, save, print,
// show, continue, restart and close as the settings say; a simple box says "OK" (and "Details",
// which closes it so that the full box comes back with the report).
#include <QDialog>
#include <string>
#include <vector>

class QPushButton;
class QTabWidget;
class TIZESettings;

enum TZEButton : int {
  bSendBugReport = 0,
  bSaveBugReport = 1,
  bPrintBugReport = 2,
  bShowBugReport = 3,
  bContinueApplication = 4,
  bRestartApplication = 5,
  bCloseApplication = 6,
  bNone = -1
};

// What the box shows of one exception.
struct ExceptionBoxInput {
  std::string exceptClass, exceptMessage;
  bool frozen = false;
  bool canContinue = true;
  std::string bugReport;  // the report as it is now ("" while none)
  std::string programName;  // the simple box's caption
};

class TExceptionBox : public QDialog {
 public:
  TExceptionBox(TIZESettings& settings, const ExceptionBoxInput& input, bool defaultMsgBox, bool detailsBtn,
                QWidget* parent = nullptr);

  // The button that closed the box (bNone for Escape or the window's close button).
  TZEButton Pressed() const { return pressed_; }
  // The box closed because the user asked for the report.
  bool Reshow() const { return reshow_; }
  QPushButton* Button(TZEButton which) const;
  QTabWidget* Tabs() const { return tabs_; }
  // The report changed (another thread completed it): the tabs are made again.
  void UpdateReport(const std::string& bugReport);

 private:
  void Press(TZEButton which);

  std::vector<QPushButton*> buttons_;
  QTabWidget* tabs_ = nullptr;
  TZEButton pressed_ = bNone;
  bool reshow_ = false;
  bool defaultMsgBox_;
};

// The message broken into sentences: from the end down to the 20th character, ". " becomes
// ".\r\n" (the last ten characters are left alone).
std::string BreakSentences(std::string message);

// The report's tabs: "general" with the header fields (none when the first field is
// "allocation number"), then one per section, each as name and text.
std::vector<std::pair<std::string, std::string>> ReportTabs(const std::string& bugReport);

// Shows the box modally as the mode asks (0 full, 2 simple with "Details", 3 simple) and, when the
// user asked for details, the full box again with the report. The button that closed it.
TZEButton ShowExceptionBox(TIZESettings& settings, ExceptionBoxInput input, int mode);
