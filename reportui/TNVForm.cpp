/*
 * Builds a dialog page from a form definition, lays it out in pixels, paints its background and
 * frames, and runs it modally. The constructor turns item definitions into entries that hold their
 * Qt controls; the first three positions are the main buttons, so layout, validation and frame
 * painting start at index 3. Qt signals end in Fire, which tells the form's own handler first and
 * the assistant's second. RunModal lays the page out again before showing it, Finish records the
 * outcome, and Results then reads the values from the controls while the form still exists.
 */
#include "reportui/TNVForm.h"

#include <QApplication>
#include <array>
#include <mutex>
#include <QCheckBox>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "crashreport/TINVBitmap.h"
#include "crashreport/TextTools.h"
#include "reportui/AssistantHandlers.h"

namespace {

QString Text(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// Sizes are in pixels, not points, because Layout and the painting code combine text measurements
// with fixed pixel distances.
QFont FormFont(int pixels, bool bold) {
  QFont font("DejaVu Sans");
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// Each channel raised (or lowered) by the step's channel and held at 255 (or 0).
QColor Shift(const QColor& c, int step, bool lighten) {
  // With a step of 16, 250 is raised to 255 and 10 is lowered to 0. Without the limits the sum
  // could leave the range QColor accepts and give an invalid colour.
  const auto f = [&](int v) { return lighten ? std::min(255, v + step) : std::max(0, v - step); };
  return QColor(f(c.red()), f(c.green()), f(c.blue()));
}

// Moves each channel about halfway to white: 0 becomes 128, 192 becomes 224 and 255 stays 255, so
// no clamping is needed.
QColor LightTint(const QColor& face) { return QColor(128 + face.red() / 2, 128 + face.green() / 2, 128 + face.blue() / 2); }

QImage ImageOf(const TINVBitmap& bitmap) {
  QImage image(bitmap.GetWidth(), bitmap.GetHeight(), QImage::Format_RGB32);
  // Format_RGB32 expects the top byte to be 0xFF, so it is set on each pixel here; BitmapOf masks
  // it off again on the way back.
  for (int y = 0; y < bitmap.GetHeight(); ++y)
    for (int x = 0; x < bitmap.GetWidth(); ++x) image.setPixel(x, y, 0xFF000000u | bitmap.Pixel(x, y));
  return image;
}

// Converting to RGB32 first gives one known pixel layout whatever the source format was. The
// result is null when no bitmap of that size can be created.
std::shared_ptr<TINVBitmap> BitmapOf(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  auto bitmap = TINVBitmap::CreateDibBitmap(rgb.width(), rgb.height());
  if (!bitmap) return nullptr;
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) bitmap->SetPixel(x, y, rgb.pixel(x, y) & 0xFFFFFF);
  return bitmap;
}

// A main button drawn as the assistants draw theirs: a face of fine horizontal lines tinted by the
// button (continue green, skip blue, any other red), black with a dotted frame while focused.
class MainButton : public QPushButton {
 public:
  MainButton(const QString& text, const std::string& name, QWidget* parent) : QPushButton(text, parent) {
    // The shade per line as red, green and blue steps, and the focus frame's colour.
    if (name == "ContinueBtn") {
      // In the normal state these steps are subtracted going down the face, so the channel with
      // the smallest step stays strongest. Here red and blue fall by 2 and green by 1, which
      // leaves a green tint.
      shade_ = {2, 1, 2};
      frame_ = QColor(0x80, 0xA0, 0x80);
    } else if (name == "SkipBtn") {
      shade_ = {2, 2, 1};
      frame_ = QColor(0x80, 0x80, 0xA0);
    } else {
      shade_ = {1, 2, 2};
      frame_ = QColor(0xA0, 0x80, 0x80);
    }
  }
  bool ownerDraw = true;

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!ownerDraw) {
      QPushButton::paintEvent(event);
      return;
    }
    QPainter p(this);
    const QRect r = rect();
    const QColor face = palette().color(QPalette::Button);
    QFont font = FormFont(15, false);
    p.setFont(font);
    // Draws one line per row in either direction; the sign of step decides which end test applies.
    // When darkenEveryOtherRow is set, the colour changes only after odd rows, so lines come in
    // pairs: with steps of -2, -1, -2 from white, rows 0 and 1 are 255, 255, 255 and rows 2 and 3
    // are 253, 254, 253.
    const auto lines = [&](int from, int to, int step, int left, int right, QColor color, bool darkenEveryOtherRow,
                           int r0, int g0, int b0) {
      int row = 0;
      for (int y = from; step > 0 ? y <= to : y >= to; y += step, ++row) {
        p.setPen(color);
        p.drawLine(left, y, right, y);
        if (!darkenEveryOtherRow || row % 2 == 1)
          color = QColor(std::clamp(color.red() + r0, 0, 255), std::clamp(color.green() + g0, 0, 255),
                         std::clamp(color.blue() + b0, 0, 255));
      }
    };
    // The disabled state is tested first, so it decides the look before focus is considered.
    if (!isEnabled()) {
      p.fillRect(r, face);
      p.fillRect(r.adjusted(2, 2, -2, -2), Shift(face, 16, true));
      // White, engraved by a shadow so that it stays readable on a light face.
      p.setPen(palette().color(QPalette::Dark));
      p.drawText(r.translated(1, 1), Qt::AlignCenter, text());
      p.setPen(Qt::white);
      p.drawText(r, Qt::AlignCenter, text());
    } else if (hasFocus()) {
      p.fillRect(r, Qt::black);
      // Turns the darkening steps into brightening ones: a shade of 2 gives 0 and a shade of 1
      // gives 3. For the shades 2, 1, 2 only green grows, by 3 a row, from black at the bottom
      // towards the top.
      const int grow[3] = {6 - 3 * shade_[0], 6 - 3 * shade_[1], 6 - 3 * shade_[2]};
      lines(r.bottom() - 3, r.top() + 2, -1, r.left() + 2, r.right() - 2, Qt::black, false, grow[0], grow[1], grow[2]);
      p.setPen(QPen(frame_, 1, Qt::DotLine));
      p.drawRect(r.adjusted(3, 3, -4, -4));
      p.setPen(palette().color(QPalette::Base));
      p.drawText(r, Qt::AlignCenter, text());
    } else {
      p.fillRect(r, palette().color(QPalette::Dark));
      p.fillRect(r.adjusted(2, 2, -2, -2), face);
      lines(r.top() + 3, r.bottom() - 4, 1, r.left() + 3, r.right() - 3, Qt::white, true, -shade_[0], -shade_[1], -shade_[2]);
      p.setPen(Qt::white);
      // Drawing the text in white at the eight neighbouring positions gives it a one-pixel
      // outline; the real text must come last to lie on top.
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          if (dx || dy) p.drawText(r.translated(dx, dy), Qt::AlignCenter, text());
      p.setPen(palette().color(QPalette::Text));
      p.drawText(r, Qt::AlignCenter, text());
    }
  }

 private:
  std::array<int, 3> shade_{};
  QColor frame_;
};

// A caption such as "Name:" introduces the item below it. Layout also requires it to fit on one
// line before it treats the label as a heading.
bool IsHeadCaption(const std::string& caption) {
  return !caption.empty() && (caption.back() == ':' || caption.back() == '?');
}

}  // namespace

std::shared_ptr<TINVBitmap> LoadBitmapFile(const std::string& fileName) {
  QImage image;
  if (!image.load(Text(fileName))) return nullptr;
  return BitmapOf(image);
}

namespace {

std::mutex formHandlersLock;
std::vector<std::pair<std::string, TNVActionHandler>> formHandlers;

// Takes what follows the last dot: "a.b.c" gives "c", and a name without a dot is returned whole.
std::string RoutineOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

}  // namespace

void RegisterFormHandler(const std::string& name, TNVActionHandler handler) {
  std::lock_guard<std::mutex> lock(formHandlersLock);
  // Removing the old entry first keeps names unique, case ignored, and is also how an empty
  // handler unregisters a name.
  std::erase_if(formHandlers, [&](const auto& h) { return TextEqualsCI(h.first, name); });
  if (handler) formHandlers.emplace_back(name, std::move(handler));
}

TNVActionHandler FormHandlerNamed(const std::string& name) {
  if (TextEqualsCI(name, "zubExcept.HandleContactForm")) return HandleContactForm;
  if (TextEqualsCI(name, "zubExcept.HandleScreenshotForm")) return HandleScreenshotForm;
  if (name.empty()) return {};
  // Only registered routines: a name never becomes an address to call.
  std::lock_guard<std::mutex> lock(formHandlersLock);
  // The first match in registration order wins, and registering a name again moves it to the end.
  // The handler is returned as a copy, so the caller can run it after the lock is released.
  for (const auto& [known, handler] : formHandlers)
    if (TextEqualsCI(known, name) || TextEqualsCI(RoutineOf(known), RoutineOf(name))) return handler;
  return {};
}

TNVForm::TNVForm(const TNVFormDef& def, const std::string& title, int step, int steps, TNVExceptionLink* exception,
                 QWidget* parent)
    : QDialog(parent), name_(def.name), step_(step), steps_(steps), exception_(exception) {
  setWindowTitle(Text(title));
  setObjectName(Text(def.name.empty() ? "form" : def.name));
  setFont(FormFont(11, false));
  message_ = PropertyText(def.properties, "Message");
  activeControl_ = PropertyText(def.properties, "ActiveControl");
  timerMs_ = static_cast<int>(ParseInt(false, PropertyText(def.properties, "Timer")));
  width_ = static_cast<int>(ParseInt(false, PropertyText(def.properties, "MinWidth")));
  onAction_ = FormHandlerNamed(PropertyText(def.properties, "OnAction"));

  for (const TNVItemDef& item : def.items) {
    const auto prop = [&](const char* name) { return PropertyText(item.properties, name); };
    // An empty property takes the default passed as unset: "Enabled" is on unless the definition
    // says otherwise, while "Checked" is off.
    const auto flag = [&](const char* name, bool unset) { return prop(name).empty() ? unset : TextToBool(prop(name)); };
    Entry e;
    e.className = item.className;
    e.name = item.name;
    e.enabled = flag("Enabled", true);
    e.spacing = static_cast<int>(ParseInt(false, prop("Spacing")));
    e.outputName = prop("OutputName");
    e.outputType = FindTextCI("ownSection", prop("OutputType")) > 0 ? otOwnSection : otHeader;
    e.caption = prop("Caption");
    if (e.caption.empty() && item.className == "TNVCheckBox") e.caption = prop("Text");
    if (e.caption.empty() && (item.className == "TNVButton" || item.className == "TNVLabel")) e.caption = item.name;
    QWidget* control = nullptr;
    if (item.className == "TNVButton") {
      // The position among the entries, not the name, makes a button a main button. The entry is
      // added at the end of the loop, so the size is this item's own index.
      const size_t index = entries_.size();
      QPushButton* b;
      if (index < 3) {
        auto* main = new MainButton(Text(e.caption), e.name, this);
        main->ownerDraw = !flag("NoOwnerDraw", false);
        b = main;
      } else {
        b = new QPushButton(Text(e.caption), this);
      }
      b->setVisible(flag("Visible", true));
      e.width = static_cast<int>(ParseInt(false, prop("MinWidth")));
      b->setProperty("noOwnerDraw", flag("NoOwnerDraw", false));
      if (index < 3) {
        main_[index] = b;
        // The outcome follows the position too: first continue, second skip, third cancel. The
        // name only picks the colours of MainButton.
        const TNVModalResult results[] = {nvmOk, nvmSkip, nvmCancel};
        // The result and the name are captured by value because the array and the entry are locals
        // of this loop. The item event is fired before Finish, so the handler hears the click
        // while the page is still open.
        connect(b, &QPushButton::clicked, this, [this, r = results[index], n = e.name] {
          Fire(nvaItemEvent, n);
          Finish(r);
        });
      } else {
        connect(b, &QPushButton::clicked, this, [this, n = e.name] { Fire(nvaItemEvent, n); });
      }
      control = b;
    } else if (item.className == "TNVLabel") {
      auto* l = new QLabel(Text(e.caption), this);
      l->setWordWrap(true);
      l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      control = l;
    } else if (item.className == "TNVEdit") {
      e.lines = std::max<int>(1, static_cast<int>(ParseInt(false, prop("Lines"))));
      e.optional = flag("Optional", false);
      e.colored = flag("Colored", false);
      e.valid = flag("Valid", true);
      e.text = prop("Text");
      // Line breaks are written as %lf% in the definition and must be expanded before the text is
      // given to the control.
      ReplaceText(e.text, "%lf%", "\r\n", true);
      if (e.lines > 1) {
        auto* edit = new QPlainTextEdit(Text(e.text), this);
        edit->setFrameShape(QFrame::NoFrame);
        // Tab leaves the field instead of inserting a tab character, so the keyboard can still
        // reach the other items.
        edit->setTabChangesFocus(true);
        // Connected after the initial text is in place, so building the page fires no item event
        // for it.
        connect(edit, &QPlainTextEdit::textChanged, this, [this, n = e.name] {
          Fire(nvaItemEvent, n);
          UpdateContinueButton();
        });
        control = edit;
      } else {
        auto* edit = new QLineEdit(Text(e.text), this);
        edit->setFrame(false);
        connect(edit, &QLineEdit::textChanged, this, [this, n = e.name] {
          Fire(nvaItemEvent, n);
          UpdateContinueButton();
        });
        control = edit;
      }
      control->installEventFilter(this);  // focus changes repaint the frame around it
    } else if (item.className == "TNVCheckBox") {
      auto* c = new QCheckBox(Text(e.caption), this);
      c->setChecked(flag("Checked", false));
      // The clicked signal reports user clicks but not setChecked, so setting the box from code
      // fires no item event.
      connect(c, &QCheckBox::clicked, this, [this, n = e.name] { Fire(nvaItemEvent, n); });
      control = c;
    } else if (item.className == "TNVImage") {
      e.clickable = flag("Clickable", false);
      e.border = flag("Border", false);
      e.width = static_cast<int>(ParseInt(false, prop("Width")));
      e.height = static_cast<int>(ParseInt(false, prop("Height")));
      // A file that cannot be read leaves the bitmap null, and Layout then uses a 32 by 32 place
      // unless the item gives its own size.
      if (const std::string file = prop("File"); !file.empty()) e.bitmap = LoadBitmapFile(file);
      auto* image = new QLabel(this);
      image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      if (e.clickable) image->setCursor(Qt::PointingHandCursor);
      // QLabel has no click signal, so eventFilter watches the mouse releases on the image.
      image->installEventFilter(this);
      control = image;
    }
    if (control) {
      control->setObjectName(Text(item.name));
      control->setEnabled(e.enabled);
      e.control = control;
    }
    entries_.push_back(std::move(e));
  }
  for (Entry& e : entries_)
    if (e.className == "TNVEdit") PaintEdit(e);
  // The timer is only prepared here; RunModal starts it when the page is shown and Finish stops
  // it.
  if (timerMs_ > 0) {
    timer_ = new QTimer(this);
    timer_->setInterval(timerMs_);
    connect(timer_, &QTimer::timeout, this, [this] { Fire(nvaItemEvent, ""); });
  }
  // All items exist by now, so the handler can look them up, and Layout comes afterwards so that
  // it measures whatever the handler changed. Only the form's own handler hears this event,
  // because the assistant's is set after construction.
  Fire(nvaFormCreate, "");
  Layout();
}

TNVForm::~TNVForm() = default;

// Names are compared with case, and the first entry wins when a name occurs twice. The returned
// pointer stays valid because the entries no longer change in number once the constructor is done.
const TNVForm::Entry* TNVForm::Find(const std::string& name) const {
  for (const Entry& e : entries_)
    if (e.name == name) return &e;
  return nullptr;
}

TNVForm::Entry* TNVForm::Find(const std::string& name) {
  return const_cast<Entry*>(static_cast<const TNVForm*>(this)->Find(name));
}

QWidget* TNVForm::Item(const std::string& name) const {
  const Entry* e = Find(name);
  return e ? e->control : nullptr;
}

// The rules run from specific to general: the item's own non-zero spacing, nothing below the last
// item, 4 below a heading label, then a gap that depends on whether the next item has the same
// class. It relies on the headLabel flags that Layout sets.
int TNVForm::GapBelow(size_t i) const {
  const Entry& e = entries_[i];
  if (e.spacing != 0) return e.spacing;
  if (i + 1 >= entries_.size()) return 0;
  if (e.headLabel) return 4;
  const Entry& next = entries_[i + 1];
  if (next.className != e.className) {
    // A field between two labelled fields stands closer to the next label.
    const bool followsHead = i > 3 && entries_[i - 1].headLabel;
    if (next.headLabel && followsHead && i + 2 < entries_.size() && entries_[i + 2].className == e.className) return 8;
    return 12;
  }
  if (e.className == "TNVButton") return 4;
  if (e.className == "TNVEdit") return 6;
  return 8;
}

// Works in a fixed order: button sizes, page width, heading flags, item places, then page height
// and button places. The width must come first because labels wrap to it and images are limited by
// it.
void TNVForm::Layout() {
  const QFontMetrics metrics(font());
  const QFontMetrics heading(FormFont(15, true));
  // The main buttons' sizes.
  int mainWidths = 0;
  int buttonHeight = 23;
  for (QPushButton* b : main_) {
    const bool plain = b->property("noOwnerDraw").toBool();
    int w;
    if (plain) {
      w = metrics.horizontalAdvance(b->text()) + 20;
      // Here w - 20 is the bare text width. A plain button with a 40 pixel text becomes 75 wide
      // and one with 60 becomes 80; the drawn buttons below use 85 for texts up to 64.
      if (w - 20 < 55) w = 75;
    } else {
      w = QFontMetrics(FormFont(15, false)).horizontalAdvance(b->text()) + 20;
      if (w - 20 <= 64) w = 85;
    }
    const int h = plain ? 23 : 32;
    buttonHeight = h;
    b->resize(w, h);
    // The 32 added to the sum below covers two margins and two gaps of 8. With two visible buttons
    // of 85 the sum is 85 + 85 - 8 + 32 = 194, which is two margins and one gap.
    mainWidths += b->isHidden() ? -8 : w;  // an invisible button takes no room, nor its gap
  }
  // The widest demand wins. The heading shares its row with the step numbers, which take 19 pixels
  // each, so three steps reserve 57 next to the text.
  int width = std::max({mainWidths + 32, 315, width_, heading.horizontalAdvance(Text(message_)) + 19 * steps_ + 36});
  // An edit's control starts at 23 and is inner wide, so 46 leaves 23 pixels free on both sides.
  const int inner = width - 46;
  // The items from the fourth on, top to bottom.
  for (size_t i = 3; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    // The flags are settled in a pass of their own because GapBelow looks ahead to the next item,
    // whose flag must already be right when the items are placed.
    if (e.className == "TNVLabel")
      e.headLabel = IsHeadCaption(e.caption) && metrics.horizontalAdvance(Text(e.caption)) <= inner;
  }
  int y = 40;
  for (size_t i = 3; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    QWidget* c = e.control;
    const int x = 21;
    QRect rect;
    if (e.className == "TNVButton") {
      const QSize text = metrics.size(0, Text(e.caption));
      rect = QRect(x, y, std::max({text.width() + 32, 70, e.width}), text.height() + 10);
      c->setGeometry(rect);
    } else if (e.className == "TNVLabel") {
      y -= 2;
      // The height of 10000 only gives the text room to wrap; the measured rectangle supplies the
      // height actually used.
      const QRect text = metrics.boundingRect(QRect(0, 0, inner, 10000), Qt::TextWordWrap, Text(e.caption));
      rect = QRect(x, y, inner, text.height());
      c->setGeometry(rect);
    } else if (e.className == "TNVEdit") {
      // The control lies 2 pixels inside the item's rectangle on each side, leaving the ring where
      // paintEvent draws the frame. With a font height of 13, three lines give a control of 41 and
      // a rectangle of 45.
      const int h = metrics.height() * (e.lines > 1 ? e.lines : 1) + 2;
      c->setGeometry(x + 2, y + 2, inner, h);
      rect = QRect(x, y, inner + 4, h + 4);
    } else if (e.className == "TNVCheckBox") {
      const QSize text = metrics.size(0, Text(e.caption));
      rect = QRect(x, y, text.width() + 13 + 8 + 4, std::max(text.height(), 13));
      c->setGeometry(rect);
    } else if (e.className == "TNVImage") {
      // The frame's share of both sides together: a clickable image with a border needs 8, so the
      // picture is placed 4 pixels in. The insets in paintEvent must match these numbers.
      const int m = (e.clickable ? 6 : 0) + (e.border ? 2 : 0);
      int w = e.width, h = e.height;
      if (w == 0) w = e.bitmap ? e.bitmap->GetWidth() : 32;
      if (h == 0) h = e.bitmap ? e.bitmap->GetHeight() : 32;
      w = std::min(w, width - m - 42);
      const QScreen* screen = QGuiApplication::primaryScreen();
      // An image takes at most a third of the screen's height: 360 on a screen of 1080, or 256
      // when no screen is known.
      h = std::min(h, (screen ? screen->geometry().height() : 768) / 3);
      if (e.bitmap && (e.bitmap->GetWidth() != w || e.bitmap->GetHeight() != h)) {
        // Zoomed to fit, its proportions kept; the place is the zoomed bitmap's.
        const QImage zoomed = ImageOf(*e.bitmap).scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        w = zoomed.width();
        h = zoomed.height();
      }
      // The final size is stored in the entry, so the next Layout starts from it and a bitmap set
      // later is fitted into this place.
      e.width = w;
      e.height = h;
      rect = QRect(x, y, w + m, h + m);
      c->setGeometry(x + m / 2, y + m / 2, w, h);
      ShowBitmap(e);
    }
    // paintEvent reads this rectangle to draw the frame, since the control's own geometry leaves
    // the frame out.
    c->setProperty("itemRect", rect);
    // QRect's bottom is the last row inside, so one more gives the first free row: an item at 40
    // with height 20 has its bottom at 59 and the next starts at 60 plus the gap.
    y = rect.bottom() + 1 + GapBelow(i);
  }
  const int height = buttonHeight + y + 33;
  // The main buttons: continue and skip at the left, cancel at the right.
  const int top = height - buttonHeight - 9;
  QPushButton* cont = main_[0];
  QPushButton* skip = main_[1];
  QPushButton* cancel = main_[2];
  cancel->move(width - cancel->width() - 8, top);
  const bool plainRow = main_[0]->property("noOwnerDraw").toBool() && main_[1]->property("noOwnerDraw").toBool() &&
                        main_[2]->property("noOwnerDraw").toBool() && skip->isHidden();
  // Only when all three buttons are plain and skip is hidden does continue move to the right, 8
  // pixels from cancel.
  if (plainRow) {
    cont->move(cancel->x() - cont->width() - 8, top);
    skip->move(8, top);
  } else {
    cont->move(8, top);
    skip->move(cont->x() + cont->width() + 8, top);
  }
  setFixedSize(width, height);
  // Kept for paintEvent, and taken as a minimum by the next Layout, so a page does not get
  // narrower when it is laid out again.
  width_ = width;
}

// Fits the picture to the label's current size, so the label must have its geometry first. A
// smaller bitmap is shown at its own size, and a null one clears the label.
void TNVForm::ShowBitmap(Entry& e) {
  auto* label = static_cast<QLabel*>(e.control);
  if (!e.bitmap) {
    label->setPixmap({});
    return;
  }
  QImage image = ImageOf(*e.bitmap);
  if (image.width() > label->width() || image.height() > label->height())
    image = image.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  label->setPixmap(QPixmap::fromImage(image));
}

// Without "Colored" the text is black whether valid or not; the valid flag still decides about
// continuing.
void TNVForm::PaintEdit(Entry& e) {
  QPalette p = e.control->palette();
  QColor text = Qt::black;
  if (e.colored) text = e.valid ? QColor(0x00, 0x80, 0x00) : QColor(0x80, 0x00, 0x00);
  p.setColor(QPalette::Text, text);
  e.control->setPalette(p);
}

void TNVForm::Fire(TNVAction action, const std::string& item) {
  if (onAction_) onAction_(*this, action, item);
  if (assistantAction_) assistantAction_(*this, action, item);
}

// An optional edit is passed over before its validity is looked at, so it does not block even when
// marked invalid. Text is not trimmed, so blanks count as filled in.
bool TNVForm::AllowsContinue() const {
  for (size_t i = 3; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.className != "TNVEdit" || e.optional) continue;
    if (!e.valid || EditText(e.name).empty()) return false;
  }
  return true;
}

void TNVForm::UpdateContinueButton() {
  // The button's own enabled flag from the definition comes first: if it was disabled there,
  // filling in the edits does not enable it.
  if (main_[0]) main_[0]->setEnabled(entries_[0].enabled && AllowsContinue());
}

// The kind of control decides how the text is read. A multi-line edit returns its line breaks as a
// single \n, even if the text was set with \r\n.
std::string TNVForm::EditText(const std::string& name) const {
  const Entry* e = Find(name);
  if (!e || e->className != "TNVEdit") return {};
  if (auto* line = qobject_cast<QLineEdit*>(e->control)) return Utf8(line->text());
  if (auto* memo = qobject_cast<QPlainTextEdit*>(e->control)) return Utf8(memo->toPlainText());
  return e->text;
}

void TNVForm::SetEditText(const std::string& name, const std::string& text) {
  Entry* e = Find(name);
  if (!e || e->className != "TNVEdit") return;
  e->text = text;
  // Qt sends no change signal when the text is already the same, so that case fires the event by
  // hand. Handlers thus hear of the call either way, and one that sets the very edit it is being
  // told about needs a condition to stop the recursion.
  if (EditText(name) != text) {
    // The control's change fires the item event.
    if (auto* line = qobject_cast<QLineEdit*>(e->control)) line->setText(Text(text));
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(e->control)) memo->setPlainText(Text(text));
  } else {
    Fire(nvaItemEvent, name);
    UpdateContinueButton();
  }
}

// Items other than edits keep the default and count as valid; an unknown name gives false.
bool TNVForm::EditValid(const std::string& name) const {
  const Entry* e = Find(name);
  return e && e->valid;
}

// Fires no item event, so a handler can call it while it is checking the edit's new text.
void TNVForm::SetEditValid(const std::string& name, bool valid) {
  Entry* e = Find(name);
  if (!e || e->className != "TNVEdit") return;
  e->valid = valid;
  PaintEdit(*e);
  UpdateContinueButton();
}

bool TNVForm::Checked(const std::string& name) const {
  const Entry* e = Find(name);
  auto* check = e ? qobject_cast<QCheckBox*>(e->control) : nullptr;
  return check && check->isChecked();
}

void TNVForm::SetChecked(const std::string& name, bool checked) {
  const Entry* e = Find(name);
  if (auto* check = e ? qobject_cast<QCheckBox*>(e->control) : nullptr) check->setChecked(checked);
}

std::shared_ptr<TINVBitmap> TNVForm::ImageBitmap(const std::string& name) const {
  const Entry* e = Find(name);
  return e ? e->bitmap : nullptr;
}

void TNVForm::SetImageBitmap(const std::string& name, std::shared_ptr<TINVBitmap> bitmap) {
  Entry* e = Find(name);
  if (!e || e->className != "TNVImage") return;
  e->bitmap = std::move(bitmap);
  // The bitmap is fitted into the present place without a new layout, so the other items do not
  // move.
  ShowBitmap(*e);
  update();
}

std::vector<TNVResult> TNVForm::Results() const {
  std::vector<TNVResult> out;
  for (const Entry& e : entries_) {
    if (e.outputName.empty()) continue;
    // An edit keeps its output type, while a check box goes to the header as "1" or "0" whatever
    // type its definition names.
    if (e.className == "TNVEdit") out.push_back({e.outputName, EditText(e.name), e.outputType});
    else if (e.className == "TNVCheckBox") out.push_back({e.outputName, Checked(e.name) ? "1" : "0", otHeader});
  }
  return out;
}

void TNVForm::ApplyCache(const std::vector<std::pair<std::string, std::string>>& cache) {
  for (const auto& [name, value] : cache) {
    const Entry* e = Find(name);
    // The assistant passes the same cache to each of its forms, so names that this form does not
    // have are expected and ignored.
    if (!e) continue;
    if (e->className == "TNVEdit") SetEditText(name, value);
    else if (e->className == "TNVCheckBox") SetChecked(name, TextToBool(value));
  }
  UpdateContinueButton();
}

TNVModalResult TNVForm::RunModal() {
  // Catches a form skipped before it is run; the second test below catches a handler that skips it
  // in the show event. Neither way fires nvaFormClose, as Finish is not reached.
  if (skip_) return result_ = nvmSkip;
  Layout();
  UpdateContinueButton();
  // The first focus: the form's active control, else the first item after the main buttons that
  // takes it (the ring then leads on to the main buttons).
  QWidget* first = nullptr;
  if (const Entry* e = Find(activeControl_); e && e->control) first = e->control;
  // The index wraps round so that the main buttons are tried last: with five entries the order is
  // 3, 4, 0, 1, 2.
  for (size_t i = 3; !first && i < entries_.size() + 3; ++i) {
    const Entry& e = entries_[i % entries_.size()];
    if (e.control && e.control->isEnabled() && e.control->focusPolicy() != Qt::NoFocus && e.className != "TNVLabel" &&
        e.className != "TNVImage" && !e.control->isHidden())
      first = e.control;
  }
  // showEvent gives this control the focus once exec shows the dialog.
  firstFocus_ = first;
  Fire(nvaFormShow, "");
  if (skip_) return result_ = nvmSkip;
  if (timer_) timer_->start();
  exec();
  // The outcome is taken from result_, not from exec, whose code cannot tell continue from skip.
  return result_;
}

void TNVForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  raise();
  activateWindow();
  if (firstFocus_) {
    firstFocus_->setFocus();
    // With the whole text selected, typing replaces a value that was filled in beforehand.
    if (auto* line = qobject_cast<QLineEdit*>(firstFocus_)) line->selectAll();
  }
}

void TNVForm::Finish(TNVModalResult result) {
  // The close event below can run handler code that tries to end the page again; the flag keeps
  // the first outcome and lets the event fire only once.
  if (closed_) return;
  closed_ = true;
  if (timer_) timer_->stop();
  // Set before the event is fired so that a handler can ask ModalResult how the page ended.
  result_ = result;
  Fire(nvaFormClose, "");
  done(result == nvmCancel ? QDialog::Rejected : QDialog::Accepted);
}

void TNVForm::reject() {
  // The close box cancels; Escape does so only while "Cancel" is enabled (keyPressEvent).
  Finish(nvmCancel);
}

void TNVForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (main_[2] && main_[2]->isEnabled()) Finish(nvmCancel);
    // Accepted even while cancel is disabled; otherwise QDialog would handle Escape itself and
    // call reject.
    event->accept();
    return;
  }
  // Handled here so that QDialog does not press a default button. A multi-line edit uses Enter for
  // a line break, so that key press does not get this far.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter on an item that is no button moves on to the next item.
    if (auto* b = qobject_cast<QPushButton*>(focusWidget())) b->click();
    else focusNextChild();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TNVForm::eventFilter(QObject* watched, QEvent* event) {
  // The focus frame is painted by the dialog, not by the control, so the dialog has to be
  // repainted when the focus moves.
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // A click counts only if the button is released within the image, so dragging off it first
    // calls it off.
    for (const Entry& e : entries_)
      if (e.control == watched && e.className == "TNVImage" && e.clickable && isEnabled() &&
          e.control->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        Fire(nvaItemEvent, e.name);
        return true;
      }
  }
  return QDialog::eventFilter(watched, event);
}

// Paints from back to front: background, panel, heading, step numbers and item frames, with the
// child controls drawn over them by Qt. It uses width_ and the itemRect properties, so it depends
// on Layout having run.
void TNVForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor face = palette().color(QPalette::Button);
  const QColor shadow = palette().color(QPalette::Dark);
  const QColor darkShadow = palette().color(QPalette::Shadow);
  const QColor window = palette().color(QPalette::Base);
  p.fillRect(rect(), Shift(face, 8, true));
  // The panel of the items, framed by a dotted line.
  const int panelBottom = main_[0] ? main_[0]->y() - 10 : height() - 10;
  // Both corners are included, so a width of 315 gives columns 8 to 306 and leaves 8 free on each
  // side.
  const QRect panel(QPoint(8, 25), QPoint(width_ - 9, panelBottom));
  p.fillRect(panel, face);
  QPen dotted(Shift(face, 16, false), 1, Qt::DotLine);
  p.setPen(dotted);
  // A one-pixel outline drawn by drawRect reaches one pixel past the rectangle's size at the right
  // and bottom, hence the reduction by 1.
  p.drawRect(panel.adjusted(0, 0, -1, -1));
  p.drawRect(panel.adjusted(1, 1, -2, -2));
  // The heading and the step numbers, each with a white halo.
  const auto halo = [&](const QFont& font, const QRect& box, int flags, const QString& text, const QColor& color) {
    p.setFont(font);
    p.setPen(Qt::white);
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        if (dx || dy) p.drawText(box.translated(dx, dy), flags, text);
    p.setPen(color);
    p.drawText(box, flags, text);
  };
  const QFont bold = FormFont(15, true);
  halo(bold, QRect(11, 6, width_ - 20, 20), Qt::AlignLeft | Qt::AlignTop, Text(message_), darkShadow);
  if (steps_ > 1) {
    for (int s = 1; s <= steps_; ++s) {
      // With three steps and a width of 315 the boxes start at 255, 274 and 293. They are 20 wide
      // but 19 apart, so neighbours share a column.
      const int x = width_ - 19 * steps_ - 3 + 19 * (s - 1);
      const QRect box(x, 2, 20, 21);
      if (s == step_) {
        // Shades the current step's box downwards, 2 darker per row, so the last of the 21 rows is
        // 40 darker than the first.
        for (int row = 0; row < box.height(); ++row) p.fillRect(QRect(x, 2 + row, 20, 1), Shift(window, 2 * row, false));
        p.setPen(shadow);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        halo(bold, box, Qt::AlignCenter, QString::number(s), palette().color(QPalette::Text));
      } else {
        p.setFont(bold);
        p.setPen(shadow);
        p.drawText(box, Qt::AlignCenter, QString::number(s));
      }
    }
  }
  // The items' parts of the background: the frames of the edits and the images.
  for (size_t i = 3; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    const QRect r = e.control ? e.control->property("itemRect").toRect() : QRect();
    if (r.isNull()) continue;
    if (e.className == "TNVEdit") {
      if (e.control->hasFocus()) {
        // Four overlapping fills leave a shadow line at the top and left, a light line at the
        // bottom and right, a ring in the face colour and the field itself, so their order
        // matters.
        p.fillRect(r.adjusted(-1, -1, 1, 1), shadow);
        p.fillRect(r.adjusted(0, 0, 1, 1), window);
        p.fillRect(r, face);
        p.fillRect(r.adjusted(1, 1, -1, -1), window);
      } else {
        p.fillRect(r, LightTint(face));
      }
    } else if (e.className == "TNVImage") {
      QRect inner = r;
      if (e.clickable) {
        p.setPen(QPen(LightTint(face), 2));
        p.drawRect(inner.adjusted(1, 1, -1, -1));
        // These 3 pixels per side plus 1 for the border make up the margin that Layout reserved
        // around the picture.
        inner.adjust(3, 3, -3, -3);
      }
      if (e.border) {
        p.setPen(palette().color(QPalette::Text));
        p.drawRect(inner.adjusted(0, 0, -1, -1));
      }
    }
  }
}
