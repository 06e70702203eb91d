#pragma once
// "Add Drovix Entries": the server's four ports proposed as mappings, each row ticked or not.
#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace hallkeeper {

class ManagerDialogs;

class TAddDXEntryForm : public QDialog {
 public:
  TAddDXEntryForm(ManagerDialogs& dialogs, QWidget* parent = nullptr);

  // One row: the description, the port and whether it starts ticked.
  struct Row {
    std::string Desc;
    std::string Port;
    bool Selected = false;
  };
  void Prepare(const Row (&rows)[4], const std::vector<std::string>& localAddresses);

  QCheckBox* SelectCB[4];
  QLineEdit* DescEdit[4];
  QLabel* PortLabel[4];
  QComboBox* IntIPCB[4];

  // A row's description, port label and address list follow its box.
  void SelectCBClick(int row);
  // Checks the ticked rows; closes with OK when they are good, else shows why and stays open.
  void AddBtnClick();

 private:
  ManagerDialogs& dialogs_;
};

}  // namespace hallkeeper
