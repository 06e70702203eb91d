#pragma once
// The report's tabs: "general" with the header fields, the call stacks of all threads, and one tab
// per further section, each shown as a list view with the columns its text holds (or as plain
// text). The exception box shows them below its message; another window may embed them alone.
#include <QTabWidget>
#include <functional>
#include <string>

#include "reportui/ReportListView.h"

class ReportTabs : public QTabWidget {
 public:
  // Embedded: placed at rect (each side 2 pixels larger) inside parent; empty until a report comes.
  ReportTabs(QWidget* parent = nullptr, const QRect& rect = {});

  // The report changed: the tabs follow it, the selected one stays.
  void UpdateReport(const std::string& bugReport);
  // Another exception's report: the tabs are made for it and, when none is selected then, the
  // first tab of a leak report, else the one of the same index as before or the nearest lower.
  void UpdateException(const std::string& bugReport);
  // The control that shows the selected tab: a list view, or a read-only text.
  QWidget* ContentControl() const { return content_; }
  // What Ctrl+C in the content puts on the clipboard (the box's text, not a cell's).
  void SetClipboardText(std::function<std::string()> text) { clipboardText_ = std::move(text); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CheckTabs();
  void CheckCurrentTab();

  QWidget* content_ = nullptr;
  int currentTab_ = -1;
  std::string currentTabContent_;
  TReportFields header_, sections_;
  std::function<std::string()> clipboardText_;
};

// The list view of one prepared tab (a table), or a read-only text when it is none.
QWidget* CreateReportContent(const TReportView& view);
