#pragma once
// "Pick": a check list of choices for a setting.
#include <QDialog>

class QListWidget;

namespace hallkeeper {

class TPickForm : public QDialog {
 public:
  explicit TPickForm(QWidget* parent = nullptr);

  QListWidget* PickListBox;
};

}  // namespace hallkeeper
