#pragma once
// "Browse": a file path for a setting, typed or chosen with "Browse".
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace hallkeeper {

class ManagerDialogs;

class TBrowseForm : public QDialog {
 public:
  TBrowseForm(ManagerDialogs& dialogs, QWidget* parent = nullptr);

  QLineEdit* EditBox;
  QPushButton* BrowseBtn;

  void BrowseBtnClick();

 private:
  ManagerDialogs& dialogs_;
};

}  // namespace hallkeeper
