/*
 * A dialog that offers four prepared port mappings and lets the user tick which ones to add.
 * Prepare fills the rows and has to run before the dialog is shown, since the constructor leaves
 * them empty. Ticking a box enables the rest of its row, and AddBtnClick accepts once the ticked
 * rows have no blank field. The form adds no mapping itself: the choices stay in its public
 * widgets.
 */
#include "manager/TAddDXEntryForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "manager/ManagerDialogs.h"

namespace hallkeeper {

TAddDXEntryForm::TAddDXEntryForm(ManagerDialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("Add Drovix Entries"));
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Description"), this), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Port"), this), 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Internal IP"), this), 0, 3);
  // Grid row 0 holds the headings, so mapping i sits in row i + 1.
  for (int i = 0; i < 4; ++i) {
    SelectCB[i] = new QCheckBox(this);
    DescEdit[i] = new QLineEdit(this);
    PortLabel[i] = new QLabel(this);
    IntIPCB[i] = new QComboBox(this);
    IntIPCB[i]->setEditable(true);
    grid->addWidget(SelectCB[i], i + 1, 0);
    grid->addWidget(DescEdit[i], i + 1, 1);
    grid->addWidget(PortLabel[i], i + 1, 2);
    grid->addWidget(IntIPCB[i], i + 1, 3);
    // Captures i by value, as each box must keep its own row number after the loop ends.
    connect(SelectCB[i], &QCheckBox::toggled, this, [this, i] { SelectCBClick(i); });
  }
  auto* add = new QPushButton(QStringLiteral("Add Selected"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(add);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  connect(add, &QPushButton::clicked, this, [this] { AddBtnClick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TAddDXEntryForm::Prepare(const Row (&rows)[4], const std::vector<std::string>& localAddresses) {
  for (int i = 0; i < 4; ++i) {
    DescEdit[i]->setText(QString::fromStdString(rows[i].Desc));
    PortLabel[i]->setText(QString::fromStdString(rows[i].Port));
    IntIPCB[i]->clear();
    for (const std::string& a : localAddresses) IntIPCB[i]->addItem(QString::fromStdString(a));
    // With no local address nothing is chosen, and the user has to type one into the editable box.
    IntIPCB[i]->setCurrentIndex(localAddresses.empty() ? -1 : 0);
    SelectCB[i]->setChecked(rows[i].Selected);
    // toggled fires only when the state changes. Without this call an unticked row in a new form
    // would stay enabled, as its box starts unticked.
    SelectCBClick(i);
  }
}

void TAddDXEntryForm::SelectCBClick(int row) {
  bool on = SelectCB[row]->isChecked();
  DescEdit[row]->setEnabled(on);
  PortLabel[row]->setEnabled(on);
  IntIPCB[row]->setEnabled(on);
}

void TAddDXEntryForm::AddBtnClick() {
  // Unticked rows may be blank. The ticked ones are all scanned before a message is chosen, so a
  // blank description in the last row is reported ahead of a blank address in the first.
  bool any = false, blankDesc = false, blankIP = false;
  for (int i = 0; i < 4; ++i) {
    if (!SelectCB[i]->isChecked()) continue;
    any = true;
    blankDesc |= DescEdit[i]->text().trimmed().isEmpty();
    blankIP |= IntIPCB[i]->currentText().trimmed().isEmpty();
  }
  if (!any) {
    dialogs_.Error(this, QStringLiteral("No items selected"));
  } else if (blankDesc) {
    dialogs_.Error(this, QStringLiteral("Description cannot be blank"));
  } else if (blankIP) {
    dialogs_.Error(this, QStringLiteral("Internal IP cannot be blank"));
  } else {
    accept();
  }
}

}  // namespace hallkeeper
