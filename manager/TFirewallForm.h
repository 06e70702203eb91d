#pragma once
// "nftables Firewall": adds, removes and checks the server's firewall rule "Drovix 7".
#include <QDialog>

#include <string>
#include <vector>

#include "manager/FirewallRules.h"

class QPushButton;

namespace hallkeeper {

class ManagerDialogs;

class TFirewallForm : public QDialog {
 public:
  TFirewallForm(ManagerDialogs& dialogs, QWidget* parent = nullptr);

  // The server program the rule names and the ports it opens (set before the form is shown).
  void SetValues(const std::string& applicationPath, const std::vector<int>& ports);

  QPushButton* AddBtn;
  QPushButton* RemoveBtn;
  QPushButton* StatusBtn;
  FirewallRules Rules;

  void AddBtnClick();
  void RemoveBtnClick();
  void StatusBtnClick();
  // What the check for the rule says.
  std::string StatusText() const;

 private:
  ManagerDialogs& dialogs_;
  std::string applicationPath_;
  std::vector<int> ports_;
};

extern const char* const kFirewallRuleName;  // "Drovix 7"

}  // namespace hallkeeper
