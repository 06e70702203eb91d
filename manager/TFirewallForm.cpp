#include "manager/TFirewallForm.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "manager/ManagerDialogs.h"

namespace hallkeeper {

const char* const kFirewallRuleName = "Drovix 7";

TFirewallForm::TFirewallForm(ManagerDialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("Windows Firewall"));
  AddBtn = new QPushButton(QStringLiteral("Add Drovix to firewall exception list"), this);
  RemoveBtn = new QPushButton(QStringLiteral("Remove Drovix from firewall exception list"), this);
  StatusBtn = new QPushButton(QStringLiteral("Check for Drovix rule in firewall"), this);
  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  auto* layout = new QVBoxLayout(this);
  for (QPushButton* b : {AddBtn, RemoveBtn, StatusBtn, ok}) layout->addWidget(b);
  connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
  connect(RemoveBtn, &QPushButton::clicked, this, [this] { RemoveBtnClick(); });
  connect(StatusBtn, &QPushButton::clicked, this, [this] { StatusBtnClick(); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TFirewallForm::SetValues(const std::string& applicationPath, const std::vector<int>& ports) {
  applicationPath_ = applicationPath;
  ports_ = ports;
}

void TFirewallForm::AddBtnClick() {
  std::string error = Rules.AddFirewallRule(kFirewallRuleName, applicationPath_, ports_);
  dialogs_.Information(this, QString::fromStdString(error.empty() ? std::string("Firewall rule added for ") +
                                                                        kFirewallRuleName + ": " + applicationPath_
                                                                  : error));
}

void TFirewallForm::RemoveBtnClick() {
  std::string error = Rules.RemoveFirewallRule(kFirewallRuleName);
  dialogs_.Information(
      this, QString::fromStdString(error.empty() ? std::string("Firewall rule removed for ") + kFirewallRuleName : error));
}

void TFirewallForm::StatusBtnClick() {
  std::string path;
  bool found = Rules.FindFirewallRule(kFirewallRuleName, path);
  dialogs_.Information(this, QString::fromStdString(found ? std::string(kFirewallRuleName) + " firewall rule found for " + path
                                                          : std::string("No firewall rule found for ") + kFirewallRuleName));
}

}  // namespace hallkeeper
