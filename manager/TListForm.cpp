/*
 * Offers a plain editable text box with OK and Cancel; the caller converts the setting to lines
 * before running it and back to a stored value after acceptance, so Cancel changes nothing.
 */
#include "manager/TListForm.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace hallkeeper {

TListForm::TListForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("List"));
  resize(360, 300);
  ListBox = new QPlainTextEdit(this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ListBox, 1);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

}  // namespace hallkeeper
