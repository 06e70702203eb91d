#pragma once
// One page of an assistant: the heading, the form's items laid out top to bottom (labels, edits,
// check boxes, images) and the row of main buttons. "Continue" is offered only while every edit
// allows it (optional, or valid and not empty); "Skip" passes the page without its values.
#include <QDialog>
#include <string>
#include <vector>

#include "reportui/AssistantForms.h"

class QPushButton;
class QWidget;

enum TNVModalResult { nvmInvalid, nvmOk, nvmSkip, nvmCancel };
enum TOutputType { otHeader, otOwnSection };

// A value a page gives the report.
struct TNVResult {
  std::string name, value;
  TOutputType type = otHeader;
};

class TNVForm : public QDialog {
 public:
  TNVForm(const TNVFormDef& def, const std::string& title, int step, int steps, QWidget* parent = nullptr);

  const std::string& Name() const { return name_; }
  TNVModalResult ModalResult() const { return result_; }
  // The control of an item by its stream name (null when there is none).
  QWidget* Item(const std::string& name) const;
  QPushButton* ContinueButton() const { return main_[0]; }
  QPushButton* SkipButton() const { return main_[1]; }
  QPushButton* CancelButton() const { return main_[2]; }
  // Whether every item lets the page continue.
  bool AllowsContinue() const;
  // The values of the items that name an output, in item order.
  std::vector<TNVResult> Results() const;
  // Fills the items that have a value in the cache (name -> text), as the settings remember them.
  void ApplyCache(const std::vector<std::pair<std::string, std::string>>& cache);

 private:
  struct Entry {
    std::string className, name, outputName;
    TOutputType outputType = otHeader;
    bool optional = true;
    QWidget* control = nullptr;
  };
  void Finish(TNVModalResult result);
  void CheckContinue();

  std::string name_;
  std::vector<Entry> entries_;
  QPushButton* main_[3] = {nullptr, nullptr, nullptr};
  TNVModalResult result_ = nvmInvalid;
};
