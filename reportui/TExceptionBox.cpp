#include "reportui/TExceptionBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "crashreport/ProcessTools.h"
#include "crashreport/TIZESettings.h"
#include "crashreport/TextTools.h"

namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The report's lines (CR LF or LF).
std::vector<std::string> ReportLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string BreakSentences(std::string message) {
  for (int i = static_cast<int>(message.size()) - 10; i >= 20; --i)
    if (message[static_cast<size_t>(i) - 1] == '.' && static_cast<size_t>(i) < message.size() &&
        message[static_cast<size_t>(i)] == ' ') {
      message[static_cast<size_t>(i)] = '\r';
      message.insert(static_cast<size_t>(i) + 1, "\n");
    }
  return message;
}

std::vector<std::pair<std::string, std::string>> ReportTabs(const std::string& bugReport) {
  std::vector<std::pair<std::string, std::string>> tabs;
  const std::vector<std::string> lines = ReportLines(bugReport);
  size_t i = 0;
  std::string header;
  for (; i < lines.size() && !lines[i].empty(); ++i) header += lines[i] + "\r\n";
  if (!header.empty() && !StartsWith(header, "allocation number")) tabs.push_back({"general", header});
  while (i < lines.size()) {
    for (; i < lines.size() && lines[i].empty(); ++i) {
    }
    if (i >= lines.size()) break;
    std::string title = lines[i++];
    if (!title.empty() && title.back() == ':') title.pop_back();
    std::string text;
    for (; i < lines.size() && !lines[i].empty(); ++i) text += lines[i] + "\r\n";
    tabs.push_back({title, text});
  }
  return tabs;
}

TExceptionBox::TExceptionBox(TIZESettings& settings, const ExceptionBoxInput& input, bool defaultMsgBox,
                             bool detailsBtn, QWidget* parent)
    : QDialog(parent), defaultMsgBox_(defaultMsgBox) {
  const bool full = !defaultMsgBox;
  const bool showReport = full && settings.GetPropBool("AutoShowBugRep");
  const std::string broken = BreakSentences(input.exceptMessage);
  std::string text;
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

  auto* icon = new QLabel;
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  auto* message = new QLabel(Q(text));
  message->setObjectName("message");
  message->setWordWrap(true);
  message->setTextInteractionFlags(Qt::TextSelectableByMouse);

  // Which buttons: the settings for a full box, "OK" (and "Details") for a simple one.
  struct Spec {
    TZEButton id;
    bool shown;
    const char* caption;
  };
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
  buttons_.assign(7, nullptr);
  auto* buttonBox = full ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
  if (!full) buttonBox->addStretch();
  for (const Spec& s : specs) {
    if (!s.shown) continue;
    auto* b = new QPushButton(Q(settings.GetPropStr(s.caption)));
    b->setObjectName(QString("button%1").arg(static_cast<int>(s.id)));
    b->setMinimumHeight(full ? (settings.GetPropBool("UglyBtns") ? 26 : 22) : 23);
    // Continuing is not offered after an exception that cannot continue.
    if (s.id == bContinueApplication && full && !input.canContinue) b->setEnabled(false);
    connect(b, &QPushButton::clicked, this, [this, id = s.id] { Press(id); });
    buttons_[static_cast<size_t>(s.id)] = b;
    buttonBox->addWidget(b);
  }
  // The focused button: the configured one, unless the automatic actions name another.
  int focused = settings.GetPropInt("FocusedBtn");
  if (focused >= 0 && focused < 7 && buttons_[static_cast<size_t>(focused)]) {
    buttons_[static_cast<size_t>(focused)]->setDefault(true);
    buttons_[static_cast<size_t>(focused)]->setFocus();
  }
  if (full) buttonBox->addStretch();

  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addWidget(message, 1);
  auto* root = new QVBoxLayout(this);
  if (full) {
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addLayout(top);
    if (showReport) {
      tabs_ = new QTabWidget;
      tabs_->setObjectName("tabs");
      left->addWidget(tabs_, 1);
      UpdateReport(input.bugReport);
    } else {
      left->addStretch();
    }
    row->addLayout(left, 1);
    row->addLayout(buttonBox);
    root->addLayout(row);
    if (showReport) resize(720, 480);
  } else {
    root->addLayout(top);
    root->addLayout(buttonBox);
  }
}

QPushButton* TExceptionBox::Button(TZEButton which) const {
  return which >= 0 && which < 7 ? buttons_[static_cast<size_t>(which)] : nullptr;
}

void TExceptionBox::Press(TZEButton which) {
  pressed_ = which;
  if (which == bShowBugReport) reshow_ = true;
  // Send, save and print leave the box open (their actions run beside it) in the full box.
  if (!defaultMsgBox_ && (which == bSendBugReport || which == bSaveBugReport || which == bPrintBugReport)) return;
  accept();
}

void TExceptionBox::UpdateReport(const std::string& bugReport) {
  if (!tabs_) return;
  const int current = tabs_->currentIndex();
  while (tabs_->count() > 0) {
    QWidget* w = tabs_->widget(0);
    tabs_->removeTab(0);
    delete w;
  }
  for (const auto& [title, text] : ReportTabs(bugReport)) {
    if (title == "general") {
      // The header as a two-column list: field and value.
      auto* list = new QTreeWidget;
      list->setColumnCount(2);
      list->setHeaderLabels({"field", "value"});
      list->setRootIsDecorated(false);
      list->setAlternatingRowColors(true);
      for (const std::string& line : ReportLines(text)) {
        const size_t colon = line.find(':');
        if (line.empty() || colon == std::string::npos) continue;
        list->addTopLevelItem(
            new QTreeWidgetItem(QStringList{Q(TrimBlanks(line.substr(0, colon))), Q(TrimBlanks(line.substr(colon + 1)))}));
      }
      list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
      tabs_->addTab(list, Q(title));
    } else {
      auto* edit = new QPlainTextEdit(Q(text));
      edit->setReadOnly(true);
      edit->setLineWrapMode(QPlainTextEdit::NoWrap);
      edit->setFont(QFont("DejaVu Sans Mono", 9));
      tabs_->addTab(edit, Q(title));
    }
  }
  if (current >= 0 && current < tabs_->count()) tabs_->setCurrentIndex(current);
}

TZEButton ShowExceptionBox(TIZESettings& settings, ExceptionBoxInput input, int mode) {
  TZEButton pressed = bNone;
  bool reshow = false;
  {
    TExceptionBox box(settings, input, mode != 0, mode == 2);
    box.exec();
    pressed = box.Pressed();
    reshow = box.Reshow();
  }
  if ((mode == 0 || mode == 2) && reshow) {
    // Details: the full box again, with the report and no automatic actions.
    settings.SetPropBool("AutoShowBugRep", true);
    settings.SetPropBool("AutoContinue", false);
    settings.SetPropInt("AutoRestart", 0);
    settings.SetPropInt("AutoClose", 0);
    return ShowExceptionBox(settings, std::move(input), 0);
  }
  return pressed;
}
