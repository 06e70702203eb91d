/*
 * Asks a yes-or-no question with two radio buttons and closes through accept or reject. The caller
 * checks YesRB or NoRB before running the dialog and reads YesRB after it is accepted; the form
 * itself stores no answer.
 */
#include "manager/TBoolForm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace hallkeeper {

TBoolForm::TBoolForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Boolean"));
  YesRB = new QRadioButton(QStringLiteral("Yes"), this);
  NoRB = new QRadioButton(QStringLiteral("No"), this);
  OkBtn = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  OkBtn->setDefault(true);
  auto* choices = new QHBoxLayout;
  choices->addWidget(YesRB);
  choices->addWidget(NoRB);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choices);
  layout->addLayout(buttons);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TBoolForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Focus returns to OK at each showing, because the same form object is run again for different
  // settings.
  OkBtn->setFocus();
}

}  // namespace hallkeeper
