/*
 * Reacts to the events of two report forms: one asks for the user's name and e-mail address, the
 * other shows the screenshot and lets it be edited. The contact handler fills in remembered values
 * on creation and, when the form closes with OK, stores or deletes them and sets the sender in the
 * exception's settings. The screenshot handler writes the picture to a temporary file on a click,
 * starts an editor on it and keeps a record in the form's data. Later events with an empty item
 * name compare the file's time with that record to pick up a saved picture.
 */
#include "reportui/AssistantHandlers.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <csignal>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "crashreport/ProcessTools.h"
#include "crashreport/TINVBitmap.h"
#include "crashreport/TIZESettings.h"
#include "platform/Registry.h"

namespace {

bool InAddressSet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'' || c == '+' ||
         c == '-' || c == '_';
}

// The screenshot editor's record: the file's time when last read, and the running editor.
struct ScreenshotEditor {
  uint32_t fileTime = 0;
  qint64 pid = 0;  // 0 = none running
};

// Signal 0 delivers nothing and tests whether the process can be signalled. The id must be
// positive, since kill takes 0 and negative values as process groups.
bool ProcessRunning(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

// Opens the file for editing: the operator's editor, else the desktop's; the process id, or 0.
qint64 StartImageEditor(const std::string& file) {
  const char* configured = std::getenv("CARDHALL_IMAGE_EDITOR");
  QStringList candidates;
  if (configured && *configured) candidates << QString::fromUtf8(configured);
  else candidates << "gimp" << "pinta" << "kolourpaint" << "xdg-open";
  for (const QString& program : candidates) {
    qint64 pid = 0;
    // The first program that starts wins; one that cannot be started just passes the turn to the
    // next.
    if (QProcess::startDetached(program, {QString::fromUtf8(file.c_str())}, {}, &pid)) return pid;
  }
  return 0;
}

}  // namespace

bool CheckEMailAddress(const std::string& text) {
  // The cast keeps UTF-8 bytes above 127 from being compared as negative numbers, which would
  // count as control characters.
  if (text.empty() || static_cast<unsigned char>(text.front()) <= 32 || static_cast<unsigned char>(text.back()) <= 32)
    return false;
  const size_t at = text.rfind('@');
  if (at == std::string::npos || at == 0) return false;
  if (text.find('.', at) == std::string::npos) return false;
  if (text.front() == '.' || text.back() == '.' || (at + 1 < text.size() && text[at + 1] == '.')) return false;
  std::string rest;
  bool any = false;
  for (char c : text) {
    if (InAddressSet(c)) any = true;
    else if (c != '.') rest += c;
  }
  return any && rest == "@";
}

uint32_t FileDosTime(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return 0;
  std::tm t{};
  const time_t when = st.st_mtime;
  localtime_r(&when, &t);
  // tm_year counts from 1900 and DOS from 1980, and tm_mon starts at 0. 15 March 2024 gives (44 <<
  // 9) | (3 << 5) | 15 = 0x586F.
  const uint32_t date = static_cast<uint32_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  const uint32_t time = static_cast<uint32_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
  return (date << 16) | time;
}

bool ScreenShotFile(std::string& fileName) {
  const std::string folder = ReportTempFolder();
  if (folder.empty()) return false;
  // No separator is added, so the folder has to end with one.
  fileName = folder + "screenShot.bmp";
  return true;
}

void HandleContactForm(TNVForm& form, TNVAction action, const std::string& item) {
  switch (action) {
    case nvaFormCreate: {
      platform::RegistryKey key;
      std::string name, email;
      if (key.Open(platform::RegistryHive::CurrentUser, kContactFormKey, false)) {
        name = key.ReadString("RememberName").value_or("");
        email = key.ReadString("RememberEmail").value_or("");
      }
      if (name.empty() && email.empty()) break;
      form.SetEditText("NameEdit", name);
      form.SetEditText("EmailEdit", email);
      // Stored values exist because the box was checked earlier, so it starts checked again;
      // otherwise closing with OK would delete them.
      form.SetChecked("MemCheck", true);
      if (form.ContinueButton()->isEnabled()) form.SetActiveControl("ContinueBtn");
      break;
    }
    case nvaItemEvent:
      if (item == "EmailEdit") form.SetEditValid("EmailEdit", CheckEMailAddress(form.EditText("EmailEdit")));
      break;
    case nvaFormClose: {
      if (form.ModalResult() != nvmOk) break;
      const std::string name = form.EditText("NameEdit"), email = form.EditText("EmailEdit");
      // A form without this check box leaves the registry as it is.
      if (form.Item("MemCheck")) {
        platform::RegistryKey key;
        if (form.Checked("MemCheck")) {
          if (key.Open(platform::RegistryHive::CurrentUser, kContactFormKey, true)) {
            key.WriteString("RememberName", name);
            key.WriteString("RememberEmail", email);
          }
        } else if (key.Open(platform::RegistryHive::CurrentUser, kContactFormKey, false)) {
          key.DeleteValue("RememberName");
          key.DeleteValue("RememberEmail");
        }
      }
      if (TNVExceptionLink* exc = form.Exception(); exc && exc->settings && !email.empty())
        exc->settings->SetPropStr("MailFrom", name.empty() ? email : name + " <" + email + ">");
      break;
    }
    case nvaFormShow:
      break;
  }
}

void HandleScreenshotForm(TNVForm& form, TNVAction action, const std::string& item) {
  TNVExceptionLink* exc = form.Exception();
  if (!exc) return;
  // The cast is unchecked: this form's data must hold nothing but a ScreenshotEditor.
  auto editor = std::static_pointer_cast<ScreenshotEditor>(form.Data());
  std::string file;
  switch (action) {
    case nvaFormCreate:
      form.SetImageBitmap("ScrShotImg", exc->screenShot);
      form.SetChecked("AttachCheck", exc->appendScreenShot);
      break;
    case nvaItemEvent:
      if (item == "ScrShotImg") {
        if (!ScreenShotFile(file) || !form.ImageBitmap("ScrShotImg")) break;
        // The file is written once per form. After that it may hold the user's edits, which a
        // second write would overwrite.
        if (!editor && exc->screenShot && exc->screenShot->SaveBmp(file)) {
          editor = std::make_shared<ScreenshotEditor>();
          // Taken after the write, so the handler's own file does not look like a change made by
          // the editor.
          editor->fileTime = FileDosTime(file);
          form.Data() = editor;
        }
        if (!editor) break;
        if (editor->pid && !ProcessRunning(editor->pid)) editor->pid = 0;
        if (editor->pid) break;  // one editor at a time
        editor->pid = StartImageEditor(file);
        if (!editor->pid) QApplication::beep();
      } else if (item.empty() && editor && ScreenShotFile(file)) {
        // The timer: the editor saved the file.
        const uint32_t time = FileDosTime(file);
        if (time == editor->fileTime) break;
        if (auto bitmap = LoadBitmapFile(file)) {
          // The time is recorded once the bitmap has loaded, so a file caught half written is
          // tried again at the next timer event.
          editor->fileTime = time;
          exc->screenShot = bitmap;
          form.SetImageBitmap("ScrShotImg", exc->screenShot);
        }
      }
      break;
    case nvaFormClose:
      if (editor) {
        form.Data().reset();  // the editor itself keeps running
        if (ScreenShotFile(file)) ::unlink(file.c_str());
      }
      // Taken over whatever the form's result is.
      exc->appendScreenShot = form.Checked("AttachCheck");
      break;
    case nvaFormShow:
      break;
  }
}
