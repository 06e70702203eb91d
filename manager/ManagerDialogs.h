#pragma once
// Everything of the manager that waits on the operator or leaves the program: message boxes,
// prompts, file dialogs, modal forms and the desktop's opener. The window asks these through one
// object, so a test can answer them without a person (and a modal form can be looked at while it
// is open).
#include <QString>

#include <optional>

class QDialog;
class QWidget;

namespace hallkeeper {

class ManagerDialogs {
 public:
  virtual ~ManagerDialogs() = default;

  // Modal boxes with a single OK: the error and the information icon.
  virtual void Error(QWidget* parent, const QString& text);
  virtual void Information(QWidget* parent, const QString& text);
  // OK and Cancel; true on OK.
  virtual bool Confirm(QWidget* parent, const QString& text);
  // A one-line prompt with the label "Value:"; nothing when cancelled.
  virtual std::optional<QString> Prompt(QWidget* parent, const QString& title, const QString& initial, bool masked);
  // File dialogs; empty when cancelled.
  virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& filter);
  virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                               const QString& defaultSuffix);
  // Shows a form modally; its result (QDialog::Accepted or Rejected).
  virtual int RunModal(QDialog& dialog);
  // Opens an address or a folder with the desktop's program for it; false when that failed.
  virtual bool OpenUrl(const QString& url);
};

}  // namespace hallkeeper
