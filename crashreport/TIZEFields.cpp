/*
 * Keeps an ordered list of name and content pairs behind a re-entrant lock and passes its changes
 * on to a settings parent, an exception parent, or both. An edit changes the list under the lock,
 * gives up its own hold and then calls Modified, which does the telling. New content is taken only
 * after AcceptData. A movable insertion index lets a run of new items land in the middle of the
 * list in the order they were set.
 */
#include "crashreport/TIZEFields.h"

#include "crashreport/TIZESettings.h"
#include "crashreport/TextTools.h"

void TIZEFields::Lock() {
  // The owner's update opens before the list is locked and closes after it is unlocked, so Unlock
  // doesn't call EndUpdate under its own hold.
  if (ReportFieldsOwner* owner = excParent_) owner->BeginUpdate();
  section_.lock();
}

void TIZEFields::Unlock() {
  ReportFieldsOwner* owner = excParent_;
  section_.unlock();
  if (owner) owner->EndUpdate();
}

int TIZEFields::GetItemCount() {
  std::lock_guard<std::recursive_mutex> lock(section_);
  return static_cast<int>(items_.size());
}

std::string TIZEFields::GetItem(int index) {
  std::lock_guard<std::recursive_mutex> lock(section_);
  return index >= 0 && index < static_cast<int>(items_.size()) ? items_[index].first : std::string();
}

void TIZEFields::SetItem(int index, const std::string& name) {
  {
    std::lock_guard<std::recursive_mutex> lock(section_);
    if (index < 0 || index >= static_cast<int>(items_.size()) || items_[index].first == name) return;
    items_[index].first = name;
  }
  Modified();
}

int TIZEFields::FindItem(const std::string& item) {
  std::lock_guard<std::recursive_mutex> lock(section_);
  for (size_t i = 0; i < items_.size(); ++i)
    if (TextEqualsCI(items_[i].first, item)) return static_cast<int>(i);
  return -1;
}

std::string TIZEFields::GetContent(const std::string& item) {
  std::lock_guard<std::recursive_mutex> lock(section_);
  // FindItem takes the same lock again. Holding it across both steps keeps the index valid for the
  // read.
  const int i = FindItem(item);
  return i < 0 ? std::string() : items_[i].second;
}

void TIZEFields::SetContent(const std::string& item, const std::string& value) {
  if (!acceptData_) return;
  const std::string content = TrimBlanks(value);
  if (content.empty()) {
    Delete(item);
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(section_);
    const int i = FindItem(item);
    if (i < 0) {
      // With addIndex_ 2 and five items, a new item goes to index 2 and InsertLocked moves
      // addIndex_ to 3, so the next one follows it. At 0, new items are appended.
      const int at = addIndex_ >= 1 ? addIndex_ : static_cast<int>(items_.size());
      InsertLocked(at, item, content);
    } else {
      // This name test minds case, unlike FindItem, so a new spelling is stored.
      if (items_[i].first == item && items_[i].second == content) return;
      items_[i] = {item, content};
    }
  }
  Modified();
}

void TIZEFields::InsertLocked(int index, const std::string& item, const std::string& content) {
  index = std::max(0, std::min(index, static_cast<int>(items_.size())));
  const int old = FindItem(item);
  if (old >= 0) {
    DeleteLocked(old);
    // Taking out the old entry shifts what follows: moving A to index 2 in A, B, C lowers the
    // index to 1 and gives B, A, C.
    if (old < index) --index;
  }
  items_.insert(items_.begin() + index, {item, content});
  // Items set later still go after the block they belong to.
  if (addIndex_ > 0 && addIndex_ >= index) ++addIndex_;
}

void TIZEFields::Insert(int index, const std::string& item, const std::string& value) {
  const std::string content = TrimBlanks(value);
  if (content.empty() || !acceptData_) return;
  {
    std::lock_guard<std::recursive_mutex> lock(section_);
    const int old = FindItem(item);
    const int at = std::max(0, std::min(index, static_cast<int>(items_.size())));
    if (old >= 0 && old == at && items_[old].second == content) return;
    InsertLocked(at, item, content);
  }
  Modified();
}

void TIZEFields::DeleteLocked(int index) {
  items_.erase(items_.begin() + index);
  // Keeps the insertion point before the same item: 3 becomes 2 when item 1 goes.
  if (addIndex_ > 0 && index < addIndex_) --addIndex_;
}

void TIZEFields::Delete(int index) {
  {
    std::lock_guard<std::recursive_mutex> lock(section_);
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    DeleteLocked(index);
  }
  Modified();
}

// An absent name gives -1, which the range check in the other Delete ignores.
void TIZEFields::Delete(const std::string& item) { Delete(FindItem(item)); }

std::shared_ptr<TIZEFields> TIZEFields::Clone() {
  auto copy = std::make_shared<TIZEFields>();
  // Needed first, or SetContent would drop every pair. The copy gets no parents and no insertion
  // index.
  copy->AcceptData();
  for (const auto& [name, content] : Items()) copy->SetContent(name, content);
  return copy;
}

std::vector<std::pair<std::string, std::string>> TIZEFields::Items() {
  std::lock_guard<std::recursive_mutex> lock(section_);
  return items_;
}

// The parents are plain pointers, so a parent must clear itself here before it dies, as the
// destructor of TIZESettings does.
void TIZEFields::ClearExcParent() { excParent_ = nullptr; }
void TIZEFields::ClearMesParent() { mesParent_ = nullptr; }
void TIZEFields::SetExcParent(ReportFieldsOwner* parent) { excParent_ = parent; }
void TIZEFields::SetMesParent(TIZESettings* parent) { mesParent_ = parent; }

void TIZEFields::SetAddIndex(int addIndex) {
  std::lock_guard<std::recursive_mutex> lock(section_);
  addIndex_ = addIndex;
}

void TIZEFields::AcceptData() { acceptData_ = true; }

void TIZEFields::Modified() {
  if (TIZESettings* settings = mesParent_) {
    std::string text;
    {
      std::lock_guard<std::recursive_mutex> lock(section_);
      for (const auto& [name, content] : items_) text += "|" + name + "=" + content;
    }
    // Drops the leading separator: a=1 and b=2 are joined as "|a=1|b=2" and stored as "a=1|b=2".
    settings->SetPropStr("AddFields", text.empty() ? text : text.substr(1));
  }
  if (ReportFieldsOwner* owner = excParent_) owner->SetModified();
}
