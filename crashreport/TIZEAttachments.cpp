/*
 * Holds the list of files that go with a report and writes it as one text into the owning settings
 * object. Add fills in the missing names. Add, Delete and Clear change the list under the lock and
 * call Modified once that block ends, which rebuilds the whole setting. The lock is recursive, so
 * a caller that holds it through Lock can still use the other methods.
 */
#include "crashreport/TIZEAttachments.h"

#include "crashreport/TIZESettings.h"
#include "crashreport/TextTools.h"

int TIZEAttachments::GetItemCount() {
  std::lock_guard<std::recursive_mutex> lock(section_);
  return static_cast<int>(items_.size());
}

bool TIZEAttachments::GetItem(int index, std::string& originalFile, std::string& sendAsFileName, std::string& zipFile,
                              std::string& fieldName) {
  std::lock_guard<std::recursive_mutex> lock(section_);
  if (index < 0 || index >= static_cast<int>(items_.size())) return false;
  const TAttachmentItem& a = items_[index];
  originalFile = a.originalFile;
  sendAsFileName = a.sendAsFileName;
  zipFile = a.zipFile;
  fieldName = a.fieldName;
  return true;
}

void TIZEAttachments::Add(const std::string& originalFile, const std::string& sendAsFileName,
                          const std::string& zipFile, const std::string& fieldName) {
  if (originalFile.empty()) return;
  TAttachmentItem item{originalFile, sendAsFileName, zipFile, fieldName};
  if (item.sendAsFileName.empty()) {
    // A Windows-style name counts its folders too.
    const size_t cut = originalFile.find_last_of("/\\");
    item.sendAsFileName = cut == std::string::npos ? originalFile : originalFile.substr(cut + 1);
  }
  if (item.fieldName.empty()) {
    // "logs/app.tar.gz" is sent as "app.tar.gz" in the field "app.tar": only the last extension
    // goes.
    const size_t dot = item.sendAsFileName.rfind('.');
    item.fieldName = dot == std::string::npos ? item.sendAsFileName : item.sendAsFileName.substr(0, dot);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(section_);
    items_.push_back(item);
  }
  Modified();
}

// Removes the first entry whose path matches without regard to case; further entries for the same
// file stay. False when none matches.
bool TIZEAttachments::Delete(const std::string& originalFile) {
  {
    std::lock_guard<std::recursive_mutex> lock(section_);
    size_t i = 0;
    while (i < items_.size() && !TextEqualsCI(items_[i].originalFile, originalFile)) ++i;
    if (i == items_.size()) return false;
    items_.erase(items_.begin() + static_cast<long>(i));
  }
  Modified();
  return true;
}

void TIZEAttachments::Clear() {
  {
    std::lock_guard<std::recursive_mutex> lock(section_);
    if (items_.empty()) return;
    items_.clear();
  }
  Modified();
}

// The copy has no parent, so its Add calls write no setting. Settings and lock are not shared with
// the source.
std::shared_ptr<TIZEAttachments> TIZEAttachments::Clone() {
  auto copy = NewAttachmentsList();
  std::vector<TAttachmentItem> items;
  {
    std::lock_guard<std::recursive_mutex> lock(section_);
    items = items_;
  }
  for (const TAttachmentItem& a : items) copy->Add(a.originalFile, a.sendAsFileName, a.zipFile, a.fieldName);
  return copy;
}

void TIZEAttachments::ClearParent() { parent_ = nullptr; }
// The pointer is not owned, so it has to be cleared before the settings object goes away.
void TIZEAttachments::SetParent(TIZESettings* parent) { parent_ = parent; }

void TIZEAttachments::Modified() {
  TIZESettings* settings = parent_;
  if (!settings) return;
  std::string text;
  {
    std::lock_guard<std::recursive_mutex> lock(section_);
    for (const TAttachmentItem& a : items_)
      text += "|" + a.originalFile + ">" + a.sendAsFileName + ">" + a.zipFile + ">" + a.fieldName;
  }
  // Entries read "file>sent name>archive>field" and are joined by "|"; substr drops the leading
  // one. An emptied list writes an empty text.
  settings->SetPropStr("AddAttachs", text.empty() ? text : text.substr(1));
}

std::shared_ptr<TIZEAttachments> NewAttachmentsList() { return std::make_shared<TIZEAttachments>(); }
