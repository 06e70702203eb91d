/*
 * Answers the manager's questions to the operator with Qt's ready-made modal dialogs and hands
 * addresses to the desktop. The methods share no state, and those that show a dialog block their
 * caller until it closes, while Qt goes on handling events.
 */
#include "manager/ManagerDialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QUrl>

namespace hallkeeper {

void ManagerDialogs::Error(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QStringLiteral("Error"), text, QMessageBox::Ok);
}

void ManagerDialogs::Information(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, QStringLiteral("Information"), text, QMessageBox::Ok);
}

// OK is the default button, so Enter confirms; closing the box or pressing Escape counts as
// Cancel.
bool ManagerDialogs::Confirm(QWidget* parent, const QString& text) {
  return QMessageBox::question(parent, QStringLiteral("Confirm"), text, QMessageBox::Ok | QMessageBox::Cancel,
                               QMessageBox::Ok) == QMessageBox::Ok;
}

std::optional<QString> ManagerDialogs::Prompt(QWidget* parent, const QString& title, const QString& initial,
                                              bool masked) {
  bool ok = false;
  QString text = QInputDialog::getText(parent, title, QStringLiteral("Value:"),
                                       masked ? QLineEdit::Password : QLineEdit::Normal, initial, &ok);
  // Keeps a cancelled prompt apart from an empty text that was accepted with OK.
  if (!ok) return std::nullopt;
  return text;
}

QString ManagerDialogs::OpenFileName(QWidget* parent, const QString& caption, const QString& filter) {
  return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString ManagerDialogs::SaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                     const QString& defaultSuffix) {
  // The dialog is built by hand because the static helper takes no default suffix. With the suffix
  // "json", a typed "export" comes back as "export.json".
  QFileDialog dialog(parent, caption, QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(defaultSuffix);
  // Leaves the overwrite question on, so a caller gets an existing file's name only after the
  // operator agreed.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

int ManagerDialogs::RunModal(QDialog& dialog) { return dialog.exec(); }

bool ManagerDialogs::OpenUrl(const QString& url) {
  // A plain path has no scheme, so it is turned into a file URL first.
  QUrl target = url.startsWith('/') ? QUrl::fromLocalFile(url) : QUrl(url);
  return QDesktopServices::openUrl(target);
}

}  // namespace hallkeeper
