#pragma once
// The files sent with a report: the file on disk, the name it is sent under, the archive it is
// packed into (empty: none) and the form field an upload sends it in. A settings object mirrors
// the list into "AddAttachs".
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TIZESettings;

struct TAttachmentItem {
  std::string originalFile, sendAsFileName, zipFile, fieldName;
};

class TIZEAttachments {
 public:
  TIZEAttachments() = default;
  TIZEAttachments(const TIZEAttachments&) = delete;
  TIZEAttachments& operator=(const TIZEAttachments&) = delete;

  void Lock() { section_.lock(); }
  void Unlock() { section_.unlock(); }
  int GetItemCount();
  // False for an index out of range (the texts untouched).
  bool GetItem(int index, std::string& originalFile, std::string& sendAsFileName, std::string& zipFile,
               std::string& fieldName);
  void Add(const std::string& originalFile, const std::string& sendAsFileName, const std::string& zipFile,
           const std::string& fieldName);
  bool Delete(const std::string& originalFile);
  void Clear();
  std::shared_ptr<TIZEAttachments> Clone();

  void ClearParent();
  void SetParent(TIZESettings* parent);

 private:
  void Modified();

  std::recursive_mutex section_;
  std::vector<TAttachmentItem> items_;
  TIZESettings* parent_ = nullptr;
};

std::shared_ptr<TIZEAttachments> NewAttachmentsList();
