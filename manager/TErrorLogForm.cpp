/*
 * Shows a log in a read-only memo without line wrapping, so that each entry keeps its own line;
 * the owner sets the title and text before running it.
 */
#include "manager/TErrorLogForm.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace hallkeeper {

TErrorLogForm::TErrorLogForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Error Log"));
  resize(760, 480);
  Memo = new QPlainTextEdit(this);
  Memo->setReadOnly(true);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo, 1);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

}  // namespace hallkeeper
