/*
 * Shows a read-only report in a fixed-width memo and can save it to a text file. The form does not
 * fetch the report: its owner fills Memo, even while the dialog is open, and saving takes whatever
 * the memo holds at that moment.
 */
#include "manager/TDebugForm.h"

#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "manager/ManagerDialogs.h"

namespace hallkeeper {

TDebugForm::TDebugForm(ManagerDialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("Debug Report"));
  resize(760, 520);
  Memo = new QPlainTextEdit(this);
  Memo->setReadOnly(true);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::Monospace);
  // This sets the whole family list, so the system's fixed-width font takes over where Courier New
  // is not installed.
  font.setFamilies({QStringLiteral("Courier New"), QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
  Memo->setFont(font);
  OkBtn = new QPushButton(QStringLiteral("OK"), this);
  SaveBtn = new QPushButton(QStringLiteral("Save to File"), this);
  // The two buttons sit either side of the middle, 15 pixels from it, whatever the width.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addSpacing(30);
  buttons->addWidget(SaveBtn);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo, 1);
  layout->addLayout(buttons);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
}

void TDebugForm::SaveBtnClick() {
  QString file = dialogs_.SaveFileName(this, QStringLiteral("Save Debug Report"),
                                       QStringLiteral("Text Files (*.txt);;All Files (*)"), QStringLiteral("txt"));
  if (file.isEmpty()) return;
  QFile out(file);
  // A file that cannot be opened is reported, and the dialog stays open so that another place can
  // be chosen.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    dialogs_.Error(this, out.errorString());
    return;
  }
  // The memo's text carries no line break after its last line, so one is added below.
  out.write(Memo->toPlainText().toUtf8());
  out.write("\n");
}

}  // namespace hallkeeper
