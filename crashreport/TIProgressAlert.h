#pragma once
// The progress box's state: weighted areas of work, each with its text, and the position within
// the current one, which make the bar's overall position (0 to 1000). A server has no screen to
// show it on: Show reports false and the box only counts, which also tells a thread waiting for a
// report that the work moves on.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TIProgressAlert {
 public:
  explicit TIProgressAlert(std::string title) : title_(std::move(title)) {}

  std::string GetTitle();
  void SetTitle(const std::string& value);
  int GetPosition();
  void SetPosition(int value);
  // An empty text repeats the previous area's.
  void AddArea(int64_t weight, const std::string& text);
  void ClearAreas();
  void AreaDone();
  int GetCurrentArea();
  // The number of areas means "all done": the last area, position 1000.
  void SetCurrentArea(int value);
  // The bar's overall position and the text shown.
  int BarPosition();
  std::string LabelText();
  // Without a window system there is nothing to show: false, and the box stays closed.
  bool Show(bool activate);
  bool IsShown();
  void Close();

 private:
  struct Area {
    int64_t before, weight;
    std::string text;
  };
  std::mutex lock_;
  std::string title_;
  std::vector<Area> areas_;
  int64_t sum_ = 0;
  int currentArea_ = 0;
  int position_ = 0;
  bool shown_ = false;
};

std::shared_ptr<TIProgressAlert> CreateProgressAlert(const std::string& title);
