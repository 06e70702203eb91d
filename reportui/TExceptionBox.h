#pragma once
// The exception box: the message, the configured buttons and, when the report is shown, a tab for
// the report's header, one for the call stacks and one per further section, each a list view with
// the columns its text holds. A full box offers send, save, print, show, continue, restart and
// close as the settings say; a simple box says "OK" (and "Details", which closes it so that the
// full box comes back with the report).
#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <string>
#include <vector>

#include "reportui/ReportTabs.h"

class QPushButton;
class QTimer;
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
  // The exception's actions behind send, save and print, with the box as parent (they leave it
  // open); null: the buttons only close the box's choice.
  std::function<void(TZEButton, QWidget*)> action;
};

class TExceptionBox : public QDialog {
 public:
  TExceptionBox(TIZESettings& settings, const ExceptionBoxInput& input, bool defaultMsgBox, bool detailsBtn,
                QWidget* parent = nullptr);

  // The button whose action closed the box (bNone while open).
  TZEButton Pressed() const { return pressed_; }
  // The box closed because the user asked for the report.
  bool Reshow() const { return reshow_; }
  QPushButton* Button(TZEButton which) const;
  ReportTabs* Tabs() const { return tabs_; }
  // The control that shows the selected tab: a list view, or a read-only text.
  QWidget* ContentControl() const { return tabs_ ? tabs_->ContentControl() : nullptr; }
  // The button the countdown presses (null when none runs).
  QPushButton* TimerButton() const { return timerBtn_; }
  // The report changed (another thread completed it): the tabs follow it.
  void UpdateReport(const std::string& bugReport);
  // The report grew (called from any thread): the box follows it in its own thread.
  void BugReportChanged(const std::string& bugReport);
  // The exception asks for the report (the full box comes back with it), or closes the box.
  void DoDetails();
  void CloseMainWnd();
  // What Ctrl+C puts on the clipboard: the report once it is shown, else the message.
  std::string ClipboardText() const;

 protected:
  void reject() override;  // Escape and the close box
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Press(TZEButton which);
  void StopCountdown();
  void CountdownTick();

  TIZESettings& settings_;
  ExceptionBoxInput input_;
  std::vector<QPushButton*> buttons_;
  ReportTabs* tabs_ = nullptr;
  TZEButton pressed_ = bNone;
  TZEButton focused_ = bNone;
  bool reshow_ = false;
  bool defaultMsgBox_;
  QPushButton* timerBtn_ = nullptr;
  QTimer* countdown_ = nullptr;
  QElapsedTimer countdownClock_;
};

// The message broken into sentences: from the end down to the 20th character, ". " becomes
// ".\r\n" (the last ten characters are left alone).
std::string BreakSentences(std::string message);

// Shows the box modally as the mode asks (0 full, 2 simple with "Details", 3 simple) and, when the
// user asked for details, the full box again with the report. The button that closed it.
TZEButton ShowExceptionBox(TIZESettings& settings, ExceptionBoxInput input, int mode);
