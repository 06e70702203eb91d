/*
 * Builds a pick dialog whose list takes all the spare height above an Ok/Cancel row; the list
 * starts empty and nothing here fills or reads it, the buttons only set the dialog's result.
 */
#include "manager/TPickForm.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

namespace hallkeeper {

TPickForm::TPickForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Pick"));
  resize(300, 280);
  PickListBox = new QListWidget(this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PickListBox, 1);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

}  // namespace hallkeeper
