#include "reportui/TNVForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "crashreport/TextTools.h"

namespace {

QString Text(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// A head label: ends with ":" or "?" (its field follows closely).
bool IsHeadLabel(const std::string& caption) {
  return !caption.empty() && (caption.back() == ':' || caption.back() == '?');
}

}  // namespace

TNVForm::TNVForm(const TNVFormDef& def, const std::string& title, int step, int steps, QWidget* parent)
    : QDialog(parent), name_(def.name) {
  setWindowTitle(Text(title));
  setObjectName(Text(def.name));
  auto* root = new QVBoxLayout(this);
  auto* heading = new QLabel(Text(PropertyText(def.properties, "Message")));
  heading->setObjectName("heading");
  QFont bold = heading->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  heading->setFont(bold);
  auto* stepLabel = new QLabel(QString("%1 / %2").arg(step).arg(steps));
  auto* head = new QHBoxLayout;
  head->addWidget(heading, 1);
  head->addWidget(stepLabel);
  root->addLayout(head);
  root->addSpacing(8);
  const int minWidth = static_cast<int>(ParseInt(false, PropertyText(def.properties, "MinWidth")));
  setMinimumWidth(std::max(minWidth, 360));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  std::string previousCaption;
  for (const TNVItemDef& item : def.items) {
    const auto prop = [&](const char* name) { return PropertyText(item.properties, name); };
    const bool enabled = prop("Enabled").empty() || TextToBool(prop("Enabled"));
    Entry e{item.className, item.name, prop("OutputName"),
            FindTextCI("ownSection", prop("OutputType")) > 0 ? otOwnSection : otHeader, true, nullptr};
    const std::string caption = prop("Caption").empty() ? (item.className == "INVCheckBox" ? prop("Text") : item.name)
                                                        : prop("Caption");
    if (item.className == "INVButton") {
      auto* b = new QPushButton(Text(caption));
      const bool visible = prop("Visible").empty() || TextToBool(prop("Visible"));
      b->setVisible(visible);
      e.control = b;
      int index = item.name == "ContinueBtn" ? 0 : item.name == "SkipBtn" ? 1 : item.name == "CancelBtn" ? 2 : -1;
      if (index >= 0) {
        main_[index] = b;
        b->setMinimumWidth(85);
        if (visible) buttons->addWidget(b);  // an invisible main button leaves no gap
        const TNVModalResult results[] = {nvmOk, nvmSkip, nvmCancel};
        connect(b, &QPushButton::clicked, this, [this, r = results[index]] { Finish(r); });
      } else {
        root->addWidget(b, 0, Qt::AlignLeft);
      }
    } else if (item.className == "INVLabel") {
      auto* l = new QLabel(Text(caption));
      l->setWordWrap(true);
      e.control = l;
      root->addWidget(l);
      previousCaption = caption;
      if (IsHeadLabel(caption)) root->addSpacing(-2);
    } else if (item.className == "INVEdit") {
      const int lines = std::max<int>(1, static_cast<int>(ParseInt(false, prop("Lines"))));
      std::string text = prop("Text");
      ReplaceText(text, "%lf%", "\r\n", false);
      e.optional = TextToBool(prop("Optional"));
      // A single-line edit cannot make a section of its own.
      if (lines <= 1 && e.outputType == otOwnSection && FindTextCI("nvo", prop("OutputType")) == 0) e.outputType = otHeader;
      if (lines > 1) {
        auto* edit = new QPlainTextEdit(Text(text));
        edit->setMinimumHeight(edit->fontMetrics().height() * lines + 8);
        connect(edit, &QPlainTextEdit::textChanged, this, [this] { CheckContinue(); });
        e.control = edit;
      } else {
        auto* edit = new QLineEdit(Text(text));
        connect(edit, &QLineEdit::textChanged, this, [this] { CheckContinue(); });
        e.control = edit;
      }
      root->addWidget(e.control);
    } else if (item.className == "INVCheckBox") {
      auto* c = new QCheckBox(Text(caption));
      c->setChecked(TextToBool(prop("Checked")));
      e.control = c;
      root->addWidget(c);
    } else if (item.className == "INVImage") {
      int w = static_cast<int>(ParseInt(false, prop("Width"))), h = static_cast<int>(ParseInt(false, prop("Height")));
      QPixmap pixmap;
      if (!prop("File").empty()) pixmap.load(Text(prop("File")));
      if (w == 0) w = pixmap.isNull() ? 32 : pixmap.width();
      if (h == 0) h = pixmap.isNull() ? 32 : pixmap.height();
      auto* image = new QLabel;
      image->setFixedSize(w + (TextToBool(prop("Clickable")) ? 6 : 0) + (TextToBool(prop("Border")) ? 2 : 0),
                          h + (TextToBool(prop("Clickable")) ? 6 : 0) + (TextToBool(prop("Border")) ? 2 : 0));
      if (TextToBool(prop("Border"))) image->setFrameStyle(QFrame::Box | QFrame::Plain);
      if (!pixmap.isNull()) image->setPixmap(pixmap.scaled(w, h, Qt::KeepAspectRatio));
      e.control = image;
      root->addWidget(image);
    }
    if (e.control) {
      e.control->setObjectName(Text(item.name));
      if (!enabled) e.control->setEnabled(false);
    }
    entries_.push_back(e);
  }
  root->addStretch();
  root->addSpacing(9);
  root->addLayout(buttons);
  if (const std::string active = PropertyText(def.properties, "ActiveControl"); !active.empty()) {
    if (QWidget* w = Item(active)) w->setFocus();
  }
  CheckContinue();
}

QWidget* TNVForm::Item(const std::string& name) const {
  for (const Entry& e : entries_)
    if (TextEqualsCI(e.name, name)) return e.control;
  return nullptr;
}

bool TNVForm::AllowsContinue() const {
  for (const Entry& e : entries_) {
    if (e.className != "INVEdit" || e.optional) continue;
    const QString text = qobject_cast<QLineEdit*>(e.control) ? qobject_cast<QLineEdit*>(e.control)->text()
                                                             : qobject_cast<QPlainTextEdit*>(e.control)->toPlainText();
    if (text.trimmed().isEmpty()) return false;
  }
  return true;
}

void TNVForm::CheckContinue() {
  if (main_[0]) main_[0]->setEnabled(AllowsContinue());
}

std::vector<TNVResult> TNVForm::Results() const {
  std::vector<TNVResult> out;
  for (const Entry& e : entries_) {
    if (e.outputName.empty()) continue;
    std::string value;
    if (auto* line = qobject_cast<QLineEdit*>(e.control)) value = Utf8(line->text());
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(e.control)) value = Utf8(memo->toPlainText());
    else if (auto* check = qobject_cast<QCheckBox*>(e.control)) value = check->isChecked() ? "1" : "0";
    else continue;
    out.push_back({e.outputName, value, e.outputType});
  }
  return out;
}

void TNVForm::ApplyCache(const std::vector<std::pair<std::string, std::string>>& cache) {
  for (const auto& [name, value] : cache) {
    QWidget* w = Item(name);
    if (auto* line = qobject_cast<QLineEdit*>(w)) line->setText(Text(value));
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) memo->setPlainText(Text(value));
    else if (auto* check = qobject_cast<QCheckBox*>(w)) check->setChecked(TextToBool(value));
  }
  CheckContinue();
}

void TNVForm::Finish(TNVModalResult result) {
  if (result == nvmOk && !AllowsContinue()) return;
  result_ = result;
  if (result == nvmCancel) reject();
  else accept();
}
