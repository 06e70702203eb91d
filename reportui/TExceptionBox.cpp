/*
 * Builds and runs the modal box that reports an exception, either full, as the settings configure
 * it, or simple. The constructor chooses text, buttons, focus and an optional countdown; clicks,
 * the countdown and Escape all end in Press, which runs an action beside the open box or records
 * the button and closes it. ShowExceptionBox then reads that result and may open a full box with
 * the report. Buttons are kept by their id, with null for those not offered, and most decisions
 * test these slots. The settings are held by reference and must outlive the box.
 */
#include "reportui/TExceptionBox.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "crashreport/ExceptionRouting.h"
#include "crashreport/ProcessTools.h"
#include "crashreport/TIZESettings.h"
#include "crashreport/TextTools.h"

namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }


}  // namespace

std::string BreakSentences(std::string message) {
  // Works from the end so that an inserted character does not shift positions still to be checked.
  // In a 40-character message with a full stop at index 24 and a blank at 25, the blank becomes
  // the carriage return and the line feed lands at 26. Below 30 characters the loop does not run;
  // the signed size keeps very short messages from wrapping around.
  for (int i = static_cast<int>(message.size()) - 10; i >= 20; --i)
    if (message[static_cast<size_t>(i) - 1] == '.' && static_cast<size_t>(i) < message.size() &&
        message[static_cast<size_t>(i)] == ' ') {
      message[static_cast<size_t>(i)] = '\r';
      message.insert(static_cast<size_t>(i) + 1, "\n");
    }
  return message;
}


TExceptionBox::TExceptionBox(TIZESettings& settings, const ExceptionBoxInput& input, bool defaultMsgBox,
                             bool detailsBtn, QWidget* parent)
    : QDialog(parent), settings_(settings), input_(input), defaultMsgBox_(defaultMsgBox) {
  const bool full = !defaultMsgBox;
  const bool showReport = full && settings.GetPropBool("AutoShowBugRep");
  const std::string broken = BreakSentences(input.exceptMessage);
  std::string text;
  // A frozen application gets its own text even in the simple box; otherwise the simple box shows
  // the bare message without a template.
  if (input.frozen) {
    text = ExpandMessageVars(settings.GetPropText("FrozenMsg"), input.exceptClass, "", "", broken);
  } else if (full) {
    text = ExpandMessageVars(settings.GetPropText("ExceptMsg"), input.exceptClass, "", "", broken);
  } else {
    text = broken;
  }
  setWindowTitle(Q(full ? settings.GetPropStr("TitleBar") : input.programName));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setModal(true);

  // The focused button: the automatic actions before the configured one.
  int focused = settings.GetPropInt("FocusedBtn");
  if (AutoActionDue(settings.GetPropInt("AutoClose")) && settings.GetPropBool("CloseBtnVis")) focused = bCloseApplication;
  else if (AutoActionDue(settings.GetPropInt("AutoRestart")) && settings.GetPropBool("RestartBtnVis")) focused = bRestartApplication;
  else if (settings.GetPropBool("AutoContinue") && settings.GetPropBool("ContinueBtnVis") && input.canContinue)
    focused = bContinueApplication;
  // Stored before the simple box overrides the local value, so the settings keep the full box's
  // choice for when it opens after "Details".
  settings.SetPropInt("FocusedBtn", focused);
  if (!full) focused = bContinueApplication;

  auto* icon = new QLabel;
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  auto* message = new QLabel(Q(text));
  message->setObjectName("message");
  message->setWordWrap(true);
  message->setMinimumWidth(320);
  message->setTextInteractionFlags(Qt::TextSelectableByMouse);

  struct Spec {
    TZEButton id;
    bool shown;
    const char* caption;
  };
  // The ids also index images and buttons_, so all three must keep the same seven positions. The
  // show button is left out of a full box that already contains the report.
  const Spec specs[] = {
      {bSendBugReport, full && settings.GetPropBool("SendBtnVis"), "SendBtnTxt"},
      {bSaveBugReport, full && settings.GetPropBool("SaveBtnVis"), "SaveBtnTxt"},
      {bPrintBugReport, full && settings.GetPropBool("PrintBtnVis"), "PrintBtnTxt"},
      {bShowBugReport, (full && settings.GetPropBool("ShowBtnVis") && !showReport) || (!full && detailsBtn),
       full ? "ShowBtnTxt" : "DetailsBtnTxt"},
      {bContinueApplication, !full || settings.GetPropBool("ContinueBtnVis"), full ? "ContinueBtnTxt" : "OkBtnTxt"},
      {bRestartApplication, full && settings.GetPropBool("RestartBtnVis"), "RestartBtnTxt"},
      {bCloseApplication, full && settings.GetPropBool("CloseBtnVis"), "CloseBtnTxt"},
  };
  // Each button's image (the platform's own pictures for send, save, print, show, continue,
  // restart and close).
  const QStyle::StandardPixmap images[7] = {QStyle::SP_ArrowForward,  QStyle::SP_DialogSaveButton,
                                            QStyle::SP_FileIcon,      QStyle::SP_FileDialogDetailedView,
                                            QStyle::SP_DialogYesButton, QStyle::SP_BrowserReload,
                                            QStyle::SP_DialogCloseButton};
  buttons_.assign(7, nullptr);
  for (const Spec& s : specs) {
    if (!s.shown) continue;
    auto* b = new QPushButton(Q(settings.GetPropStr(s.caption)));
    if (full) b->setIcon(style()->standardIcon(images[s.id]));
    b->setObjectName(QString("button%1").arg(static_cast<int>(s.id)));
    b->setMinimumHeight(full ? (settings.GetPropBool("UglyBtns") ? 26 : 22) : 23);
    if (!full) b->setMinimumWidth(79);
    // The id is captured by value because the table is local to the constructor, while the click
    // comes later.
    connect(b, &QPushButton::clicked, this, [this, id = s.id] { Press(id); });
    buttons_[static_cast<size_t>(s.id)] = b;
  }
  // Continuing is not offered when the exception cannot continue and there is another way out.
  if (QPushButton* c = buttons_[bContinueApplication];
      c && !input.canContinue && (buttons_[bRestartApplication] || buttons_[bCloseApplication])) {
    // The button stays in its slot and still counts in the arrangement below. When it is the only
    // way out it remains enabled, and Press turns it into closing.
    c->setEnabled(false);
    c->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));
  }
  // If the wanted button is not shown, focused_ stays bNone and reject() looks for another way
  // out.
  if (focused >= 0 && focused < 7 && buttons_[static_cast<size_t>(focused)]) {
    focused_ = static_cast<TZEButton>(focused);
    buttons_[static_cast<size_t>(focused)]->setDefault(true);
    buttons_[static_cast<size_t>(focused)]->setFocus();
  }

  // The arrangement: continue, restart and close stand in a column at the right when another
  // button stands in the bottom row; otherwise every button stands in one row, right-aligned.
  const int right = (buttons_[4] ? 1 : 0) + (buttons_[5] ? 1 : 0) + (buttons_[6] ? 1 : 0);
  const bool anyLeft = buttons_[0] || buttons_[1] || buttons_[2] || buttons_[3];
  // Send with restart and close gives the column; send with close alone has only one button on the
  // right, so both share the row.
  const bool stacked = full && right > 1 && anyLeft;
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addWidget(message, 1);
  auto* root = new QVBoxLayout(this);
  auto* bottom = new QHBoxLayout;
  bottom->setObjectName("bottomRow");
  if (stacked) {
    auto* column = new QVBoxLayout;
    column->setObjectName("rightColumn");
    for (int id = 4; id < 7; ++id)
      if (buttons_[static_cast<size_t>(id)]) column->addWidget(buttons_[static_cast<size_t>(id)]);
    column->addStretch();
    top->addLayout(column);
    for (int id = 0; id < 4; ++id)
      if (buttons_[static_cast<size_t>(id)]) bottom->addWidget(buttons_[static_cast<size_t>(id)]);
    bottom->addStretch();
  } else {
    bottom->addStretch();
    for (QPushButton* b : buttons_)
      if (b) bottom->addWidget(b);
    // A stretch on both sides centres the simple box's buttons; the full box has only the left one
    // and stays right-aligned.
    if (!full) bottom->addStretch();
  }
  root->addLayout(top);
  root->addLayout(bottom);
  if (showReport) {
    // Created without a parent; adding it to the layout below makes the box its owner.
    tabs_ = new ReportTabs;
    tabs_->setObjectName("tabs");
    tabs_->SetClipboardText([this] { return ClipboardText(); });
    root->addWidget(tabs_, 1);
    UpdateReport(input.bugReport);
    resize(720, 560);
  }

  // Only the box that shows the report can be resized.
  if (!showReport) root->setSizeConstraint(QLayout::SetFixedSize);

  // The countdown presses a button after "AutoDelay" seconds (never while that is 0).
  if (full) {
    // Same order of precedence as for the focus above, but tested against the buttons that really
    // exist.
    if (AutoActionDue(settings.GetPropInt("AutoClose")) && buttons_[bCloseApplication]) timerBtn_ = buttons_[bCloseApplication];
    else if (AutoActionDue(settings.GetPropInt("AutoRestart")) && buttons_[bRestartApplication]) timerBtn_ = buttons_[bRestartApplication];
    else if (settings.GetPropBool("AutoContinue") && buttons_[bContinueApplication] && input.canContinue)
      timerBtn_ = buttons_[bContinueApplication];
  }
  if (timerBtn_) {
    countdown_ = new QTimer(this);
    countdown_->setInterval(10);
    connect(countdown_, &QTimer::timeout, this, [this] { CountdownTick(); });
    countdownClock_.start();
    countdown_->start();
  }
}

void TExceptionBox::CountdownTick() {
  // Read at each tick, so a changed delay takes effect while the countdown runs.
  const int64_t delay = settings_.GetPropInt("AutoDelay");
  if (!timerBtn_ || delay <= 0) return;
  // At least 1, since a width of 0 would keep x at 0 and the button would never be pressed.
  const int w = std::max(1, timerBtn_->width());
  // The elapsed time as a pixel position on the button, rounded to the nearest. With a delay of 10
  // seconds and a width of 100, 5000 ms give 505000 / 10000 = 50; the press comes once x reaches
  // 101, at about 10050 ms.
  const int64_t x = (countdownClock_.elapsed() * w + delay * 500) / (delay * 1000);
  if (x > w) {
    // StopCountdown clears timerBtn_, so the button is remembered for the click.
    QPushButton* b = timerBtn_;
    StopCountdown();
    b->click();
    return;
  }
  // The marker: the part of the button the countdown has passed is shaded.
  const double f = std::min(0.999, static_cast<double>(x) / w);
  // The two stops lie 0.001 apart to give a sharp edge; the cap at 0.999 keeps the second from
  // passing 1.
  timerBtn_->setStyleSheet(QString("QPushButton { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #d8d8d8, "
                                   "stop:%1 #d8d8d8, stop:%2 palette(button), stop:1 palette(button)); }")
                               .arg(f)
                               .arg(f + 0.001));
}

// May be called repeatedly or with no countdown at all. Clearing timerBtn_ also makes a late tick
// return at once.
void TExceptionBox::StopCountdown() {
  if (countdown_) countdown_->stop();
  if (timerBtn_) timerBtn_->setStyleSheet({});
  timerBtn_ = nullptr;
}

QPushButton* TExceptionBox::Button(TZEButton which) const {
  return which >= 0 && which < 7 ? buttons_[static_cast<size_t>(which)] : nullptr;
}

void TExceptionBox::Press(TZEButton which) {
  // Any press ends the countdown, so no automatic action follows the user's choice.
  StopCountdown();
  if (which == bShowBugReport) {
    DoDetails();
    return;
  }
  // Send, save and print run beside the box and leave it open.
  if (which == bSendBugReport || which == bSaveBugReport || which == bPrintBugReport) {
    pressed_ = which;
    if (input_.action) input_.action(which, this);
    return;
  }
  // Continuing after an exception that cannot continue closes the application.
  pressed_ = which == bContinueApplication && !input_.canContinue ? bCloseApplication : which;
  // Ends exec() in ShowExceptionBox, which then asks for Pressed().
  accept();
}

void TExceptionBox::BugReportChanged(const std::string& bugReport) {
  // The lambda carries its own copy of the text, because it runs later from the event loop of the
  // box's thread.
  QMetaObject::invokeMethod(this, [this, bugReport] { UpdateReport(bugReport); }, Qt::QueuedConnection);
}

void TExceptionBox::DoDetails() {
  StopCountdown();
  // This flag, not the pressed button, is what makes ShowExceptionBox open the full box.
  reshow_ = true;
  pressed_ = bShowBugReport;
  accept();
}

void TExceptionBox::CloseMainWnd() {
  StopCountdown();
  // Calls done() directly, since reject() is overridden to press a button.
  done(QDialog::Rejected);
}

// Closes through Press and accept(), not through QDialog's own reject(). A focused send, save,
// print or show button does not count as a way out, so Escape with send focused takes continue if
// possible, then close, then restart.
void TExceptionBox::reject() {
  // The focused button's action (as the settings name it), else the first way out the box offers.
  TZEButton action = focused_ >= bContinueApplication ? focused_ : bNone;
  if (action == bNone) {
    if (buttons_[bContinueApplication] && input_.canContinue) action = bContinueApplication;
    else if (buttons_[bCloseApplication]) action = bCloseApplication;
    else if (buttons_[bRestartApplication]) action = bRestartApplication;
    else action = bCloseApplication;
  }
  Press(action);
}

void TExceptionBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  raise();
  activateWindow();
  // Focus is set again once the window is shown; Button() returns null for bNone.
  if (QPushButton* b = Button(focused_)) b->setFocus();
}

std::string TExceptionBox::ClipboardText() const {
  // Takes the message as it was passed in, without the line breaks or the template of the
  // displayed text.
  return settings_.GetPropBool("AutoShowBugRep") && !defaultMsgBox_ ? input_.bugReport : input_.exceptMessage;
}

void TExceptionBox::keyPressEvent(QKeyEvent* event) {
  // Serves Ctrl+C outside the report view; inside it, the event filter of ReportTabs copies the
  // same text.
  if (event->key() == Qt::Key_C && (event->modifiers() & Qt::ControlModifier)) {
    QApplication::clipboard()->setText(Q(ClipboardText()));
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TExceptionBox::UpdateReport(const std::string& bugReport) {
  // Stored even without tabs, so that the clipboard text follows the report.
  input_.bugReport = bugReport;
  if (tabs_) tabs_->UpdateReport(bugReport);
}

TZEButton ShowExceptionBox(TIZESettings& settings, ExceptionBoxInput input, int mode) {
  TZEButton pressed = bNone;
  bool reshow = false;
  {
    // The inner scope destroys this box before a second one can open.
    TExceptionBox box(settings, input, mode != 0, mode == 2);
    box.exec();
    pressed = box.Pressed();
    reshow = box.Reshow();
  }
  // Mode 3 does not reopen and simply returns the pressed button.
  if ((mode == 0 || mode == 2) && reshow) {
    // Details: the full box again, with the report and no automatic actions.
    settings.SetPropBool("AutoShowBugRep", true);
    settings.SetPropBool("AutoContinue", false);
    settings.SetPropInt("AutoRestart", 0);
    settings.SetPropInt("AutoClose", 0);
    // The second box already shows the report and so has no show button. The settings changed
    // above are the caller's and stay changed after the return.
    return ShowExceptionBox(settings, std::move(input), 0);
  }
  return pressed;
}
