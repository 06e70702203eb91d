/*
 * A dialog for entering a single port mapping, whose values stay in its public widgets after it
 * closes. Prepare resets the fields so that the form can be used again without old input,
 * showEvent puts the cursor in the description, and AddBtnClick accepts only if its checks pass,
 * stopping at the first that fails.
 */
#include "manager/TAddEntryForm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "manager/ManagerDialogs.h"

namespace hallkeeper {

TAddEntryForm::TAddEntryForm(ManagerDialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("Add Entry"));
  DescEdit = new QLineEdit(this);
  ExtPortEdit = new QLineEdit(this);
  IntPortEdit = new QLineEdit(this);
  ProtocolCB = new QComboBox(this);
  ProtocolCB->addItems({QStringLiteral("TCP"), QStringLiteral("UDP")});
  IntIPCB = new QComboBox(this);
  IntIPCB->setEditable(true);
  EnabledCB = new QComboBox(this);
  EnabledCB->addItems({QStringLiteral("Yes"), QStringLiteral("No")});
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Description"), DescEdit);
  form->addRow(QStringLiteral("Ext Port"), ExtPortEdit);
  form->addRow(QStringLiteral("Int Port"), IntPortEdit);
  form->addRow(QStringLiteral("Protocol"), ProtocolCB);
  form->addRow(QStringLiteral("Internal IP"), IntIPCB);
  form->addRow(QStringLiteral("Enabled"), EnabledCB);
  auto* add = new QPushButton(QStringLiteral("Add"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(add);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  connect(add, &QPushButton::clicked, this, [this] { AddBtnClick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TAddEntryForm::Prepare(const std::vector<std::string>& localAddresses) {
  DescEdit->clear();
  ExtPortEdit->clear();
  IntPortEdit->clear();
  ProtocolCB->setCurrentIndex(0);
  IntIPCB->clear();
  for (const std::string& a : localAddresses) IntIPCB->addItem(QString::fromStdString(a));
  // -1 leaves the box without a choice when there are no addresses, so the blank check in
  // AddBtnClick makes the user type one.
  IntIPCB->setCurrentIndex(localAddresses.empty() ? -1 : 0);
  EnabledCB->setCurrentIndex(0);
}

void TAddEntryForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Done on each showing and not in the constructor, so that a reused dialog starts here too.
  DescEdit->setFocus();
}

void TAddEntryForm::AddBtnClick() {
  // Text that is no whole number, such as "80a" or an empty field, comes back as 0. The range
  // check below refuses that along with 70000, so one message covers both.
  auto port = [](const QLineEdit* edit) {
    bool ok = false;
    int v = edit->text().trimmed().toInt(&ok);
    return ok ? v : 0;
  };
  if (DescEdit->text().trimmed().isEmpty()) {
    dialogs_.Error(this, QStringLiteral("Description cannot be blank"));
    return;
  }
  int ext = port(ExtPortEdit), in = port(IntPortEdit);
  if (ext < 1 || ext > 65535 || in < 1 || in > 65535) {
    dialogs_.Error(this, QStringLiteral("Port values must range from 1 to 65535"));
    return;
  }
  if (IntIPCB->currentText().trimmed().isEmpty()) {
    dialogs_.Error(this, QStringLiteral("Internal IP cannot be blank"));
    return;
  }
  accept();
}

}  // namespace hallkeeper
