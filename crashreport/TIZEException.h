#pragma once
// One handled exception: what is known of it (class, message, address, thread, registers), its own
// copy of the settings over the program's, and its bug report: a header of named fields and a list
// of named sections, joined into one text. The header and the section titles are made at once;
// the stack walks, registers, stack dump and disassembly (the completion step) follow, and fill
// in the placeholders ("will be calculated soon").
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "crashreport/ExceptionRouting.h"
#include "crashreport/StackWalker.h"
#include "crashreport/TIProgressAlert.h"
#include "crashreport/TIZEFields.h"
#include "crashreport/TIZESettings.h"

// One thread section to trace.
struct TThreadStack {
  uint32_t tid = 0;
  std::string title;  // the section's title
  bool exceptThread = false;  // the section shows the exception
  uintptr_t exceptAddr = 0;
  // The exception's context (entry 0 of a fault) or a C++ throw's return addresses.
  bool hasContext = false;
  uintptr_t rip = 0, rsp = 0, rbp = 0;
  std::vector<uintptr_t> throwFrames;
  int innerExceptNo = 0;
  TraceStackResult callstack;
};

class TIZEException : public TIZESettings, public ReportFieldsOwner {
 public:
  // An exception the handling thread took from a request.
  explicit TIZEException(const ExceptionRequest& request);
  // A report without an exception: every thread of the process (etHidden).
  TIZEException();
  ~TIZEException() override;

  TExceptType ExceptType() const { return exceptType_; }
  std::string GetExceptClass() const { return exceptClass_; }
  std::string GetExceptMessage() const { return exceptMessage_; }
  uint32_t CrashedThreadId() const { return crashedThreadId_; }
  uintptr_t ExceptAddr() const { return exceptAddr_; }
  // The three call-stack checksums (valid once complete).
  uint32_t CallstackCrc(int i) const { return callstackCrc_[i]; }

  std::shared_ptr<TIZEFields> GetBugReportHeader();
  std::shared_ptr<TIZEFields> GetBugReportSections();
  // The report text; with mustBeComplete, completed first.
  std::string GetBugReport(bool mustBeComplete = true);
  bool IsComplete() const { return complete_.load(); }
  // The completion step: every stack walked, the placeholders replaced, the checksums set.
  void CompleteBugReport();
  // Keeps the completion step for the first complete read (a report made in parts).
  void SetDontCompleteYet(bool value) { dontCompleteYet_ = value; }

  // The please-wait box: an area per thread to trace (never shown on a server).
  std::shared_ptr<TIProgressAlert> ProgressAlert() const { return progressAlert_; }

  void SetMailWasSaved(bool value) { mailWasSaved_ = value; }
  bool GetMailWasSaved() const { return mailWasSaved_; }
  void SetMailWasSent(bool value) { mailWasSent_ = value; }
  bool GetMailWasSent() const { return mailWasSent_; }

  void BeginUpdate() override;
  void EndUpdate() override;
  void SetModified() override;

  // The sections' pieces.
  static std::string CpuRegistersText(const uint64_t registers[17]);
  static std::string StackDumpText(uintptr_t stackPointer);
  std::string DisassemblyText(uintptr_t funcAddr, uintptr_t markAddr) const;
  // While a remote trace runs, reports list the library's own handling thread too.
  static void SetRemoteTraceRunning(bool running);
  // The number of exceptions whose header was made in this process.
  static uint64_t ExceptionCount();

 protected:
  std::string ExpandVars(const std::string& text) const override;
  const TIZESettings* FallbackSettings() const override { return moduleSettings_.get(); }

 private:
  void PrepareThreadSections(std::vector<std::pair<std::string, std::string>>& pairs);
  void PrepareThreadSection(std::vector<std::pair<std::string, std::string>>& pairs, TThreadStack entry);
  void ComposeThreadSection(size_t index);
  void UpdateReportSection(const std::string& title, const std::string& content);
  std::vector<std::pair<std::string, std::string>> HeaderPairs();

  std::shared_ptr<TIZESettings> moduleSettings_;
  TExceptType exceptType_ = TExceptType::etHidden;
  TExceptSource source_ = TExceptSource::esHidden;
  std::string exceptClass_, exceptMessage_;
  uintptr_t exceptAddr_ = 0;
  uint32_t crashedThreadId_ = 0;
  bool hasContext_ = false;
  uint64_t registers_[17] = {};
  std::vector<uintptr_t> throwFrames_;
  int64_t timeMs_ = 0;  // local wall-clock time of the exception, milliseconds since 1970

  std::shared_ptr<TIZEFields> header_, sections_;
  std::shared_ptr<TIProgressAlert> progressAlert_;
  std::vector<TThreadStack> threadStacks_;
  uint32_t callstackCrc_[3] = {};
  std::atomic<bool> complete_{false};
  bool createBugReport_ = true;
  bool dontCompleteYet_ = false;
  bool completing_ = false;

  std::mutex section_;  // the cached text and the modification counter
  std::string bugReport_;
  uint64_t correctBugReportNo_ = 0;
  std::atomic<int> updating_{0};
  std::atomic<bool> dirty_{false};
  std::atomic<bool> mailWasSaved_{false}, mailWasSent_{false};
};
