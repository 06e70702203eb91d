// What the handling of one exception does besides composing its report: the settings' class
// filters choose what the exception does (report, screenshot, handlers, what is shown); the
// handlers run in their phases, a handled exception saves nothing; callbacks hear of every change
// of the report; and the exception object's own state rules (phase, continue, one-shot tests).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "crashreport/BugReportFile.h"
#include "crashreport/ExceptionRouting.h"
#include "crashreport/TIZEException.h"
#include "crashreport/TIZESettings.h"
#include "crashreport/ThreadNames.h"
#include "support/TempDir.h"

// At file scope, so that their names are plain.
struct FilterTestBaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct FilterTestDerivedError : FilterTestBaseError {
  using FilterTestBaseError::FilterTestBaseError;
};

namespace {

// Changes of the program's settings for one test; the compiled values come back at its end.
class SettingsChange {
 public:
  ~SettingsChange() { RefreshModuleSettings(); }
  SettingsChange& Text(const char* key, const std::string& value) {
    EXPECT_TRUE(TIZESettings::MainModuleSettings()->SetPropStr(key, value)) << key;
    return *this;
  }
  SettingsChange& Bool(const char* key, bool value) {
    EXPECT_TRUE(TIZESettings::MainModuleSettings()->SetPropBool(key, value)) << key;
    return *this;
  }
  SettingsChange& Int(const char* key, int value) {
    EXPECT_TRUE(TIZESettings::MainModuleSettings()->SetPropInt(key, value)) << key;
    return *this;
  }
};

// Reports go to a file of the test's own; the handling runs in the throwing thread (no handling
// thread runs in this program).
class ReportFileFor {
 public:
  ReportFileFor() { SetBugReportFile(dir_.Path("bugreport.txt")); }
  ~ReportFileFor() { SetBugReportFile(std::string()); }
  std::string Text() const { return PathExists(dir_.Path("bugreport.txt")) ? ReadFileBytes(dir_.Path("bugreport.txt")) : ""; }

 private:
  TempDir dir_;
};

void ThrowAndRoute() {
  try {
    throw FilterTestDerivedError("filtered failure");
  } catch (...) {
    RouteCurrentException(TExceptSource::esManual, true);
  }
}

ExceptionRequest Request(const char* className, const char* ancestry) {
  ExceptionRequest r{};
  r.ExceptType = TExceptType::etNormal;
  r.Source = TExceptSource::esManual;
  r.CanContinue = true;
  r.CallingThreadId = CurrentThreadId();
  std::snprintf(r.ClassName, sizeof r.ClassName, "%s", className);
  std::snprintf(r.Ancestry, sizeof r.Ancestry, "%s", ancestry);
  std::snprintf(r.Message, sizeof r.Message, "%s", "m");
  return r;
}

TEST(ExceptionFilters, TheFirstMatchingClassListChoosesTheExceptionsSet) {
  struct Case {
    const char* f1;
    const char* f2;
    const char* ancestry;
    TZEShowSetting expected;  // each set shows something of its own
  } cases[] = {
      {" EBase , EOther", "", "EDerived,EBase,Exception", ssAssistant},  // an ancestor, blanks around the commas
      {"eDERIVED", "EDerived", "EDerived,EBase", ssAssistant},  // names match without regard to case
      {"EOther", "Exception", "EDerived,EBase,Exception", ssDetailBox},  // filter 2 when filter 1 does not match
      {"EOther", ",,", "EDerived,EBase", ssSimpleBox},  // no match: the general set
      {"", "", "EDerived", ssSimpleBox},
  };
  for (const Case& c : cases) {
    SettingsChange change;
    change.Text("F1Classes", c.f1).Text("F2Classes", c.f2).Int("F1ShowCfg", 1).Int("F2ShowCfg", 2).Int("GnShowCfg", 3);
    change.Text("F1Assis", "SendAssistant").Text("F2Assis", "").Text("GnAssis", "");
    TIZEException e(Request("EDerived", c.ancestry));
    EXPECT_EQ(e.GetShowSetting(), c.expected) << c.f1 << " / " << c.f2 << " / " << c.ancestry;
    EXPECT_EQ(e.GetShowAssistant(), c.expected == ssAssistant ? "SendAssistant" : "") << c.ancestry;
  }
}

TEST(ExceptionFilters, TheChosenSetDecidesReportScreenshotSuspendAndHandlers) {
  {
    // This program: every exception gets a report, a screenshot (8 bits), its handlers, nothing shown.
    TIZEException e(Request("std::runtime_error", "std::runtime_error,std::exception"));
    EXPECT_TRUE(e.GetCreateBugReport());
    EXPECT_TRUE(e.GetCreateScreenShot());
    EXPECT_TRUE(e.GetAppendScreenShot());
    EXPECT_TRUE(e.GetCallHandlers());
    EXPECT_FALSE(e.GetPauseThreads());
    EXPECT_EQ(e.GetShowSetting(), ssNothing);
    // A fault counts as an external exception.
    ExceptionRequest fault = Request("", "");
    fault.Signal = SIGSEGV;
    SettingsChange change;
    change.Text("F2Classes", "EExternal").Bool("F2NoHandlers", true);
    EXPECT_FALSE(TIZEException(fault).GetCallHandlers());
  }
  SettingsChange change;
  change.Text("F1Classes", "EQuiet").Bool("F1NoBugRep", true).Bool("F1NoScrShot", true);
  change.Bool("GnNoSuspend", false).Bool("PauseThreads", true).Bool("GnNoHandlers", true).Int("ScrShotDepth", 0);
  TIZEException quiet(Request("EQuiet", "EQuiet"));
  EXPECT_FALSE(quiet.GetCreateBugReport());
  EXPECT_FALSE(quiet.GetCreateScreenShot());
  EXPECT_TRUE(quiet.GetCallHandlers());
  EXPECT_EQ(quiet.GetBugReport(true), "");  // no report at all
  TIZEException general(Request("ELoud", "ELoud"));
  EXPECT_TRUE(general.GetCreateBugReport());
  EXPECT_FALSE(general.GetCreateScreenShot());  // no screenshot depth
  EXPECT_TRUE(general.GetPauseThreads());
  EXPECT_FALSE(general.GetCallHandlers());
}

TEST(ExceptionHandling, HandlersRunInTheirPhasesAndTheReportIsSavedOnce) {
  ReportFileFor file;
  struct Seen {
    TExceptPhase phase;
    bool complete;
    std::string crc;
  };
  std::vector<Seen> seen;
  std::vector<int> ids;
  for (TExceptPhase phase : {TExceptPhase::epQuickFiltering, TExceptPhase::epMainPhase, TExceptPhase::epPostProcessing,
                             TExceptPhase::epCompleteReport})
    ids.push_back(RegisterExceptionHandler(
        [&seen](TIZEException& e, bool&) {
          const std::string report = e.GetBugReport(false);
          seen.push_back({e.GetPhase(), e.IsComplete(), ReportHeaderValue(report, "callstack crc")});
        },
        phase));
  ThrowAndRoute();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].phase, TExceptPhase::epQuickFiltering);
  EXPECT_EQ(seen[1].phase, TExceptPhase::epMainPhase);
  EXPECT_EQ(seen[2].phase, TExceptPhase::epPostProcessing);
  EXPECT_EQ(seen[3].phase, TExceptPhase::epCompleteReport);
  // The walks wait for the complete report; its handlers see the checksums.
  EXPECT_EQ(seen[2].crc, "will be calculated soon");
  EXPECT_TRUE(seen[3].complete);
  EXPECT_EQ(seen[3].crc.size(), 31u);
  const std::string text = file.Text();
  EXPECT_EQ(ReportHeaderValue(text, "exception class"), "FilterTestDerivedError") << text;
  EXPECT_EQ(text.find("\r\ndate/time"), std::string::npos) << "saved once";
  for (int id : ids) UnregisterExceptionHandler(id);

  // A main-phase handler that handles the exception: nothing after it, and nothing saved.
  seen.clear();
  const size_t before = file.Text().size();
  ids.clear();
  ids.push_back(RegisterExceptionHandler([](TIZEException&, bool& handled) { handled = true; }, TExceptPhase::epMainPhase));
  ids.push_back(RegisterExceptionHandler([&seen](TIZEException& e, bool&) { seen.push_back({e.GetPhase(), false, ""}); },
                                         TExceptPhase::epPostProcessing));
  ThrowAndRoute();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(file.Text().size(), before);
  for (int id : ids) UnregisterExceptionHandler(id);
}

TEST(ExceptionHandling, TheFiltersKeepHandlersOrTheReportAway) {
  ReportFileFor file;
  int calls = 0;
  const int id = RegisterExceptionHandler([&calls](TIZEException&, bool&) { ++calls; }, TExceptPhase::epMainPhase);
  {
    // The class's ancestor in filter 1 with "no handlers": the report is still saved.
    SettingsChange change;
    change.Text("F1Classes", "FilterTestBaseError").Bool("F1NoHandlers", true);
    ThrowAndRoute();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ReportHeaderValue(file.Text(), "exception message"), "filtered failure.") << file.Text();
  }
  {
    // "No report" in filter 2: the handlers run, the file stays as it was.
    SettingsChange change;
    change.Text("F2Classes", "std::runtime_error").Bool("F2NoBugRep", true);
    const std::string before = file.Text();
    ThrowAndRoute();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(file.Text(), before);
  }
  UnregisterExceptionHandler(id);
}

struct CallbackLog {
  std::vector<std::string> calls;
};
CallbackLog* g_log = nullptr;
void FirstCallback(bool complete, const std::string& report, TIZEException*) {
  g_log->calls.push_back(std::string("first ") + (complete ? "complete " : "partial ") + ReportHeaderValue(report, "callstack crc"));
}
void SecondCallback(bool, const std::string&, TIZEException*) { g_log->calls.push_back("second"); }
void MethodCallback(void* object, bool, const std::string&, TIZEException*) {
  static_cast<CallbackLog*>(object)->calls.push_back("method");
}

TEST(ExceptionObject, CallbacksHearOfEveryChangeOnceRegistered) {
  CallbackLog log;
  g_log = &log;
  TIZEException e(Request("EDemo", "EDemo"));
  e.SetDontCompleteYet(true);
  e.GetBugReport(false);  // header and sections made: registering changes nothing
  e.RegisterBugReportCallback(&FirstCallback, false);
  ASSERT_EQ(log.calls.size(), 1u);  // called at once with the report as it stands
  EXPECT_EQ(log.calls[0], "first partial will be calculated soon");
  e.RegisterBugReportCallback(&FirstCallback, true);  // again: only the critical flag changes
  EXPECT_EQ(log.calls.size(), 1u);
  EXPECT_TRUE(e.CriticalBugReportCallbackExists());
  e.RegisterBugReportCallback(&SecondCallback, false);
  e.RegisterBugReportCallback(TBugReportCallbackOO{&log, &MethodCallback}, false);
  log.calls.clear();
  // A change tells every procedure, then every method, once.
  e.GetBugReportHeader()->SetContent("site", "lab");
  EXPECT_EQ(log.calls, (std::vector<std::string>{"first partial will be calculated soon", "second", "method"}));
  // The completion step is one change: the callbacks hear of the complete report once.
  log.calls.clear();
  e.UnregisterBugReportCallback(&SecondCallback);
  e.UnregisterBugReportCallback(TBugReportCallbackOO{&log, &MethodCallback});
  const std::string whole = e.GetBugReport(true);
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0], "first complete " + ReportHeaderValue(whole, "callstack crc"));
  e.UnregisterBugReportCallback(&FirstCallback);
  EXPECT_FALSE(e.CriticalBugReportCallbackExists());
  log.calls.clear();
  e.SetBugReport("replaced");
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(e.GetBugReport(false), "replaced");
  g_log = nullptr;
}

TEST(ExceptionObject, PhaseContinueAndOneShotRules) {
  TIZEException e(Request("EDemo", "EDemo"));
  e.SetPhase(TExceptPhase::epPostProcessing);
  EXPECT_EQ(e.GetPhase(), TExceptPhase::epPostProcessing);
  e.GetBugReport(true);  // completing it fires the complete-report handlers and moves the phase on
  EXPECT_EQ(e.GetPhase(), TExceptPhase::epCompleteReport);
  e.SetPhase(TExceptPhase::epPostProcessing);  // a complete report skips post-processing
  EXPECT_EQ(e.GetPhase(), TExceptPhase::epCompleteReport);
  EXPECT_NE(e.GetThreadId(0), 0u);
  EXPECT_EQ(e.GetThreadId(100000), 0u);
  EXPECT_TRUE(e.GetCallstack(100000).Text.empty());
  EXPECT_EQ(e.GetCallstackCrc(3), 0u);

  EXPECT_TRUE(e.GetCanContinue());
  e.SetCanContinue(false);
  EXPECT_FALSE(e.GetCanContinue());
  e.SetCanContinue(true);
  EXPECT_TRUE(e.GetCanContinue());
  ExceptionRequest fatal = Request("EDemo", "EDemo");
  fatal.CanContinue = false;
  TIZEException f(fatal);
  f.SetCanContinue(true);  // made as "cannot continue": stays so
  EXPECT_FALSE(f.GetCanContinue());

  EXPECT_TRUE(f.FirstAutoSave());
  EXPECT_FALSE(f.FirstAutoSave());
  EXPECT_FALSE(f.FirstAutoSave());
  EXPECT_TRUE(f.FirstCompleteCallback());
  EXPECT_FALSE(f.FirstCompleteCallback());
}

}  // namespace
