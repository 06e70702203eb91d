#pragma once
// "List": a multi-line editor for a setting that holds several entries (one a line).
#include <QDialog>

class QPlainTextEdit;

namespace hallkeeper {

class TListForm : public QDialog {
 public:
  explicit TListForm(QWidget* parent = nullptr);

  QPlainTextEdit* ListBox;
};

}  // namespace hallkeeper
