/*
 * Turns three buttons into calls on FirewallRules and shows each outcome as a message. SetValues
 * must run first, because adding a rule uses the stored program path and ports, while removing and
 * checking need just the rule's name.
 */
#include "manager/TFirewallForm.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "manager/ManagerDialogs.h"

namespace hallkeeper {

// Adding, removing and checking find the rule by this one name, so a rule added under an earlier
// name would no longer be found after a change here.
const char* const kFirewallRuleName = "Drovix 7";

TFirewallForm::TFirewallForm(ManagerDialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("nftables Firewall"));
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
  // An empty string from the rule calls means success; other text is the reason for the failure
  // and is shown in place of the success message.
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
  dialogs_.Information(this, QString::fromStdString(StatusText()));
}

std::string TFirewallForm::StatusText() const {
  std::string path, reason;
  const std::string name = kFirewallRuleName;
  // The lookup fills path when the rule is found and reason when the rules cannot be read. The
  // switch has no default, so a compiler can point out a Lookup value added later without a case.
  switch (Rules.CheckFirewallRule(name, path, &reason)) {
    case FirewallRules::Lookup::Found: return name + " firewall rule found for " + path;
    case FirewallRules::Lookup::NotFound: return "No firewall rule found for " + name;
    // Without the rules nothing can be said of the rule: the check says why instead.
    case FirewallRules::Lookup::NoRights:
      return "The firewall's rules cannot be read without administrator rights: run Hallkeeper as root (with sudo) "
             "to check for the " + name + " rule.";
    case FirewallRules::Lookup::NotAvailable:
      return "The firewall cannot be checked: nftables (the nft program) is not installed.";
    case FirewallRules::Lookup::Failed: break;
  }
  // Reached through the Failed case, whose break leaves the switch; the other cases return their
  // own text.
  return "The firewall's rules could not be read:\n" + reason;
}

}  // namespace hallkeeper
