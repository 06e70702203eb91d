#pragma once
// Catches the event and error lines that the layers below the log write through the log sink,
// for tests that run without a log. Only one may exist at a time.
#include <mutex>
#include <string>
#include <vector>

#include "base/LogSink.h"

class CapturedLog {
 public:
  CapturedLog() {
    current_ = this;
    SetLogSink(&OnEvent, &OnError);
  }
  ~CapturedLog() {
    SetLogSink(nullptr, nullptr);
    current_ = nullptr;
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  std::vector<std::string> Errors() const {
    std::lock_guard g(lock_);
    return errors_;
  }
  // "event|description" each.
  std::vector<std::string> Events() const {
    std::lock_guard g(lock_);
    return events_;
  }
  bool HasError(const std::string& part) const {
    for (const std::string& e : Errors())
      if (e.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  static void OnEvent(const std::string& event, const std::string& description) {
    std::lock_guard g(current_->lock_);
    current_->events_.push_back(event + "|" + description);
  }
  static void OnError(const std::string& description) {
    std::lock_guard g(current_->lock_);
    current_->errors_.push_back(description);
  }

  static inline CapturedLog* current_ = nullptr;
  mutable std::mutex lock_;
  std::vector<std::string> events_, errors_;
};
