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
#include "crashreport/TINVBitmap.h"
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
  ThreadStackBounds stack;
  std::vector<uintptr_t> throwFrames;
  int innerExceptNo = 0;
  // Who started the thread: the code address (shown under ">> created by") and the thread.
  uintptr_t creatorAddr = 0;
  uint32_t creatorTid = 0;
  TraceStackResult callstack;
};

class TIZEException;

// Told of every change of a report: whether it is complete, its text so far, the exception.
using TBugReportCallback = void (*)(bool complete, const std::string& bugReport, TIZEException* exception);
// The same as a method: called with its object.
struct TBugReportCallbackOO {
  void* object = nullptr;
  void (*method)(void* object, bool complete, const std::string& bugReport, TIZEException* exception) = nullptr;
  bool operator==(const TBugReportCallbackOO& other) const { return object == other.object && method == other.method; }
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
  // The three call-stack checksums (valid once complete); 0 beyond them.
  uint32_t CallstackCrc(int i) const { return i >= 0 && i < 3 ? callstackCrc_[i] : 0; }
  uint32_t GetCallstackCrc(int i) const { return CallstackCrc(i); }
  // The thread and the walked stack of a traced section; 0 and an empty trace beyond the end.
  uint32_t GetThreadId(size_t i) const { return i < threadStacks_.size() ? threadStacks_[i].tid : 0; }
  TraceStackResult GetCallstack(size_t i) const {
    return i < threadStacks_.size() ? threadStacks_[i].callstack : TraceStackResult();
  }

  TExceptPhase GetPhase() const { return phase_.load(); }
  // Post-processing of a report that is already complete goes straight to epCompleteReport.
  void SetPhase(TExceptPhase phase);
  // Sets the phase and runs the handlers registered for it.
  void FireHandlers(TExceptPhase phase, bool& handled);
  bool GetCanContinue() const { return canContinue_; }
  // True only while the exception could continue when it was made.
  void SetCanContinue(bool value) { canContinue_ = value && canContinue2_; }

  // What this exception does, chosen by the settings' class filters: the first of filter 1 and
  // filter 2 whose comma-separated class list names the class or an ancestor, else the general set.
  void ApplyExceptionFilters(const std::string& ancestry);
  bool GetCreateBugReport() const { return createBugReport_; }
  void SetCreateBugReport(bool value) { createBugReport_ = value; }
  bool GetCreateScreenShot() const { return createScreenShot_; }
  void SetCreateScreenShot(bool value) { createScreenShot_ = value; }
  bool GetCallHandlers() const { return callHandlers_; }
  void SetCallHandlers(bool value) { callHandlers_ = value; }
  bool GetAppendScreenShot() const { return appendScreenShot_; }
  void SetAppendScreenShot(bool value) { appendScreenShot_ = value; }
  bool GetPauseThreads() const { return pauseThreads_; }
  TZEShowSetting GetShowSetting() const { return showSetting_; }
  void SetShowSetting(TZEShowSetting value) { showSetting_ = value; }
  std::string GetShowAssistant() const { return showAssis_; }
  void SetShowAssistant(const std::string& value) { showAssis_ = value; }
  // The screen, taken on the first request when this exception takes one; none on a machine
  // without a display (the exception then takes none).
  std::shared_ptr<TINVBitmap> GetScreenShot();
  void SetScreenShot(std::shared_ptr<TINVBitmap> value) { screenShot_ = std::move(value); }

  // Callbacks told of every change of the report. Registering one again only updates its critical
  // flag; a new one is called at once with the report as it stands.
  void RegisterBugReportCallback(TBugReportCallback callback, bool critical);
  void RegisterBugReportCallback(TBugReportCallbackOO callback, bool critical);
  void UnregisterBugReportCallback(TBugReportCallback callback);
  void UnregisterBugReportCallback(TBugReportCallbackOO callback);
  bool CriticalBugReportCallbackExists();
  // Replaces the report text and tells the callbacks.
  void SetBugReport(const std::string& text);
  // One-shot tests: true for the first call only.
  bool FirstCompleteCallback() { return ++firstCompleteCallback_ == 0; }
  bool FirstAutoSave() { return ++firstAutoSave_ == 0; }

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
  void FireChangeEvent();

  std::shared_ptr<TIZESettings> moduleSettings_;
  TExceptType exceptType_ = TExceptType::etHidden;
  TExceptSource source_ = TExceptSource::esHidden;
  std::string exceptClass_, exceptMessage_;
  uintptr_t exceptAddr_ = 0;
  uint32_t crashedThreadId_ = 0;
  bool hasContext_ = false;
  uint64_t registers_[17] = {};
  ThreadStackBounds crashedStack_;  // the faulting thread's stack, from its request
  std::vector<uintptr_t> throwFrames_;
  int64_t timeMs_ = 0;  // local wall-clock time of the exception, milliseconds since 1970

  std::shared_ptr<TIZEFields> header_, sections_;
  std::shared_ptr<TIProgressAlert> progressAlert_;
  std::vector<TThreadStack> threadStacks_;
  uint32_t callstackCrc_[3] = {};
  std::atomic<bool> complete_{false};
  std::atomic<TExceptPhase> phase_{TExceptPhase::epNotHandledYet};
  bool canContinue_ = true, canContinue2_ = true;
  bool createBugReport_ = true;
  bool createScreenShot_ = false, callHandlers_ = true, appendScreenShot_ = false, pauseThreads_ = false;
  TZEShowSetting showSetting_ = ssNothing;
  std::string showAssis_;
  std::shared_ptr<TINVBitmap> screenShot_;
  struct Callback {
    TBugReportCallback procedure = nullptr;
    TBugReportCallbackOO method;
    bool critical = false;
  };
  std::vector<Callback> callbacks_, callbacksOO_;  // guarded by the process-wide handler lock
  std::atomic<int> firstCompleteCallback_{-1}, firstAutoSave_{-1};
  bool dontCompleteYet_ = false;
  bool completing_ = false;

  std::mutex section_;  // the cached text and the modification counter
  std::string bugReport_;
  uint64_t correctBugReportNo_ = 0;
  std::atomic<int> updating_{0};
  std::atomic<bool> dirty_{false};
  std::atomic<bool> mailWasSaved_{false}, mailWasSent_{false};
};
