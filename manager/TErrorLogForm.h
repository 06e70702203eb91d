#pragma once
// "Error Log": today's error log of the server, read-only.
#include <QDialog>

class QPlainTextEdit;

namespace hallkeeper {

class TErrorLogForm : public QDialog {
 public:
  explicit TErrorLogForm(QWidget* parent = nullptr);

  QPlainTextEdit* Memo;
};

}  // namespace hallkeeper
