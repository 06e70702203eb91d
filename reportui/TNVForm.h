#pragma once
// One page of an assistant: the heading with the step numbers, the form's items laid out top to
// bottom (labels, edits, check boxes, images, buttons) and the row of main buttons. "Continue" is
// offered only while every edit allows it (optional, or valid and not empty); "Skip" passes the
// page without its values; Escape cancels while "Cancel" is enabled. A handler named by the form
// ("OnAction") hears the page's events: created, shown, closed, and each item's.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reportui/AssistantForms.h"

class QPushButton;
class QTimer;
class QWidget;
class TIZESettings;
class TINVBitmap;

enum TNVModalResult { nvmInvalid, nvmOk, nvmSkip, nvmCancel };
enum TNVAction { nvaFormCreate, nvaFormShow, nvaFormClose, nvaItemEvent };
enum TOutputType { otHeader, otOwnSection };

// A value a page gives the report.
struct TNVResult {
  std::string name, value;
  TOutputType type = otHeader;
};

// What the assistant's handlers may change of the exception they work for.
struct TNVExceptionLink {
  TIZESettings* settings = nullptr;          // the exception's settings: the sender ("MailFrom")
  std::shared_ptr<TINVBitmap> screenShot;    // the screenshot the report carries
  bool appendScreenShot = true;              // whether it goes with the report
};

class TNVForm;
// A form's handler: the form, the event, and the item's name for item events ("" for the timer).
using TNVActionHandler = std::function<void(TNVForm&, TNVAction, const std::string& item)>;

class TNVForm : public QDialog {
 public:
  // exception may be null: the assistant runs without one.
  TNVForm(const TNVFormDef& def, const std::string& title, int step, int steps, TNVExceptionLink* exception,
          QWidget* parent = nullptr);
  ~TNVForm() override;

  const std::string& Name() const { return name_; }
  TNVModalResult ModalResult() const { return result_; }
  TNVExceptionLink* Exception() const { return exception_; }
  // Runs the page: nvmSkip at once for a skipped form, else shows it until a main button, Escape
  // or the close box ends it.
  TNVModalResult RunModal();
  void SkipForm() { skip_ = true; }
  bool Skipped() const { return skip_; }
  // The form's handler ("OnAction") and the assistant's, called after it.
  void SetOnAction(TNVActionHandler handler) { onAction_ = std::move(handler); }
  void SetAssistantAction(TNVActionHandler handler) { assistantAction_ = std::move(handler); }
  bool HasHandler() const { return static_cast<bool>(onAction_); }
  void SetActiveControl(const std::string& name) { activeControl_ = name; }
  // Free for the handler (the screenshot editor's record).
  std::shared_ptr<void>& Data() { return data_; }

  // The control of an item by its stream name (null when there is none).
  QWidget* Item(const std::string& name) const;
  QPushButton* ContinueButton() const { return main_[0]; }
  QPushButton* SkipButton() const { return main_[1]; }
  QPushButton* CancelButton() const { return main_[2]; }
  // An edit's text (its control's while it exists); setting it fires the edit's item event.
  std::string EditText(const std::string& name) const;
  void SetEditText(const std::string& name, const std::string& text);
  bool EditValid(const std::string& name) const;
  void SetEditValid(const std::string& name, bool valid);
  bool Checked(const std::string& name) const;
  void SetChecked(const std::string& name, bool checked);
  std::shared_ptr<TINVBitmap> ImageBitmap(const std::string& name) const;
  // Shows a bitmap in an image item, zoomed into the item's place once it is laid out.
  void SetImageBitmap(const std::string& name, std::shared_ptr<TINVBitmap> bitmap);

  // Whether every item lets the page continue.
  bool AllowsContinue() const;
  // The values of the items that name an output, in item order.
  std::vector<TNVResult> Results() const;
  // Fills the items that have a value in the cache (name -> text), as the settings remember them.
  void ApplyCache(const std::vector<std::pair<std::string, std::string>>& cache);
  // Places the items and the main buttons (again before the page is shown).
  void Layout();
  // The gap below item i of the form (its own "Spacing", else the layout's rule).
  int GapBelow(size_t i) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    std::string className, name, caption, outputName;
    TOutputType outputType = otHeader;
    bool optional = true, colored = false, valid = true, enabled = true, headLabel = false;
    bool clickable = false, border = false;
    int lines = 1, spacing = 0, width = 0, height = 0;
    std::string text;  // an edit's value once its control is gone
    std::shared_ptr<TINVBitmap> bitmap;
    QWidget* control = nullptr;
  };
  const Entry* Find(const std::string& name) const;
  Entry* Find(const std::string& name);
  void Fire(TNVAction action, const std::string& item);
  void Finish(TNVModalResult result);
  void UpdateContinueButton();
  void PaintEdit(Entry& e);
  void ShowBitmap(Entry& e);

  std::string name_, message_, activeControl_;
  int step_, steps_, width_ = 0;
  std::vector<Entry> entries_;
  QPushButton* main_[3] = {nullptr, nullptr, nullptr};
  QTimer* timer_ = nullptr;
  int timerMs_ = 0;
  TNVModalResult result_ = nvmInvalid;
  TNVExceptionLink* exception_;
  TNVActionHandler onAction_, assistantAction_;
  std::shared_ptr<void> data_;
  QWidget* firstFocus_ = nullptr;
  bool skip_ = false, closed_ = false;
};

// A BMP or PNG file as a bitmap; null when it cannot be read.
std::shared_ptr<TINVBitmap> LoadBitmapFile(const std::string& fileName);

// The handler a form stream names ("zubExcept.HandleContactForm", case ignored): the contact and
// screenshot forms' own, else one the program registered under that name ("unit.routine", or the
// routine alone); empty when there is none.
TNVActionHandler FormHandlerNamed(const std::string& name);
// Makes a handler known to the forms by name, as the program's symbols would (an empty handler
// removes it).
void RegisterFormHandler(const std::string& name, TNVActionHandler handler);
