// The exception box and the assistants on Qt's offscreen platform, driven by QTest clicks and
// keys; screenshots go to the build folder for a look by eye.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>
#include <thread>
#include <sstream>
#include <cstdlib>

#include "crashreport/TIZEFields.h"
#include "crashreport/TIZESettings.h"
#include "reportui/TExceptionBox.h"
#include "reportui/PresentException.h"
#include "reportui/ReportTabs.h"
#include "reportui/TNVAssistant.h"
#include "support/ChildMode.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"

// Memory the desktop libraries under Qt keep for the life of the process: not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }

namespace {

// Google Test runs SetUp before the first test and TearDown after the last one, so the single
// QApplication exists whenever a test builds a widget. Qt allows no widget without it.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Offscreen unless a display was chosen (a run under Xvfb for the screenshots).
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication keeps a reference to argc and the argv pointer instead of copying them. They
    // are members for that reason: locals of SetUp would dangle as soon as it returned.
    app_ = new QApplication(argc_, argv_);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  int argc_ = 1;
  // A writable array, since argv is char* and cannot point at a literal. The 13 characters and the
  // terminator take 14 of the 16 bytes.
  char name_[16] = "test_reportui";
  char* argv_[2] = {name_, nullptr};
  QApplication* app_ = nullptr;
};
// The initializer registers the environment during static initialization, before RUN_ALL_TESTS can
// start. Google Test takes ownership of the object and deletes it, so nothing here may do so.
const auto* qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// grab() paints the widget into a pixmap, which works without a real screen. The result of save()
// is dropped, so a picture that could not be written does not fail a test.
void Screenshot(QWidget& widget, const std::string& name) {
  widget.grab().save(QString::fromStdString(std::string(CARDHALL_BUILD_DIR) + "/" + name), "PNG");
}

// Runs step once the next modal window is up (the dialog's own loop is running then).
void OnNextModal(std::function<void(QWidget&)> step) {
  // Arm this before the call that opens the window, because that call blocks in its own event loop
  // and only a timer can still act. Each arming needs a window to consume it: without one the
  // timer keeps polling and would run its step on some later test's window.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible()) {
      // Stopped before step runs, since step may enter another event loop, where a live timer
      // would fire again for the same window. deleteLater instead of delete, because the lambda
      // that holds step is still executing inside this timer's signal.
      timer->stop();
      timer->deleteLater();
      step(*w);
    }
  });
  timer->start();
}

// Blank lines separate the blocks: a header of four "name : value" lines, one thread with two
// frames, and the module list. The tests count on these numbers (three tabs, four header rows,
// "call stack" in the singular), so a change here must be carried through to them.
const std::string kReport =
    "date/time          : 2026-12-15, 01:02:03\r\n"
    "computer name      : host\r\n"
    "exception class    : EAccessViolation\r\n"
    "exception message  : Access violation at address 0x0.\r\n"
    "\r\n"
    "main thread ($1f2):\r\n"
    "00401000 cardhall main.cpp  12 Run\r\n"
    "00401100 cardhall table.cpp 20 main\r\n"
    "\r\n"
    "modules:\r\n"
    "00400000 cardhall   7.33.0.0 /opt/cardhall/cardhall\r\n"
    "7f001000 libc.so.6  2.36     /lib/x86_64-linux-gnu/libc.so.6\r\n";

// The message has two sentences, so the box has somewhere to break it, and it is longer than the
// one in kReport, so a check can tell which of the two was used. canContinue keeps its default;
// tests that need another value change their copy.
ExceptionBoxInput Input() {
  ExceptionBoxInput in;
  in.exceptClass = "EAccessViolation";
  in.exceptMessage = "Access violation at address 0x0. The table thread stopped while dealing a hand.";
  in.bugReport = kReport;
  in.programName = "cardhall";
  return in;
}

}  // namespace

TEST(ExceptionBox, TheFullBoxShowsTheConfiguredButtonsAndTheReportTabs) {
  TIZESettings settings(false);
  for (const char* visible : {"SendBtnVis", "SaveBtnVis", "ContinueBtnVis", "CloseBtnVis"}) settings.SetPropBool(visible, true);
  for (const char* hidden : {"PrintBtnVis", "ShowBtnVis", "RestartBtnVis"}) settings.SetPropBool(hidden, false);
  settings.SetPropBool("AutoShowBugRep", true);
  // The placeholder is replaced by the message of the input, which the label check below relies
  // on.
  settings.SetPropStr("ExceptMsg", "%exceptMsg%");
  settings.SetPropStr("TitleBar", "Cardhall");
  settings.SetPropStr("SendBtnTxt", "send bug report");
  settings.SetPropStr("CloseBtnTxt", "close application");
  settings.SetPropInt("FocusedBtn", bCloseApplication);
  settings.SetPropBool("AutoContinue", false);  // else continue would take the focus
  std::vector<TZEButton> actions;
  ExceptionBoxInput input = Input();
  // Called with the pressed button and a parent window for anything the action may open. Recording
  // the buttons lets the test prove that one click leads to one action.
  input.action = [&](TZEButton b, QWidget* parent) {
    EXPECT_NE(parent, nullptr);
    actions.push_back(b);
  };
  TExceptionBox box(settings, input, false, false);
  box.show();
  // Waits until the window system has shown the window, so layout and focus are settled before
  // they are checked and clicked.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  EXPECT_EQ(box.windowTitle(), "Cardhall");
  // The input has a plain space between the sentences; the label has a line break there, so the
  // text went through the sentence breaking that BreakSentences is tested for below.
  EXPECT_TRUE(box.findChild<QLabel*>("message")->text().contains("0x0.\r\nThe table"));
  for (TZEButton shown : {bSendBugReport, bSaveBugReport, bContinueApplication, bCloseApplication})
    EXPECT_NE(box.Button(shown), nullptr) << shown;
  // A button switched off in the settings is not created at all, so callers of Button() must
  // expect null.
  for (TZEButton hidden : {bPrintBugReport, bShowBugReport, bRestartApplication})
    EXPECT_EQ(box.Button(hidden), nullptr) << hidden;
  EXPECT_EQ(box.Button(bSendBugReport)->text(), "send bug report");
  EXPECT_TRUE(box.Button(bCloseApplication)->isDefault());
  QTabWidget* tabs = box.Tabs();
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(0), "general");
  EXPECT_EQ(tabs->tabText(1), "call stack");
  EXPECT_EQ(tabs->tabText(2), "modules");
  // ContentControl() gives the widget of the current tab, so it has to be asked again after every
  // setCurrentIndex. The cast yields null for another widget type, which the assertion catches
  // before it is used.
  auto* header = qobject_cast<QTreeWidget*>(box.ContentControl());
  ASSERT_NE(header, nullptr);
  ASSERT_EQ(header->topLevelItemCount(), 4);
  // Rows count from zero in the order of the report: date/time, computer name, exception class,
  // exception message. Row 2 is therefore the class.
  EXPECT_EQ(header->topLevelItem(2)->text(0), "exception class");
  EXPECT_EQ(header->topLevelItem(2)->text(1), "EAccessViolation");
  Screenshot(box, "reportui_full_box.png");
  // The call stacks' tab: one table of the threads, a title row per thread.
  tabs->setCurrentIndex(1);
  auto* stack = qobject_cast<QTreeWidget*>(box.ContentControl());
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->headerItem()->text(0), "address");
  // The thread's line loses its trailing colon and takes a row of its own, so its first frame is
  // row 1.
  EXPECT_EQ(stack->topLevelItem(0)->text(0), "main thread ($1f2)");
  EXPECT_EQ(stack->topLevelItem(1)->text(0), "00401000");
  Screenshot(box, "reportui_call_stack_tab.png");
  tabs->setCurrentIndex(2);
  auto* modules = qobject_cast<QTreeWidget*>(box.ContentControl());
  ASSERT_NE(modules, nullptr);
  // Address, name, version and path make the four columns, which puts the path at index 3.
  EXPECT_EQ(modules->columnCount(), 4);
  EXPECT_EQ(modules->topLevelItem(0)->text(3), "/opt/cardhall/cardhall");
  Screenshot(box, "reportui_modules_tab.png");
  tabs->setCurrentIndex(0);
  // Send keeps the box open; close ends it.
  QTest::mouseClick(box.Button(bSendBugReport), Qt::LeftButton);
  EXPECT_EQ(box.Pressed(), bSendBugReport);
  EXPECT_EQ(actions, std::vector<TZEButton>{bSendBugReport});
  EXPECT_TRUE(box.isVisible());
  // The report completed in another thread: the tabs follow it in the box's own thread.
  std::thread completer([&] { box.BugReportChanged(kReport + "\r\ncpu registers:\r\nrax = 1\r\nrbx = 2\r\n"); });
  // Joining before any event is processed requires BugReportChanged to return without waiting for
  // the box's thread; a blocking hand-over would deadlock here. The tabs change later, when
  // qWaitFor below runs the event loop.
  completer.join();
  EXPECT_TRUE(QTest::qWaitFor([&] { return tabs->count() == 4; }, 30000));
  EXPECT_EQ(tabs->tabText(3), "cpu regs");
  QTest::mouseClick(box.Button(bCloseApplication), Qt::LeftButton);
  EXPECT_EQ(box.Pressed(), bCloseApplication);
  EXPECT_FALSE(box.isVisible());
  // A report that grew: the tabs are made again.
  box.UpdateReport(kReport + "\r\nprocesses:\r\n1 cardhall\r\n");
  // Still four tabs: the new text replaces the old report instead of adding to it, so "cpu regs"
  // is gone and "processes" has its place. This works on the closed box and needs no event loop.
  EXPECT_EQ(tabs->count(), 4);
  EXPECT_EQ(tabs->tabText(3), "processes");
}

// The report of a real fault (a child of this program, "report-a-fault") in the full box: its
// call-stack tab is a table of the frames' columns.
TEST(ExceptionBox, TheCallStackTabOfARealReportShowsTheFramesColumns) {
  TempDir dir;
  // Set before the child starts, as it inherits the environment. With handle_segv=0
  // AddressSanitizer leaves SIGSEGV alone, so the program's own handling can write the report;
  // leak detection would only disturb the exit code.
  setenv("ASAN_OPTIONS", "handle_segv=0:detect_leaks=0", 1);
  ChildProcess child = StartChildMode("report-a-fault", {dir.Path("bugreport.txt")}, dir.Path("stderr.txt"));
  // 128 plus the signal number is the shell's convention for a death by signal: 128 + 11 = 139 for
  // SIGSEGV on Linux. The report is read after this wait, so it is complete by then.
  ASSERT_EQ(WaitChild(child, 60000), 128 + SIGSEGV);
  TIZESettings settings(false);
  settings.SetPropBool("AutoShowBugRep", true);
  settings.SetPropStr("TitleBar", "Cardhall");
  ExceptionBoxInput input = Input();
  input.bugReport = ReadFileBytes(dir.Path("bugreport.txt"));
  TExceptionBox box(settings, input, false, false);
  box.resize(1100, 560);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  box.Tabs()->setCurrentIndex(1);
  // The plural, where the single thread of kReport gave "call stack".
  EXPECT_EQ(box.Tabs()->tabText(1), "call stacks");
  auto* stack = qobject_cast<QTreeWidget*>(box.ContentControl());
  ASSERT_NE(stack, nullptr);
  // Asserted before the loop that reads seven captions. Two of them are "rel."; the second belongs
  // to the line, so the columns are told apart by index and not by caption.
  ASSERT_EQ(stack->columnCount(), 7);
  std::vector<std::string> captions;
  for (int c = 0; c < 7; ++c) captions.push_back(stack->headerItem()->text(c).toStdString());
  EXPECT_EQ(captions, (std::vector<std::string>{"address", "rel.", "module", "unit", "line", "rel.", "function"}));
  // The failing thread's title, then its first frame cut into the columns.
  EXPECT_TRUE(stack->topLevelItem(0)->text(0).startsWith("DX_Tabs ($")) << stack->topLevelItem(0)->text(0).toStdString();
  QTreeWidgetItem* top = stack->topLevelItem(1);
  // Sixteen hex digits, a full 64-bit address.
  EXPECT_EQ(top->text(0).size(), 16);
  EXPECT_EQ(top->text(2), "test_reportui");
  EXPECT_EQ(top->text(3), "reportui/ReportListViewTest.cpp");
  EXPECT_TRUE(top->text(6).contains("FaultForTheTabs")) << top->text(6).toStdString();
  Screenshot(box, "reportui_real_call_stack_tab.png");
}

TEST(ExceptionBox, DetailsInTheSimpleBoxBringTheFullBoxBackWithTheReport) {
  TIZESettings settings(false);
  settings.SetPropStr("OkBtnTxt", "&OK");
  settings.SetPropStr("DetailsBtnTxt", "&Details");
  settings.SetPropBool("CloseBtnVis", true);
  settings.SetPropBool("AutoContinue", true);
  std::vector<std::string> seen;
  // The outer step handles the simple box and arms a second one for the full box. Both run inside
  // the ShowExceptionBox call below, so the locals they capture by reference are still alive.
  OnNextModal([&](QWidget& w) {
    auto& simple = static_cast<TExceptionBox&>(w);
    seen.push_back(simple.windowTitle().toStdString());
    EXPECT_EQ(simple.Tabs(), nullptr);
    // In the simple box the continue button carries the OK text, and the show-report button serves
    // as "Details".
    EXPECT_EQ(simple.Button(bContinueApplication)->text(), "&OK");
    Screenshot(simple, "reportui_simple_box.png");
    OnNextModal([&](QWidget& again) {
      auto& full = static_cast<TExceptionBox&>(again);
      seen.push_back("full");
      EXPECT_NE(full.Tabs(), nullptr);
      EXPECT_EQ(full.Button(bShowBugReport), nullptr);  // the report is shown already
      QTest::mouseClick(full.Button(bCloseApplication), Qt::LeftButton);
    });
    QTest::mouseClick(simple.Button(bShowBugReport), Qt::LeftButton);
  });
  // One call covers both boxes. It returns the button that ended the last one, not the "Details"
  // press that led there.
  EXPECT_EQ(ShowExceptionBox(settings, Input(), 2), bCloseApplication);
  // No title bar text is set in this test, and the window shows the program name of the input.
  EXPECT_EQ(seen, (std::vector<std::string>{"cardhall", "full"}));
  // "Details" writes to the caller's settings: the report is to be shown from now on, and the
  // countdown is off so that it cannot close the box on someone reading.
  EXPECT_TRUE(settings.GetPropBool("AutoShowBugRep"));
  EXPECT_FALSE(settings.GetPropBool("AutoContinue"));
}

TEST(ExceptionBox, TheMessageBreaksIntoSentences) {
  // A sentence end breaks the line only if enough text stands before it. "Short." with 6
  // characters stays joined to what follows, while "The first sentence is here." with 27 gets a
  // break, which replaces the space.
  EXPECT_EQ(BreakSentences("Short. Text."), "Short. Text.");
  EXPECT_EQ(BreakSentences("The first sentence is here. The second one follows."),
            "The first sentence is here.\r\nThe second one follows.");
  // The length counts from the start of the line, not of the sentence: after "Error." there are 6
  // characters and no break, after "Error. Something failed." there are 24 and the line ends.
  EXPECT_EQ(BreakSentences("Error. Something failed. Details follow."), "Error. Something failed.\r\nDetails follow.");
}

TEST(ExceptionBox, TheWayOutFollowsTheButtonsAndWhetherTheExceptionCanContinue) {
  TIZESettings settings(false);
  for (const char* visible : {"SaveBtnVis", "ContinueBtnVis", "RestartBtnVis", "CloseBtnVis"}) settings.SetPropBool(visible, true);
  // Save is not a way out, so the Escape check below meets a box whose focused button gives no
  // answer and has to fall back on canContinue.
  settings.SetPropInt("FocusedBtn", bSaveBugReport);
  ExceptionBoxInput input = Input();
  input.canContinue = false;
  {
    // Stacked: continue, restart and close in a column at the right, save in the bottom row.
    TExceptionBox box(settings, input, false, false);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QPushButton* cont = box.Button(bContinueApplication);
    EXPECT_FALSE(cont->isEnabled());  // there is another way out
    // Qt's y grows downwards, so the comparisons read continue above restart above close above
    // save, with continue to the right of save.
    EXPECT_GT(cont->x(), box.Button(bSaveBugReport)->x());
    EXPECT_LT(cont->y(), box.Button(bRestartApplication)->y());
    EXPECT_LT(box.Button(bRestartApplication)->y(), box.Button(bCloseApplication)->y());
    EXPECT_GT(box.Button(bSaveBugReport)->y(), box.Button(bCloseApplication)->y());
    Screenshot(box, "reportui_stacked_box.png");
    QTest::keyClick(&box, Qt::Key_Escape);  // no exit button focused: close, as it cannot continue
    EXPECT_EQ(box.Pressed(), bCloseApplication);
  }
  {
    // Without other ways out the continue button stays, and closes the application.
    TIZESettings only(false);
    // Fresh settings, so the buttons switched on above do not count as other ways out.
    only.SetPropBool("ContinueBtnVis", true);
    only.SetPropBool("RestartBtnVis", false);
    only.SetPropBool("CloseBtnVis", false);
    TExceptionBox box(only, input, false, false);
    EXPECT_TRUE(box.Button(bContinueApplication)->isEnabled());
    QTest::mouseClick(box.Button(bContinueApplication), Qt::LeftButton);
    // The button pressed was continue, but the box reports close, because the input says the
    // exception cannot continue. Callers can act on Pressed() without checking that again.
    EXPECT_EQ(box.Pressed(), bCloseApplication);
  }
  {
    // A simple box continues on Escape when it can.
    TExceptionBox box(settings, Input(), true, false);
    EXPECT_NE(box.Button(bContinueApplication), nullptr);
    // CloseBtnVis is on in these settings; the simple box leaves the button out all the same.
    EXPECT_EQ(box.Button(bCloseApplication), nullptr);
    box.show();
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_EQ(box.Pressed(), bContinueApplication);
  }
}

TEST(ExceptionBox, TheCountdownPressesItsButtonAndCtrlCCopiesWhatIsShown) {
  TIZESettings settings(false);
  settings.SetPropBool("ContinueBtnVis", true);
  settings.SetPropBool("CloseBtnVis", true);
  settings.SetPropBool("AutoContinue", true);
  settings.SetPropInt("AutoDelay", 1);
  TExceptionBox box(settings, Input(), false, false);
  // The constructor already picks the countdown's button, before the box is shown. It also stores
  // that button as the focused one in the caller's settings, as the next check shows.
  EXPECT_EQ(box.TimerButton(), box.Button(bContinueApplication));
  EXPECT_EQ(settings.GetPropInt("FocusedBtn"), bContinueApplication);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
  // The copy is the message as it was passed in, without the line break put between the sentences
  // for the label.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), Input().exceptMessage);
  // Nobody clicks here: qWaitFor runs the event loop until the countdown presses the button. The
  // 30 seconds are an upper limit for slow machines, not a fixed wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return box.Pressed() != bNone; }, 30000));
  EXPECT_EQ(box.Pressed(), bContinueApplication);
  EXPECT_EQ(box.TimerButton(), nullptr);

  // Once the report is shown, Ctrl+C copies it; a click stops the countdown.
  settings.SetPropBool("AutoShowBugRep", true);
  TExceptionBox shown(settings, Input(), false, false);
  // The settings still have AutoContinue on, so the second box starts a countdown of its own.
  // Without one the check after the click would prove nothing.
  ASSERT_NE(shown.TimerButton(), nullptr);
  EXPECT_EQ(shown.ClipboardText(), kReport);
  // Also from inside the list view, which would copy only its cell.
  QApplication::clipboard()->clear();
  // The key goes to the list view itself, not to the box, so the box has to catch it before the
  // view's own copy handling. The clipboard was emptied first, so text left from the earlier copy
  // cannot pass the check.
  QTest::keyClick(shown.ContentControl(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), kReport);
  QTest::mouseClick(shown.Button(bCloseApplication), Qt::LeftButton);
  EXPECT_EQ(shown.TimerButton(), nullptr);
  EXPECT_EQ(shown.Pressed(), bCloseApplication);
}

TEST(Assistant, TheSendAssistantCollectsContactAndDetailsIntoTheReport) {
  TempMachineRoot root;  // the contact form remembers the user in the registry
  TIZESettings settings;  // the program's own assistants
  auto assistant = TNVAssistant::FromSettings(settings, "SendAssistant");
  ASSERT_NE(assistant, nullptr);
  EXPECT_EQ(assistant->Title(), "Send Assistant");
  EXPECT_EQ(assistant->FormNames(), (std::vector<std::string>{"ContactForm", "DetailsForm", "ScrShotForm"}));
  std::vector<std::string> shown;
  // The callback gets each form before its event loop runs. Clicking right there would be too
  // early, so the work is queued with a zero timer and runs once the form is up. With the form as
  // context object, Qt drops the call if the form is destroyed first.
  const TNVModalResult result = assistant->RunModal(nullptr, [&](TNVForm& form) {
    shown.push_back(form.Name());
    QTimer::singleShot(0, &form, [&form] {
      if (form.Name() == "ContactForm") {
        // The email is required: Continue waits for it; Skip is switched off on this form.
        EXPECT_FALSE(form.ContinueButton()->isEnabled());
        EXPECT_FALSE(form.SkipButton()->isEnabled());
        QTest::keyClicks(form.Item("NameEdit"), "Ann Lee");
        QTest::keyClicks(form.Item("EmailEdit"), "ann@example.test");
        EXPECT_TRUE(form.ContinueButton()->isEnabled());
        QTest::mouseClick(form.ContinueButton(), Qt::LeftButton);
      } else if (form.Name() == "DetailsForm") {
        QTest::keyClicks(form.Item("DetailsMemo"), "dealing the river");
        QTest::mouseClick(form.ContinueButton(), Qt::LeftButton);
      } else {
        EXPECT_TRUE(qobject_cast<QCheckBox*>(form.Item("AttachCheck"))->isChecked());
        EXPECT_EQ(form.Item("ScrShotImg")->width(), 32);  // no screenshot: the empty image
        QTest::mouseClick(form.ContinueButton(), Qt::LeftButton);
      }
    });
  });
  EXPECT_EQ(result, nvmOk);
  // Three forms in the order of the assistant's definition, each prepared once.
  EXPECT_EQ(shown, (std::vector<std::string>{"ContactForm", "DetailsForm", "ScrShotForm"}));
  TIZEFields header, sections;
  header.AcceptData();
  sections.AcceptData();
  // Values are sorted by kind: the contact fields become header lines, the error details a section
  // of their own. The last check below makes sure the details did not land in the header too.
  assistant->AddAssistantResults(header, sections);
  EXPECT_EQ(header.GetContent("contact name"), "Ann Lee");
  EXPECT_EQ(header.GetContent("contact email"), "ann@example.test");
  EXPECT_EQ(sections.GetContent("error details"), "dealing the river");
  EXPECT_EQ(header.GetContent("error details"), "");
}

TEST(Assistant, SkipPassesAFormWithoutItsValuesAndCancelEndsTheAssistant) {
  TempMachineRoot root;
  // The parts between the bars are the assistant's name, its title and then its forms in order.
  TNVAssistant assistant("SaveAssistant|Save Assistant|ContactForm|DetailsForm|NoSuchForm");
  EXPECT_EQ(assistant.FormNames().size(), 3u);  // a form without a stream has its main buttons
  // Pairs of item name and value. The entry fills the email field by itself, which is why Continue
  // is enabled without typing.
  assistant.SetCache({{"EmailEdit", "kept@example.test"}});
  EXPECT_EQ(assistant.RunModal(nullptr, [](TNVForm& form) {
    QTimer::singleShot(0, &form, [&form] {
      if (form.Name() == "ContactForm") {
        EXPECT_TRUE(form.ContinueButton()->isEnabled());  // the remembered email fills the field
        QTest::mouseClick(form.ContinueButton(), Qt::LeftButton);
      } else if (form.Name() == "DetailsForm") {
        QTest::mouseClick(form.SkipButton(), Qt::LeftButton);
      } else {
        EXPECT_EQ(form.ContinueButton()->text(), "Next >");
        QTest::mouseClick(form.ContinueButton(), Qt::LeftButton);
      }
    });
  }), nvmOk);
  // Both results come from ContactForm, with the email second. The skipped DetailsForm adds
  // nothing, and NoSuchForm has no fields to add.
  ASSERT_EQ(assistant.Results().size(), 2u);
  EXPECT_EQ(assistant.Results()[1].value, "kept@example.test");
  // Cancelling the second form ends the assistant, and the first form's values go with it.
  std::vector<std::string> shown;
  // The second run uses the same object, which still holds two results from the first, so the
  // empty list at the end shows that they were dropped as well.
  EXPECT_EQ(assistant.RunModal(nullptr, [&](TNVForm& form) {
    shown.push_back(form.Name());
    QTimer::singleShot(0, &form, [&form] {
      QTest::mouseClick(form.Name() == "ContactForm" ? form.ContinueButton() : form.CancelButton(), Qt::LeftButton);
    });
  }), nvmCancel);
  // NoSuchForm is missing because the cancel ended the run before it was prepared.
  EXPECT_EQ(shown, (std::vector<std::string>{"ContactForm", "DetailsForm"}));
  EXPECT_TRUE(assistant.Results().empty());
}

// Passing a stream is what selects console output. The stream is borrowed and must outlive the
// request, as must the header, sections and form cache that a caller may set afterwards.
PresentRequest Request(TZEShowSetting show, const std::string& assistant = "", std::ostream* out = nullptr) {
  PresentRequest r;
  r.input = Input();
  r.show = show;
  r.assistant = assistant;
  r.console = out != nullptr;
  r.out = out;
  return r;
}

TEST(PresentException, TheShowSettingChoosesWhatIsShown) {
  TempMachineRoot root;
  TIZESettings settings;  // the program's assistants
  settings.SetPropStr("ExceptMsg", "Failed: %exceptMsg%");
  settings.SetPropBool("ShowBtnVis", true);
  // Without a desktop the message and the report go to the output.
  std::ostringstream out;
  EXPECT_EQ(PresentException(settings, Request(ssFullBox, "", &out)), bNone);
  // The expected text is the filled-in message template, an empty line, the report unchanged and a
  // final newline. The message keeps its sentences on one line here.
  EXPECT_EQ(out.str(), "Failed: " + Input().exceptMessage + "\n\n" + kReport + "\n");
  // Nothing: no window at all.
  EXPECT_EQ(PresentException(settings, Request(ssNothing)), bNone);
  // The simple box with "Details".
  OnNextModal([](QWidget& w) {
    auto& box = static_cast<TExceptionBox&>(w);
    EXPECT_NE(box.Button(bShowBugReport), nullptr);
    QTest::mouseClick(box.Button(bContinueApplication), Qt::LeftButton);
  });
  EXPECT_EQ(PresentException(settings, Request(ssDetailBox)), bContinueApplication);
  // An assistant: its values go into the report and the form cache.
  TIZEFields header, sections;
  header.AcceptData();
  sections.AcceptData();
  std::vector<std::pair<std::string, std::string>> cache;
  // A named std::function, because the step has to pass itself on for the second form. It captures
  // itself by reference and so must live until both forms are done, which holds as
  // PresentException returns only after them.
  std::function<void(QWidget&)> step = [&](QWidget& w) {
    auto& form = static_cast<TNVForm&>(w);
    if (form.Name() == "ContactForm") QTest::keyClicks(form.Item("EmailEdit"), "ann@example.test");
    else QTest::keyClicks(form.Item("DetailsMemo"), "folding");
    // Armed again for the contact form alone. Doing so on the last form would leave a timer behind
    // that catches the exception box opened further down and treats it as a TNVForm.
    if (form.Name() == "ContactForm") OnNextModal(step);
    QTest::mouseClick(form.ContinueButton(), Qt::LeftButton);
  };
  OnNextModal(step);
  PresentRequest request = Request(ssAssistant, "SaveAssistant");
  request.header = &header;
  request.sections = &sections;
  request.formCache = &cache;
  // bNone although the assistant was completed: the return value names a button of the exception
  // box, and none was shown. The assistant's outcome is in the fields and the cache.
  EXPECT_EQ(PresentException(settings, request), bNone);
  EXPECT_EQ(header.GetContent("contact email"), "ann@example.test");
  EXPECT_EQ(sections.GetContent("error details"), "folding");
  EXPECT_FALSE(cache.empty());
  // An assistant that does not exist: the full box.
  OnNextModal([](QWidget& w) {
    auto& box = static_cast<TExceptionBox&>(w);
    ASSERT_NE(box.Button(bCloseApplication), nullptr);  // the full box
    QTest::mouseClick(box.Button(bCloseApplication), Qt::LeftButton);
  });
  EXPECT_EQ(PresentException(settings, Request(ssAssistant, "NoSuchAssistant")), bCloseApplication);
}

TEST(PresentException, TheHtmlPageCarriesTheMessageAndTheReport) {
  TIZESettings settings(false);
  settings.SetPropStr("TitleBar", "Cardhall");
  settings.SetPropStr("ExceptMsg", "Failed:%LF%%exceptMsg% (%exceptClass%)");
  settings.SetPropBool("ShowBtnVis", true);
  settings.SetPropBool("ContinueBtnVis", false);
  std::string page = BugReportHtmlPage(kReport, settings);
  // rfind with position 0 can match at the start only, so this is a "starts with" test.
  EXPECT_EQ(page.rfind("<html><head><title>Cardhall</title></head><body>\r\n", 0), 0u);
  // %LF% turns into an HTML break plus a line end. The page is given just the report and the
  // settings, so the message and class come from the report's header; that message is the shorter,
  // one-sentence one.
  EXPECT_NE(page.find("margin-left:4px;\">Failed:<br>\r\nAccess violation at address 0x0. (EAccessViolation)</p>"),
            std::string::npos) << page;
  // The page carries this button even though ContinueBtnVis is off.
  EXPECT_NE(page.find("&nbsp;continue application&nbsp;</button>"), std::string::npos);
  EXPECT_NE(page.find("this.style.visibility='hidden';"), std::string::npos);
  EXPECT_NE(page.find("height:100%;visibility:hidden;\">\r\n" + kReport + "</textarea>"), std::string::npos);
  settings.SetPropBool("AutoShowBugRep", true);
  page = BugReportHtmlPage(kReport, settings);
  // With the report shown from the start, the script that reveals it is left out and the text area
  // loses its hidden style.
  EXPECT_EQ(page.find("this.style.visibility"), std::string::npos);
  EXPECT_NE(page.find("height:100%;\">\r\n"), std::string::npos);
}

TEST(ReportTabsView, AnotherWindowEmbedsTheTabsAndShowsOneExceptionAfterAnother) {
  QWidget host;
  host.resize(640, 480);
  ReportTabs tabs(&host, QRect(10, 10, 400, 300));
  // The view is two pixels wider and higher than the rectangle asked for: 400 by 300 becomes 402
  // by 302, at the same position.
  EXPECT_EQ(tabs.geometry(), QRect(10, 10, 402, 302));
  EXPECT_EQ(tabs.count(), 0);
  tabs.UpdateException(kReport);
  ASSERT_EQ(tabs.count(), 3);
  EXPECT_EQ(tabs.currentIndex(), 0);
  tabs.setCurrentIndex(2);
  EXPECT_EQ(qobject_cast<QTreeWidget*>(tabs.ContentControl())->columnCount(), 4);  // the modules
  // The next exception has no modules: the nearest lower tab is shown.
  tabs.UpdateException("date/time : now\r\n\r\nmain thread ($1):\r\n00401000 x\r\n");
  // Index 2 was selected and the new report has tabs 0 and 1, so the selection moves down to 1.
  ASSERT_EQ(tabs.count(), 2);
  EXPECT_EQ(tabs.currentIndex(), 1);
  EXPECT_EQ(tabs.tabText(1), "call stack");
  // A leak report shows its first tab.
  tabs.UpdateException("allocation number : 12\r\nsize : 4\r\n\r\nmemory dump:\r\n00401000  41 42\r\n");
  // The header lines of this report get no "general" tab, unlike those of an exception report, so
  // the dump is the only one.
  ASSERT_EQ(tabs.count(), 1);
  EXPECT_EQ(tabs.tabText(0), "memory dump");
  auto* dump = qobject_cast<QTreeWidget*>(tabs.ContentControl());
  ASSERT_NE(dump, nullptr);
  EXPECT_EQ(dump->topLevelItem(0)->text(1), "41 42");
}

// A report this build wrote, in the window: a frame without a relative line shows its line under
// "line", a frame of a creator block that was aligned with its thread keeps unit, line and function,
// and the listing shows whole 64-bit addresses.
TEST(ReportTabsView, ARealReportsRowsInTheWindow) {
  // The expected rows below are taken from this recorded report; replacing the file means updating
  // their units and line numbers as well.
  const std::string report = ReadFileBytes(std::string(CARDHALL_SOURCE_DIR) + "/tests/reportui/reports/table_fault.txt");
  ASSERT_FALSE(report.empty());
  QWidget host;
  host.resize(1000, 600);
  ReportTabs tabs(&host, QRect(0, 0, 996, 596));
  tabs.UpdateException(report);
  ASSERT_EQ(tabs.tabText(1), "call stacks");
  tabs.setCurrentIndex(1);
  auto* stack = qobject_cast<QTreeWidget*>(tabs.ContentControl());
  ASSERT_NE(stack, nullptr);
  ASSERT_EQ(stack->columnCount(), 7);
  // Finds the first row whose function column matches and returns its seven cells. Without a match
  // the list is empty, mid(2) of it is empty too, and the comparison fails with a readable message
  // instead of crashing.
  const auto rowOf = [&](const QString& function) -> QStringList {
    for (int r = 0; r < stack->topLevelItemCount(); ++r)
      if (stack->topLevelItem(r)->text(6) == function) {
        QStringList cells;
        for (int c = 0; c < 7; ++c) cells << stack->topLevelItem(r)->text(c);
        return cells;
      }
    return {};
  };
  // mid(2) drops the address and the first "rel." column, leaving module, unit, line, relative
  // line and function. Here the relative line is empty and 35 still stands under "line".
  EXPECT_EQ(rowOf("main").mid(2), (QStringList{"cardhall", "service/main.cpp", "35", "", "main"}));
  EXPECT_EQ(rowOf("TTimerThread::TTimerThread()").mid(2),
            (QStringList{"cardhall", "service/TTimerThread.cpp", "36", "+8", "TTimerThread::TTimerThread()"}));
  host.show();
  Screenshot(host, "reportui_real_report_call_stacks.png");
  // The tab is looked up by its caption, since its position depends on which blocks the report
  // has. If it is absent the selection stays on the call stacks and the assertion below stops the
  // test.
  for (int t = 0; t < tabs.count(); ++t)
    if (tabs.tabText(t) == "disasm") tabs.setCurrentIndex(t);
  ASSERT_EQ(tabs.tabText(tabs.currentIndex()), "disasm");
  auto* listing = qobject_cast<QTreeWidget*>(tabs.ContentControl());
  ASSERT_NE(listing, nullptr);
  int addresses = 0;
  for (int r = 0; r < listing->topLevelItemCount(); ++r) {
    const QString address = listing->topLevelItem(r)->text(0);
    // A marker row in the listing, not an address, so it is neither measured nor counted.
    if (address == "[...]") continue;
    EXPECT_EQ(address.size(), 16) << address.toStdString();
    ++addresses;
  }
  // Without this count a listing with no address rows would pass, as the loop would have checked
  // nothing.
  EXPECT_GT(addresses, 5);
  Screenshot(host, "reportui_real_report_disasm.png");
}
