#pragma once
// "Add Entry": one port mapping typed by hand.
#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

namespace hallkeeper {

class ManagerDialogs;

class TAddEntryForm : public QDialog {
 public:
  TAddEntryForm(ManagerDialogs& dialogs, QWidget* parent = nullptr);

  // Empty description and ports, "TCP", the local addresses with the first chosen, "Yes".
  void Prepare(const std::vector<std::string>& localAddresses);

  QLineEdit* DescEdit;
  QLineEdit* ExtPortEdit;
  QLineEdit* IntPortEdit;
  QComboBox* ProtocolCB;
  QComboBox* IntIPCB;
  QComboBox* EnabledCB;

  // Checks the entry; closes with OK when it is good, else shows why and stays open.
  void AddBtnClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  ManagerDialogs& dialogs_;
};

}  // namespace hallkeeper
