/*
 * Keeps weighted areas of work and turns the current area, plus the position inside it, into one
 * overall bar figure. Each area stores the sum of the weights before it, so the bar needs no loop
 * over the list. One plain mutex guards all the fields; SetPosition and SetCurrentArea let go of
 * it before they report progress.
 */
#include "crashreport/TIProgressAlert.h"

#include "crashreport/ReportProgress.h"

std::string TIProgressAlert::GetTitle() {
  std::lock_guard<std::mutex> lock(lock_);
  return title_;
}

void TIProgressAlert::SetTitle(const std::string& value) {
  std::lock_guard<std::mutex> lock(lock_);
  title_ = value;
}

int TIProgressAlert::GetPosition() {
  std::lock_guard<std::mutex> lock(lock_);
  return position_;
}

void TIProgressAlert::SetPosition(int value) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    position_ = value;
  }
  NoteReportProgress();
}

void TIProgressAlert::AddArea(int64_t weight, const std::string& text) {
  std::lock_guard<std::mutex> lock(lock_);
  const std::string shown = text.empty() && !areas_.empty() ? areas_.back().text : text;
  areas_.push_back(Area{sum_, weight, shown});
  sum_ += weight;
}

void TIProgressAlert::ClearAreas() {
  std::lock_guard<std::mutex> lock(lock_);
  areas_.clear();
  currentArea_ = 0;
  sum_ = 0;
}

void TIProgressAlert::AreaDone() { SetCurrentArea(GetCurrentArea() + 1); }

int TIProgressAlert::GetCurrentArea() {
  std::lock_guard<std::mutex> lock(lock_);
  return currentArea_;
}

void TIProgressAlert::SetCurrentArea(int value) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    const int count = static_cast<int>(areas_.size());
    // With no areas nothing gets past this test: 0 equals the current area and 1 is above the
    // count, so currentArea_ cannot become -1.
    if (value == currentArea_ || value < 0 || value > count) return;
    if (value == count) {
      currentArea_ = count - 1;
      position_ = 1000;
    } else {
      currentArea_ = value;
      position_ = 0;
    }
  }
  NoteReportProgress();
}

int TIProgressAlert::BarPosition() {
  std::lock_guard<std::mutex> lock(lock_);
  if (sum_ <= 0 || areas_.empty()) return position_;
  const Area& a = areas_[static_cast<size_t>(currentArea_)];
  // Weights 1000 and 3000, second area at position 500: (1000 + 1500) * 1000 / 4000 = 625.
  return static_cast<int>((a.before + a.weight * position_ / 1000) * 1000 / sum_);
}

std::string TIProgressAlert::LabelText() {
  std::lock_guard<std::mutex> lock(lock_);
  return areas_.empty() ? std::string() : areas_[static_cast<size_t>(currentArea_)].text;
}

bool TIProgressAlert::Show(bool activate) {
  (void)activate;
  std::lock_guard<std::mutex> lock(lock_);
  if (shown_) return false;
  if (areas_.empty()) {
    // A single area of weight 1000 makes the overall position equal to the position within it.
    areas_.push_back(Area{0, 1000, "Please wait..."});
    sum_ = 1000;
  }
  // No screen to show a box on: the areas still count.
  return false;
}

bool TIProgressAlert::IsShown() {
  std::lock_guard<std::mutex> lock(lock_);
  return shown_;
}

void TIProgressAlert::Close() {
  std::lock_guard<std::mutex> lock(lock_);
  shown_ = false;
}

std::shared_ptr<TIProgressAlert> CreateProgressAlert(const std::string& title) {
  return std::make_shared<TIProgressAlert>(title);
}
