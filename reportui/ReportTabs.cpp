/*
 * Shows an error report in a tab widget and builds only the view of the selected tab. A new report
 * text is parsed into header and sections, CheckTabs makes the tab pages match the captions, and
 * CheckCurrentTab fills the selected page with a table or a read-only text. Pages start empty:
 * content_ is the single view that exists at a time, a child of its page, rebuilt when the tab or
 * its text changes. Signals are blocked while tabs come and go, so CheckCurrentTab must be called
 * afterwards.
 */
#include "reportui/ReportTabs.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A Windows colour value (red in the low byte) as Qt's colour.
QColor FromColorRef(uint32_t c) {
  // For example 0xFFF8F0 gives red 0xF0, green 0xF8 and blue 0xFF, a pale blue.
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

QFont MonospacedFont() {
  QFont font("DejaVu Sans Mono");
  // The hint lets Qt pick another fixed-width font where the named one is not installed.
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(11);
  return font;
}

}  // namespace

QWidget* CreateReportContent(const TReportView& view) {
  if (!view.IsTable()) {
    auto* edit = new QPlainTextEdit(FromUtf8(view.text));
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    if (view.monospaced) edit->setFont(MonospacedFont());
    return edit;
  }
  auto* list = new QTreeWidget;
  list->setObjectName("reportList");
  list->setColumnCount(static_cast<int>(view.columns.size()));
  QStringList captions;
  for (const TColumn& c : view.columns) captions << FromUtf8(c.caption);
  list->setHeaderLabels(captions);
  list->setHeaderHidden(!view.headers);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  if (view.monospaced) list->setFont(MonospacedFont());
  const int columns = static_cast<int>(view.columns.size());
  for (size_t r = 0; r < view.items.size(); ++r) {
    const TItem& item = view.items[r];
    auto* row = new QTreeWidgetItem;
    // The row joins the list before it is filled, because an item can span its first column only
    // once it belongs to a tree.
    list->addTopLevelItem(row);
    const std::vector<std::string> cells = view.Cells(item);
    if (cells.size() == 1 && cells[0] == ">>" && columns > 0) {
      // A remark: its whole line across the row, a title in bold.
      row->setFirstColumnSpanned(true);
      // Drops the leading ">>"; the min keeps substr from throwing when the line is shorter than
      // two characters.
      row->setText(0, FromUtf8(item.captions.substr(std::min<size_t>(2, item.captions.size()))).trimmed());
      QFont font = list->font();
      font.setBold(item.title);
      row->setFont(0, font);
      if (!item.title) row->setForeground(0, QColor(0x60, 0x60, 0x60));
      row->setFlags(Qt::ItemIsEnabled);
    } else {
      // A row with too few cells leaves its last columns blank, and surplus cells are dropped.
      for (int c = 0; c < columns && c < static_cast<int>(cells.size()); ++c) {
        row->setText(c, FromUtf8(cells[static_cast<size_t>(c)]));
        const int format = view.columns[static_cast<size_t>(c)].format;
        row->setTextAlignment(c, (format == 1 ? Qt::AlignRight : format == 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
      }
      if (item.forceColor == kRowWhite) row->setFlags(Qt::ItemIsEnabled);  // remark rows are never selected
    }
    // The stripes: every other column tinted, a row's own colour over them.
    for (int c = 0; c < columns; ++c) {
      uint32_t color = kRowWhite;
      // Without a forced colour, four columns become blue, white, red, white; a single column
      // stays white.
      if (item.forceColor) color = item.forceColor;
      else if (columns > 1 && c % 2 == 0) color = c % 4 == 0 ? kRowBlue : kRowRed;
      row->setBackground(c, FromColorRef(color));
    }
  }
  for (int c = 0; c < columns; ++c) list->resizeColumnToContents(c);
  return list;
}

ReportTabs::ReportTabs(QWidget* parent, const QRect& rect) : QTabWidget(parent) {
  if (!rect.isNull()) setGeometry(rect.adjusted(0, 0, 2, 2));
  connect(this, &QTabWidget::currentChanged, this, [this] { CheckCurrentTab(); });
}

void ReportTabs::UpdateReport(const std::string& bugReport) {
  ParseReportText(bugReport, header_, sections_);
  CheckTabs();
  CheckCurrentTab();
}

void ReportTabs::UpdateException(const std::string& bugReport) {
  const int before = currentIndex();
  ParseReportText(bugReport, header_, sections_);
  {
    const QSignalBlocker block(this);
    CheckTabs();
    // With index 4 selected before and three tabs now, tab 2 is selected; -1 becomes 0. The count
    // check keeps the clamp's upper bound from falling below its lower one.
    if (count() > 0) setCurrentIndex(IsLeakReport(header_) ? 0 : std::clamp(before, 0, count() - 1));
  }
  CheckCurrentTab();
}

void ReportTabs::CheckTabs() {
  const std::vector<std::string> captions = ReportTabCaptions(header_, sections_);
  const QSignalBlocker block(this);
  // Runs backwards so that a removal does not shift the tabs still to be checked.
  for (int i = count() - 1; i >= 0; --i)
    if (std::find(captions.begin(), captions.end(), tabText(i).toStdString()) == captions.end()) {
      QWidget* page = widget(i);
      removeTab(i);
      // Deleting the page also deletes the view inside it, so the pointer must be cleared first.
      if (page == (content_ ? content_->parentWidget() : nullptr)) content_ = nullptr;
      delete page;
    }
  // Fills the gaps from the left: with tabs A and C and captions A, B, C, B is inserted at 1 and C
  // then matches at 2.
  for (size_t i = 0; i < captions.size(); ++i)
    if (static_cast<int>(i) >= count() || tabText(static_cast<int>(i)).toStdString() != captions[i]) {
      auto* page = new QWidget;
      auto* layout = new QVBoxLayout(page);
      layout->setContentsMargins(3, 3, 3, 3);
      insertTab(static_cast<int>(i), page, FromUtf8(captions[i]));
    }
}

void ReportTabs::CheckCurrentTab() {
    const int selected = currentIndex();
  const int t = selected < 0 ? -1 : selected + (IsLeakReport(header_) ? 1 : 0);
  std::string sectionName;
  const std::string text = ReportTabText(t, header_, sections_, &sectionName);
  // An unchanged view is kept, with its scroll position and selection. The page is compared too,
  // since an inserted or removed tab can put another page at the same index.
  if (t == currentTab_ && text == currentTabContent_ && content_ && content_->parentWidget() == currentWidget()) return;
  delete content_;
  content_ = nullptr;
  if (t >= 0) {
    content_ = CreateReportContent(PrepareReportView(t, sectionName, text));
    currentWidget()->layout()->addWidget(content_);
    content_->installEventFilter(this);
    content_->show();
  }
  currentTab_ = t;
  currentTabContent_ = text;
}


bool ReportTabs::eventFilter(QObject* watched, QEvent* event) {
  // Accepting the ShortcutOverride makes Qt deliver the key as a normal KeyPress, where the
  // copying is done once. Without a clipboard function the view handles the key itself.
  if (watched == content_ && clipboardText_ && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_C && (key->modifiers() & Qt::ControlModifier)) {
      if (event->type() == QEvent::KeyPress) QApplication::clipboard()->setText(FromUtf8(clipboardText_()));
      event->accept();
      return true;
    }
  }
  return QTabWidget::eventFilter(watched, event);
}
