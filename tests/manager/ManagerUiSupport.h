#pragma once
// What the window tests share: one QApplication for the program, on an Xvfb display of its own
// (offscreen when Xvfb is missing), and dialogs answered by the test.
#include <QDialog>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "manager/ManagerDialogs.h"

class QWidget;

// Answers instead of the operator and notes what the window said.
class ScriptedDialogs : public hallkeeper::ManagerDialogs {
 public:
  std::vector<QString> Messages;                // "Error: ..." and "Information: ..."
  std::deque<std::optional<QString>> Prompts;   // the next prompt's answer (nothing: cancel)
  std::deque<QString> Files;                    // the next file dialog's answer
  bool ConfirmAnswer = true;
  std::vector<QString> Opened;                  // addresses given to OpenUrl
  // Called for each modal form instead of showing it; Rejected when not set.
  std::function<int(QDialog&)> OnModal;

  void Error(QWidget*, const QString& text) override { Messages.push_back("Error: " + text); }
  void Information(QWidget*, const QString& text) override { Messages.push_back("Information: " + text); }
  bool Confirm(QWidget*, const QString& text) override {
    Messages.push_back("Confirm: " + text);
    return ConfirmAnswer;
  }
  std::optional<QString> Prompt(QWidget*, const QString& title, const QString&, bool) override;
  QString OpenFileName(QWidget*, const QString&, const QString&) override { return NextFile(); }
  QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return NextFile(); }
  int RunModal(QDialog& dialog) override { return OnModal ? OnModal(dialog) : QDialog::Rejected; }
  bool OpenUrl(const QString& url) override {
    Opened.push_back(url);
    return true;
  }
  // The last message, empty when none.
  QString Last() const { return Messages.empty() ? QString() : Messages.back(); }

  std::vector<QString> PromptTitles;

 private:
  QString NextFile();
};

// Saves a picture of the widget as NAME in the build folder (where the browser tests leave theirs)
// and returns its path.
std::string Screenshot(QWidget& widget, const std::string& name);

// Runs the event loop until the condition holds or timeoutMs pass.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 30000);

// Ends the service of the machine root at the end of a scope should a failed test leave it
// running (it runs detached, in a session of its own).
struct ServiceGuard {
  ~ServiceGuard();
};
