#pragma once
// "Boolean": Yes or No for a setting.
#include <QDialog>

class QPushButton;
class QRadioButton;

namespace hallkeeper {

class TBoolForm : public QDialog {
 public:
  explicit TBoolForm(QWidget* parent = nullptr);

  QRadioButton* YesRB;
  QRadioButton* NoRB;
  QPushButton* OkBtn;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace hallkeeper
