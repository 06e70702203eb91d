#pragma once
// An ordered list of named texts: a report's header fields and its sections, the additional
// fields of the settings. Names match without regard to case; contents are trimmed, and an empty
// content removes its item. A list can tell a parent of every change: the settings object
// mirrors it into "AddFields", the exception object composes its report again.
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class TIZESettings;

// What an exception object offers the lists of its report.
class ReportFieldsOwner {
 public:
  virtual ~ReportFieldsOwner() = default;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void SetModified() = 0;
};

class TIZEFields {
 public:
  TIZEFields() = default;
  TIZEFields(const TIZEFields&) = delete;
  TIZEFields& operator=(const TIZEFields&) = delete;

  // The lock (re-entrant); with an exception parent, Lock begins an update of it and Unlock ends it.
  void Lock();
  void Unlock();
  int GetItemCount();
  std::string GetItem(int index);  // the name; empty out of range
  void SetItem(int index, const std::string& name);  // renames
  int FindItem(const std::string& item);  // -1 when absent
  std::string GetContent(const std::string& item);
  void SetContent(const std::string& item, const std::string& value);
  void Add(const std::string& item, const std::string& content) { SetContent(item, content); }
  void Insert(int index, const std::string& item, const std::string& content);
  void Delete(int index);
  void Delete(const std::string& item);
  std::shared_ptr<TIZEFields> Clone();
  // Every (name, content) pair, in order.
  std::vector<std::pair<std::string, std::string>> Items();

  void ClearExcParent();
  void ClearMesParent();
  void SetExcParent(ReportFieldsOwner* parent);
  void SetMesParent(TIZESettings* parent);
  void SetAddIndex(int addIndex);
  void AcceptData();

 private:
  void Modified();
  void InsertLocked(int index, const std::string& item, const std::string& content);
  void DeleteLocked(int index);

  std::recursive_mutex section_;
  std::vector<std::pair<std::string, std::string>> items_;
  int addIndex_ = 0;
  bool acceptData_ = false;
  ReportFieldsOwner* excParent_ = nullptr;
  TIZESettings* mesParent_ = nullptr;
};
