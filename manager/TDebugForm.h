#pragma once
// "Debug Report": the server's report of all its threads, with OK and "Save to File".
#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace hallkeeper {

class ManagerDialogs;

class TDebugForm : public QDialog {
 public:
  TDebugForm(ManagerDialogs& dialogs, QWidget* parent = nullptr);

  QPlainTextEdit* Memo;
  QPushButton* OkBtn;
  QPushButton* SaveBtn;

  // Writes the memo's lines to the file chosen in the save dialog.
  void SaveBtnClick();

 private:
  ManagerDialogs& dialogs_;
};

}  // namespace hallkeeper
