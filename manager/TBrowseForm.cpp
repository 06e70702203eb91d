/*
 * Lets the user type a path or pick one through the file dialog of ManagerDialogs. The caller
 * fills EditBox before running the form and reads it after acceptance; the path is not checked
 * here.
 */
#include "manager/TBrowseForm.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "manager/ManagerDialogs.h"

namespace hallkeeper {

TBrowseForm::TBrowseForm(ManagerDialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("Browse"));
  resize(480, 100);
  EditBox = new QLineEdit(this);
  BrowseBtn = new QPushButton(QStringLiteral("Browse"), this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* row = new QHBoxLayout;
  row->addWidget(EditBox, 1);
  row->addWidget(BrowseBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
  connect(BrowseBtn, &QPushButton::clicked, this, [this] { BrowseBtnClick(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TBrowseForm::BrowseBtnClick() {
  QString file = dialogs_.OpenFileName(this, windowTitle(), QStringLiteral("All files (*)"));
  // An empty name means that no file was chosen, so text already in the box is kept.
  if (!file.isEmpty()) EditBox->setText(file);
}

}  // namespace hallkeeper
