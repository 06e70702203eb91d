// The assistants' form streams, the forms' layout and keys, and the contact and screenshot
// handlers, on Qt's offscreen platform (the application is the one ReportWindowsTest makes).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <sys/stat.h>
#include <utime.h>

#include "crashreport/TINVBitmap.h"
#include "crashreport/TIZESettings.h"
#include "platform/Registry.h"
#include "reportui/AssistantHandlers.h"
#include "reportui/TNVAssistant.h"
#include "support/EnvGuard.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"

namespace {

// A form stream written by hand: objects, properties and values of each type.
struct StreamWriter {
  // The stream opens with a four-byte signature, so a new writer is ready for its first Begin.
  std::string data = "TPF0";
  // One length byte, then the characters: "Timer" becomes 05 54 69 6D 65 72. The length is cut to
  // a byte, so s must stay under 256 bytes.
  void Short(const std::string& s) {
    data += static_cast<char>(s.size());
    data += s;
  }
  void Begin(const std::string& cls, const std::string& name) {
    Short(cls);
    Short(name);
  }
  // raw goes in untouched after the type byte, so the caller adds whatever length prefix the type
  // needs.
  void Prop(const std::string& name, uint8_t type, const std::string& raw) {
    Short(name);
    data += static_cast<char>(type);
    data += raw;
  }
  // Appended as a char, because an empty literal would add nothing. A zero byte stands where the
  // next name's length would be and so closes a list.
  void End() { data += '\0'; }
  // Lowest byte first: Le(100000, 4) gives A0 86 01 00. With fewer bytes the high ones are
  // dropped, so -400 in two bytes is 70 FE.
  static std::string Le(uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  }
};

// The three main buttons (continue, skip, cancel) come first, so the given items start at index 3.
// The layout test's GapBelow indices count on this.
TNVFormDef Form(const std::string& message, std::vector<TNVItemDef> items) {
  TNVFormDef def;
  ReadFormStream("", def, nullptr);  // the main buttons
  def.name = "TestForm";
  def.properties = {{"Message", message}};
  for (TNVItemDef& i : items) def.items.push_back(std::move(i));
  return def;
}

// Runs step once the form's own loop is up.
void WhenShown(TNVForm& form, std::function<void()> step) {
  // The zero timer fires once an event loop runs, so RunModal has to follow the call. By then
  // WhenShown has returned, which is why step is moved into the lambda. The form is the timer's
  // context: if it is destroyed first, step does not run. Each step must end its form, or RunModal
  // would not return.
  QTimer::singleShot(0, &form, [&form, step = std::move(step)] {
    // An EXPECT, not an ASSERT: step has to run even after a failure here, since it is what closes
    // the form.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    step();
  });
}

// The result of save is ignored, so a picture that cannot be written fails no test.
void FormScreenshot(QWidget& widget, const std::string& name) {
  widget.grab().save(QString::fromStdString(std::string(CARDHALL_BUILD_DIR) + "/" + name), "PNG");
}

// Green rises from left to right and stays below 255: in a picture 64 wide, x = 63 gives 63 * 255
// / 64 = 251. The tints used here are pure red or blue, bits the gradient leaves alone, so they
// tell two pictures apart.
std::shared_ptr<TINVBitmap> Gradient(int w, int h, uint32_t tint) {
  auto b = TINVBitmap::CreateDibBitmap(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->SetPixel(x, y, tint | static_cast<uint32_t>((x * 255 / w) << 8));
  return b;
}

}  // namespace

TEST(FormStreams, TheProgramsFormsReadWhole) {
  std::string error;
  const TNVFormDef contact = LoadFormDef("ContactForm", &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(contact.name, "ContactForm");
  EXPECT_EQ(PropertyText(contact.properties, "Message"), "Contact Information");
  EXPECT_EQ(PropertyText(contact.properties, "OnAction"), "zubExcept.HandleContactForm");
  std::vector<std::string> names;
  for (const TNVItemDef& i : contact.items) names.push_back(i.className + " " + i.name);
  // The main buttons hold the first three places whatever the stream says about them; its other
  // items follow in stream order.
  EXPECT_EQ(names, (std::vector<std::string>{"TNVButton ContinueBtn", "TNVButton SkipBtn", "TNVButton CancelBtn",
                                             "TNVLabel Label1", "TNVEdit NameEdit", "TNVLabel Label2",
                                             "TNVEdit EmailEdit", "TNVCheckBox MemCheck"}));
  EXPECT_EQ(PropertyText(contact.items[0].properties, "Caption"), "Continue");  // over "Next >"
  EXPECT_EQ(PropertyText(contact.items[1].properties, "Enabled"), "0");
  EXPECT_EQ(PropertyText(contact.items[6].properties, "OutputName"), "contact email");
  EXPECT_EQ(PropertyText(contact.items[6].properties, "Optional"), "0");
  const TNVFormDef details = LoadFormDef("detailsform", &error);  // the name's case does not matter
  EXPECT_EQ(PropertyText(details.items.back().properties, "Lines"), "9");
  EXPECT_EQ(PropertyText(details.items.back().properties, "OutputType"), "nvoOwnSection");
  const TNVFormDef shot = LoadFormDef("ScrShotForm", &error);
  EXPECT_EQ(PropertyText(shot.properties, "Timer"), "250");  // a 16-bit value
  EXPECT_EQ(PropertyText(shot.properties, "ActiveControl"), "ContinueBtn");
  EXPECT_EQ(shot.items[4].name, "ScrShotImg");
  // Without a stream a form has its main buttons only.
  const TNVFormDef none = LoadFormDef("NoSuchForm", &error);
  // ASSERT, because items[0] is read below.
  ASSERT_EQ(none.items.size(), 3u);
  EXPECT_EQ(none.name, "");
  EXPECT_EQ(PropertyText(none.items[0].properties, "Caption"), "Next >");
}

TEST(FormStreams, EveryValueTypeReadsAsTextAndAnUnknownOneStopsTheForm) {
  StreamWriter w;
  w.Begin("TZEOwnForm", "OwnForm");
  // The explicit size 6 covers the length byte 05 and five characters. The single byte F6 has to
  // come out as the two UTF-8 bytes of "ö".
  w.Prop("Message", 6, std::string("\x05J\xF6rg!", 6));                       // single-byte code page
  // The bytes 70 FE must be sign-extended; read as unsigned they would give 65136.
  w.Prop("MinWidth", 3, StreamWriter::Le(static_cast<uint32_t>(-400), 2));  // 16-bit, negative
  w.Prop("Timer", 4, StreamWriter::Le(100000, 4));
  // Types 8 and 9 carry no bytes of their own: 8 reads as "0" and 9 as "1".
  w.Prop("Flag", 8, "");
  w.End();
  w.Begin("INVButton", "AbortBtn");  // the cancel button's other name
  w.Prop("Caption", 12, StreamWriter::Le(4, 4) + "Stop");
  w.End();
  w.Begin("INVLabel", "Wide");
  // The length counts 16-bit units, so 3 units take 6 bytes. The explicit size keeps the zero
  // bytes inside the literal, where a plain C string would end at the first one.
  w.Prop("Caption", 18, StreamWriter::Le(3, 4) + std::string("Z\0o\0\x13\x27", 6));  // "Zo✓" in UTF-16
  w.End();
  w.Begin("INVEdit", "Utf");
  // Here the length counts bytes, not characters: three for the first character and one for "x".
  w.Prop("Text", 20, StreamWriter::Le(4, 4) + "\xE5\xB1\xB1x");
  w.Prop("Optional", 9, "");
  w.Prop("Lines", 2, "\x03");
  // 0x0D is 13, the length of "nvoOwnSection".
  w.Prop("OutputType", 7, std::string("\x0dnvoOwnSection"));
  // Reading stops at this type, so the Valid property and the Late check box written after it must
  // not turn up in def.
  w.Prop("Ratio", 5, std::string(10, '\0'));  // a floating-point value: not a form value
  w.Prop("Valid", 9, "");
  w.End();
  w.Begin("INVCheckBox", "Late");
  w.End();
  w.End();
  w.End();
  TNVFormDef def;
  std::string error;
  EXPECT_FALSE(ReadFormStream(w.data, def, &error));
  // The message names the type byte of the refused value, in hex.
  EXPECT_EQ(error, "Internal error: Invalid assistant resource ($05).");
  EXPECT_EQ(def.name, "OwnForm");
  EXPECT_EQ(PropertyText(def.properties, "Message"), "Jörg!");
  EXPECT_EQ(PropertyText(def.properties, "MinWidth"), "-400");
  EXPECT_EQ(PropertyText(def.properties, "Timer"), "100000");
  EXPECT_EQ(PropertyText(def.properties, "Flag"), "0");
  // AbortBtn is merged into the existing cancel button instead of being added: three main buttons,
  // the label and the edit make five.
  ASSERT_EQ(def.items.size(), 5u);  // what was read before the bad value stays
  EXPECT_EQ(def.items[2].name, "CancelBtn");
  EXPECT_EQ(PropertyText(def.items[2].properties, "Caption"), "Stop");
  EXPECT_EQ(PropertyText(def.items[3].properties, "Caption"), "Zo\xE2\x9C\x93");
  EXPECT_EQ(def.items[4].className, "TNVEdit");
  EXPECT_EQ(PropertyText(def.items[4].properties, "Text"), "\xE5\xB1\xB1x");
  EXPECT_EQ(PropertyText(def.items[4].properties, "Optional"), "1");
  EXPECT_EQ(PropertyText(def.items[4].properties, "Lines"), "3");
  EXPECT_EQ(PropertyText(def.items[4].properties, "OutputType"), "nvoOwnSection");
  // Written as type 9, it would read "1" had the reader gone on; a property that is not there
  // reads as empty text.
  EXPECT_EQ(PropertyText(def.items[4].properties, "Valid"), "");
  // A stream cut short is an error too, never a read beyond its end.
  TNVFormDef cut;
  // 30 bytes hold the signature (4), the class (11), the name (8) and then the length byte and
  // "Messag" of the first property's name. The cut falls inside a string, after the form's own
  // name was read.
  EXPECT_FALSE(ReadFormStream(w.data.substr(0, 30), cut, &error));
  EXPECT_EQ(cut.name, "OwnForm");
}

TEST(FormStreams, AnAssistantKeepsAFormWithoutAStream) {
  std::vector<std::string> reported;
  // The handler refers to the local vector, so it is cleared at the end of the test, before the
  // vector goes.
  SetFormErrorHandler([&](const std::string& m) { reported.push_back(m); });
  TNVAssistant assistant("A|Title|ContactForm|NoSuchForm");
  EXPECT_TRUE(reported.empty());  // the program's own streams read cleanly
  EXPECT_EQ(assistant.FormNames(), (std::vector<std::string>{"ContactForm", "NoSuchForm"}));
  SetFormErrorHandler({});
}

TEST(AssistantHandlers, EmailAddresses) {
  for (const char* valid : {"a@b.c", "ann.lee+cards@mail.example.test", "o'neil_-x@a.b.c", "x@y.z.w"})
    EXPECT_TRUE(CheckEMailAddress(valid)) << valid;
  // Among these are an empty part before the at sign, a dot at either edge of a part, no dot after
  // the at sign, a second at sign, blanks at the ends and inside, and a letter outside ASCII.
  for (const char* invalid : {"", "@ab.c", "a@.bc", ".a@b.c", "a@b.c.", "a b@c.d", "a@b@c.d", "a@bc", " a@b.c",
                              "a@b.c ", "jörg@b.c", "a@b.", "a;b@c.d", "@."})
    EXPECT_FALSE(CheckEMailAddress(invalid)) << invalid;
}

TEST(AssistantHandlers, FileTimesInTheDosForm) {
  TempDir dir;
  const std::string file = dir.Path("f.bmp");
  // A file that does not exist has time 0; the screenshot test uses this to see that a file is
  // gone.
  EXPECT_EQ(FileDosTime(file), 0u);
  // The temporary stream closes at the end of the statement, so no late write can change the time
  // that utime sets below.
  std::ofstream(file) << "x";
  std::tm t{};
  t.tm_year = 2026 - 1900;
  // tm_mon counts from 0, so 11 is December; the DOS form counts from 1, hence the 12 in the
  // expected value.
  t.tm_mon = 11;
  t.tm_mday = 15;
  t.tm_hour = 18;
  t.tm_min = 26;
  t.tm_sec = 19;
  // Leaves daylight saving to mktime, so the local hour stays 18 in any time zone.
  t.tm_isdst = -1;
  const utimbuf times{std::mktime(&t), std::mktime(&t)};
  ASSERT_EQ(utime(file.c_str(), &times), 0);
  // The date is the high word: 46 years after 1980, month 12 and day 15 give 0x5D8F. The time is
  // the low word, with seconds in steps of two: 19 / 2 is 9, giving 0x9349. Two writes within one
  // such step look the same.
  EXPECT_EQ(FileDosTime(file), (((2026u - 1980) << 9 | 12 << 5 | 15) << 16) | (18u << 11 | 26 << 5 | 9));
  TempDir temp;
  const EnvGuard tmp("TMPDIR", temp.path());
  std::string shot;
  ASSERT_TRUE(ScreenShotFile(shot));
  EXPECT_EQ(shot.rfind(temp.path() + "/", 0), 0u);
  EXPECT_EQ(shot.substr(shot.size() - 15), "/screenShot.bmp");
}

TEST(AssistantLayout, GapsFollowTheItemsAroundThem) {
  TempMachineRoot root;
  TNVForm contact(LoadFormDef("ContactForm", nullptr), "Send Assistant", 1, 3, nullptr);
  // "your name:" is a head label (4); the name edit stands between two labelled fields (8).
  EXPECT_EQ(contact.GapBelow(3), 4);
  EXPECT_EQ(contact.GapBelow(4), 8);
  EXPECT_EQ(contact.GapBelow(6), 12);
  EXPECT_EQ(contact.GapBelow(7), 0);  // the last item
  // The 2 added and the 2 taken off cancel out: the label starts 8 pixels below the edit, the gap
  // that GapBelow(4) gives.
  EXPECT_EQ(contact.Item("NameEdit")->y() + contact.Item("NameEdit")->height() + 2 + 8 - 2,
            contact.Item("Label2")->y());

  TNVForm form(Form("Layout",
                    {{"TNVLabel", "Plain", {{"Caption", "a label that is no heading"}}},
                     {"TNVEdit", "E1", {{"Lines", "1"}}},
                     {"TNVEdit", "E2", {{"Lines", "1"}}},
                     {"TNVCheckBox", "C1", {{"Caption", "one"}}},
                     {"TNVCheckBox", "C2", {{"Caption", "two"}, {"Spacing", "20"}}},
                     {"TNVImage", "Img", {}}}),
               "T", 1, 1, nullptr);
  // Index 3 is the label Plain, 4 is E1 and 6 is C1. A label that is no heading gets 12, where
  // "your name:" got 4.
  EXPECT_EQ(form.GapBelow(3), 12);
  EXPECT_EQ(form.GapBelow(4), 6);
  EXPECT_EQ(form.GapBelow(6), 8);
  EXPECT_EQ(form.GapBelow(7), 20);  // its own spacing
  EXPECT_EQ(form.Item("Img")->size(), QSize(32, 32));  // no file, no size
  EXPECT_GE(form.width(), 315);

  // An invisible skip button leaves no gap; with plain buttons continue moves beside cancel.
  TNVFormDef plain = Form("Plain", {});
  for (int i = 0; i < 3; ++i) plain.items[static_cast<size_t>(i)].properties.push_back({"NoOwnerDraw", "1"});
  plain.items[1].properties.push_back({"Visible", "0"});
  TNVForm buttons(plain, "T", 1, 1, nullptr);
  // isHidden, not isVisible: the form has not been shown yet, so isVisible would be false for each
  // of its buttons.
  EXPECT_TRUE(buttons.SkipButton()->isHidden());
  EXPECT_EQ(buttons.CancelButton()->x() + buttons.CancelButton()->width(), buttons.width() - 8);
  EXPECT_EQ(buttons.ContinueButton()->x() + buttons.ContinueButton()->width() + 8, buttons.CancelButton()->x());
  EXPECT_EQ(buttons.ContinueButton()->height(), 23);
}

TEST(AssistantKeys, EnterTabAndEscapeFollowTheItems) {
  TempMachineRoot root;
  TNVForm details(LoadFormDef("DetailsForm", nullptr), "Save Assistant", 2, 2, nullptr);
  // Shows that the step ran to its end, since nvmCancel alone would not prove that the checks were
  // made.
  bool checked = false;
  WhenShown(details, [&] {
    auto* memo = qobject_cast<QPlainTextEdit*>(details.Item("DetailsMemo"));
    EXPECT_TRUE(memo->hasFocus());
    // The memo must be filled in, so continue stays off until there is text in it.
    EXPECT_FALSE(details.ContinueButton()->isEnabled());
    QTest::keyClicks(memo, "first");
    QTest::keyClick(memo, Qt::Key_Return);  // nine lines: Enter is a new line
    QTest::keyClicks(memo, "second");
    EXPECT_EQ(details.EditText("DetailsMemo"), "first\nsecond");
    EXPECT_TRUE(details.ContinueButton()->isEnabled());
    FormScreenshot(details, "reportui_details_form.png");
    checked = true;
    QTest::keyClick(&details, Qt::Key_Escape);
  });
  EXPECT_EQ(details.RunModal(), nvmCancel);
  EXPECT_TRUE(checked);

  // Optional keeps continue enabled while One is empty; a disabled button could not take the focus
  // from Tab below.
  TNVFormDef def = Form("Keys", {{"TNVEdit", "One", {{"Lines", "1"}, {"Optional", "1"}}},
                                 {"TNVCheckBox", "Check", {{"Caption", "check"}}}});
  def.items[2].properties.push_back({"Enabled", "0"});  // cancel off: Escape does nothing
  TNVForm form(def, "T", 1, 1, nullptr);
  WhenShown(form, [&] {
    QWidget* one = form.Item("One");
    EXPECT_TRUE(one->hasFocus());
    QTest::keyClick(one, Qt::Key_Return);  // one line: Enter moves on
    EXPECT_TRUE(form.Item("Check")->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // the ring leads on to the main buttons
    EXPECT_EQ(QApplication::focusWidget(), form.ContinueButton());
    QTest::keyClick(&form, Qt::Key_Escape);
    // Still visible, so Escape was refused; the form ends through the continue button instead.
    EXPECT_TRUE(form.isVisible());
    QTest::keyClick(form.ContinueButton(), Qt::Key_Return);
  });
  EXPECT_EQ(form.RunModal(), nvmOk);
}

TEST(AssistantHandlers, TheContactFormRemembersTheUserAndSetsTheSender) {
  TempMachineRoot root;
  {
    platform::RegistryKey key;
    ASSERT_TRUE(key.Open(platform::RegistryHive::CurrentUser, kContactFormKey, true));
    key.WriteString("RememberName", "Ann Lee");
    key.WriteString("RememberEmail", "ann@example.test");
  }
  TIZESettings settings(false);
  // The link holds a pointer to settings, so settings has to outlive the forms built with it. This
  // form needs no screenshot, hence the null.
  TNVExceptionLink exception{&settings, nullptr, true};
  TNVForm form(LoadFormDef("ContactForm", nullptr), "Send Assistant", 1, 3, &exception);
  // The remembered values are filled in while the form is built, before it is shown.
  EXPECT_EQ(form.EditText("NameEdit"), "Ann Lee");
  EXPECT_TRUE(form.Checked("MemCheck"));
  WhenShown(form, [&] {
    EXPECT_EQ(QApplication::focusWidget(), form.ContinueButton());  // filled in: continue at once
    auto* email = qobject_cast<QLineEdit*>(form.Item("EmailEdit"));
    email->selectAll();
    QTest::keyClicks(email, "ann@");
    EXPECT_FALSE(form.EditValid("EmailEdit"));
    EXPECT_FALSE(form.ContinueButton()->isEnabled());
    // Dark red marks an address that does not pass, dark green one that does.
    EXPECT_EQ(email->palette().color(QPalette::Text), QColor(0x80, 0, 0));
    QTest::keyClicks(email, "cards.test");
    EXPECT_TRUE(form.ContinueButton()->isEnabled());
    EXPECT_EQ(email->palette().color(QPalette::Text), QColor(0, 0x80, 0));
    FormScreenshot(form, "reportui_contact_form.png");
    // The box was ticked because values were remembered; this click clears it, and continuing then
    // deletes both values.
    QTest::mouseClick(form.Item("MemCheck"), Qt::LeftButton);  // forget me
    QTest::mouseClick(form.ContinueButton(), Qt::LeftButton);
  });
  EXPECT_EQ(form.RunModal(), nvmOk);
  EXPECT_EQ(settings.GetPropStr("MailFrom"), "Ann Lee <ann@cards.test>");
  platform::RegistryKey key;
  ASSERT_TRUE(key.Open(platform::RegistryHive::CurrentUser, kContactFormKey, false));
  EXPECT_FALSE(key.ValueExists("RememberName"));
  EXPECT_FALSE(key.ValueExists("RememberEmail"));

  // Nothing remembered: empty fields; a name without an address leaves the sender alone.
  settings.SetPropStr("MailFrom", "ops@example.test");
  TNVForm empty(LoadFormDef("ContactForm", nullptr), "Send Assistant", 1, 3, &exception);
  EXPECT_EQ(empty.EditText("NameEdit"), "");
  EXPECT_FALSE(empty.Checked("MemCheck"));
  WhenShown(empty, [&] {
    QTest::keyClicks(empty.Item("NameEdit"), "Bo");
    QTest::mouseClick(empty.Item("MemCheck"), Qt::LeftButton);
    QTest::mouseClick(empty.CancelButton(), Qt::LeftButton);
  });
  EXPECT_EQ(empty.RunModal(), nvmCancel);
  EXPECT_EQ(settings.GetPropStr("MailFrom"), "ops@example.test");
  // Passes when the key cannot be opened as well as when it has no such value.
  EXPECT_FALSE(key.Open(platform::RegistryHive::CurrentUser, kContactFormKey, false) && key.ValueExists("RememberName"));
}

TEST(AssistantHandlers, TheScreenshotIsEditedInTheImageEditorAndReadBack) {
  TempMachineRoot root;
  TempDir temp;
  const EnvGuard tmp("TMPDIR", temp.path());
  // The "editor": writes another picture over the file, as a user saving it would.
  const std::string edited = temp.Path("edited.bmp");
  ASSERT_TRUE(Gradient(64, 48, 0xFF0000)->SaveBmp(edited));
  const std::string editor = temp.Path("editor.sh");
  // The fixed date of 2001 makes the file's time differ from that of the picture just written,
  // even when the copy falls within the same two-second step. The stream closes at the end of the
  // statement, as a script still open for writing may not be run.
  std::ofstream(editor) << "#!/bin/sh\ncp '" << edited << "' \"$1\"\ntouch -d '2001-02-03 04:05:06' \"$1\"\n";
  ::chmod(editor.c_str(), 0755);
  const EnvGuard editorVar("CARDHALL_IMAGE_EDITOR", editor);

  TNVExceptionLink exception{nullptr, Gradient(1280, 800, 0x0000FF), false};
  // A second reference keeps the first bitmap alive, so no new one can take its address and a
  // changed pointer does mean a new picture.
  const auto original = exception.screenShot;
  TNVForm form(LoadFormDef("ScrShotForm", nullptr), "Send Assistant", 3, 3, &exception);
  EXPECT_FALSE(form.Checked("AttachCheck"));
  std::string file;
  // Asked for before the form runs, so that the check after RunModal looks at the path the form
  // used.
  ASSERT_TRUE(ScreenShotFile(file));
  WhenShown(form, [&] {
    QWidget* image = form.Item("ScrShotImg");
    EXPECT_LE(image->width(), form.width() - 6 - 2 - 42);  // cut to the form, proportions kept
    EXPECT_GT(image->width(), 100);
    // Cross-multiplied to avoid fractions. The tolerance of 1280 is one pixel of height: a width
    // of 320 allows heights from 199 to 201.
    EXPECT_NEAR(image->height() * 1280, image->width() * 800, 1280);
    EXPECT_EQ(QApplication::focusWidget(), form.ContinueButton());
    FormScreenshot(form, "reportui_screenshot_form.png");
    // The click starts the editor. The wait below keeps the event loop running, without which the
    // form's timer could not fire.
    QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(10, 10));
    // The timer notices the saved file and shows it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return exception.screenShot != original; }, 30000));
    EXPECT_EQ(exception.screenShot->GetWidth(), 64);
    // The first picture has no red at all, so full red proves that this one came from the edited
    // file.
    EXPECT_EQ(exception.screenShot->Pixel(0, 0) & 0xFF0000, 0xFF0000u);
    QTest::mouseClick(form.Item("AttachCheck"), Qt::LeftButton);
    QTest::mouseClick(form.ContinueButton(), Qt::LeftButton);
  });
  EXPECT_EQ(form.RunModal(), nvmOk);
  EXPECT_TRUE(exception.appendScreenShot);
  EXPECT_EQ(FileDosTime(file), 0u);  // the temporary file went with the form
}

TEST(AssistantHandlers, AFormNamesItsHandlerAndHearsItsEvents) {
  EXPECT_TRUE(FormHandlerNamed("ZUBEXCEPT.handlecontactform"));
  EXPECT_FALSE(FormHandlerNamed("cardhall.NoSuchRoutine"));
  std::vector<std::string> events;
  RegisterFormHandler("Cardhall.TableForm", [&](TNVForm&, TNVAction a, const std::string& item) {
    // Each entry is the action's number, a colon and the item's name, which is empty when no item
    // caused the event.
    events.push_back(std::to_string(a) + ":" + item);
  });
  EXPECT_TRUE(FormHandlerNamed("TableForm"));  // the routine alone
  TNVFormDef def = Form("Own", {{"TNVCheckBox", "Check", {{"Caption", "check"}}}});
  // Written in another case than it was registered, so the form's lookup has to ignore case too.
  def.properties.push_back({"OnAction", "cardhall.tableform"});
  def.properties.push_back({"Timer", "20"});
  TNVForm form(def, "T", 1, 1, nullptr);
  WhenShown(form, [&] {
    QTest::mouseClick(form.Item("Check"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::count(events.begin(), events.end(), "3:") > 0; }, 30000));  // the timer
    QTest::mouseClick(form.SkipButton(), Qt::LeftButton);
  });
  EXPECT_EQ(form.RunModal(), nvmSkip);
  // How often the timer fires depends on the machine, so its entries are dropped before the order
  // is compared. Just the exact text "3:" goes; "3:Check" and "3:SkipBtn" stay.
  std::erase(events, "3:");
  EXPECT_EQ(events, (std::vector<std::string>{"0:", "1:", "3:Check", "3:SkipBtn", "2:"}));
  // An empty function takes the name out again; the registered lambda refers to the local events
  // vector and must not outlive it.
  RegisterFormHandler("Cardhall.TableForm", {});
  EXPECT_FALSE(FormHandlerNamed("TableForm"));
}
