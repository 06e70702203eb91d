#pragma once
// The handlers of the contact and screenshot forms, and the small routines they use: the e-mail
// address check, the file time in the DOS form and the screenshot's temporary file.
#include <cstdint>
#include <string>

#include "reportui/TNVForm.h"

// The user's remembered name and address: HKEY_CURRENT_USER "Software\zubrek\ContactForm".
constexpr const char* kContactFormKey = "Software\\zubrek\\ContactForm";

bool CheckEMailAddress(const std::string& text);
// The file's last-write time (local) as DOS date (high 16 bits) and time (low 16 bits); 0 when
// the file does not exist.
uint32_t FileDosTime(const std::string& fileName);
// The screenshot's temporary file in the report's temporary folder; false when there is none.
bool ScreenShotFile(std::string& fileName);

void HandleContactForm(TNVForm& form, TNVAction action, const std::string& item);
// Clicking the image opens the screenshot in an image editor (the program in
// $CARDHALL_IMAGE_EDITOR, else the desktop's editor); the form's timer reads the file back when
// the editor saved it.
void HandleScreenshotForm(TNVForm& form, TNVAction action, const std::string& item);
