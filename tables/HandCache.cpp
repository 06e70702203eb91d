#include "tables/HandCache.h"

#include "base/UnicodeText.h"

HandCache::HandCache(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

std::string_view HandCache::KeyOf(std::string_view HandNumber) { return HandNumber.substr(0, HandNumber.find('-')); }

void HandCache::Add(std::string_view HandNumber, std::string Text) {
  SharedText text = std::make_shared<std::string>(std::move(Text));
  Share(HandNumber, text, text->size());
}

void HandCache::Hold::Reset() {
  if (!text_) return;
  std::lock_guard<std::mutex> g(cache_->lock_);
  text_.reset();
}

void HandCache::Share(std::string_view HandNumber, SharedText& Text, size_t Shown, Hold* hold) {
  // The buffers go round between the cache and the tables, and a string keeps the room of the
  // longest text it ever held: each would grow to the longest hands and stay so (a soak's cache
  // grew for hours). A buffer with more than twice its text's room is kept as a copy of its size.
  if (Text && Text->capacity() > 2 * Text->size() + kSpareRoom) Text = std::make_shared<std::string>(*Text);
  std::lock_guard<std::mutex> g(lock_);
  if (hold) {
    // The hold it had goes under this lock, like every other.
    hold->cache_ = this;
    hold->text_ = Text;
  }
  if (entries_.size() < capacity_) {
    entries_.push_back({std::string(KeyOf(HandNumber)), std::move(Text), Shown});
    Text.reset();
  } else {
    Entry& e = entries_[next_];
    e.key.assign(KeyOf(HandNumber));
    e.text.swap(Text);
    e.shown = Shown;
    // A text still held elsewhere (a table that has not begun its next hand) stays as it is. Holds
    // let go under this lock, so the last holder's reads come before the next writer's writes.
    if (Text.use_count() != 1) Text.reset();
  }
  next_ = next_ + 1 >= capacity_ ? 0 : next_ + 1;
}

std::string HandCache::Get(std::string_view HandNumber) const {
  const std::string_view key = KeyOf(HandNumber);
  std::lock_guard<std::mutex> g(lock_);
  for (const Entry& e : entries_)
    if (SameText(e.key, key)) return e.text->substr(0, e.shown);
  return std::string();
}

size_t HandCache::Room() const {
  std::lock_guard<std::mutex> g(lock_);
  size_t room = 0;
  for (const Entry& e : entries_) room += e.text ? e.text->capacity() : 0;
  return room;
}

size_t HandCache::Size() const {
  std::lock_guard<std::mutex> g(lock_);
  return entries_.size();
}

void HandCache::Clear() {
  std::lock_guard<std::mutex> g(lock_);
  entries_.clear();
  next_ = 0;
}

HandCache& ServerHandCache() {
  // Never destroyed: a table's hold may be let go during the program's exit.
  static HandCache* cache = new HandCache;
  return *cache;
}

void AddHandHistory(std::string_view HandNumber, std::string Text) {
  ServerHandCache().Add(HandNumber, std::move(Text));
}

void ShareHandHistory(std::string_view HandNumber, HandCache::SharedText& Text, size_t Shown, HandCache::Hold* hold) {
  ServerHandCache().Share(HandNumber, Text, Shown, hold);
}

std::string GetHandHistory(std::string_view HandNumber) { return ServerHandCache().Get(HandNumber); }
