#pragma once
// An assistant: its title and its forms, shown one after another before a report is sent, saved
// or printed. "Cancel" ends it; "Skip" passes a form without its values; the values of the forms
// passed with "Continue" go into the report, the header's fields or sections of their own.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reportui/TNVForm.h"

class QWidget;
class TIZEFields;
class TIZESettings;

class TNVAssistant {
 public:
  // From an assistant text "name|title|form|form..."; each form is read from its stream (a form
  // without one has only its main buttons). A damaged stream is reported (SetFormErrorHandler).
  explicit TNVAssistant(const std::string& definition);
  // The settings' assistant of that name (empty when there is none).
  static std::unique_ptr<TNVAssistant> FromSettings(const TIZESettings& settings, const std::string& name);

  const std::string& Title() const { return title_; }
  const std::vector<std::string>& FormNames() const { return formNames_; }
  // The exception the assistant works for (null: none).
  void SetException(TNVExceptionLink* exception) { exception_ = exception; }
  // Called after each form's own handler.
  void SetOnAction(TNVActionHandler handler) { onAction_ = std::move(handler); }
  // Runs the forms modally; each form is made when its turn comes (onShow sees it first).
  TNVModalResult RunModal(QWidget* parent = nullptr, const std::function<void(TNVForm&)>& onShow = {});
  TNVModalResult ModalResult() const { return result_; }
  const std::vector<TNVResult>& Results() const { return results_; }
  // The values into the report: header fields, and sections for own-section values.
  void AddAssistantResults(TIZEFields& header, TIZEFields& sections) const;
  // Remembered values are given to the next run's forms (the settings' form cache).
  void SetCache(std::vector<std::pair<std::string, std::string>> cache) { cache_ = std::move(cache); }

 private:
  std::string name_, title_;
  std::vector<std::string> formNames_;
  std::vector<TNVFormDef> forms_;
  std::vector<TNVResult> results_;
  std::vector<std::pair<std::string, std::string>> cache_;
  TNVExceptionLink* exception_ = nullptr;
  TNVActionHandler onAction_;
  TNVModalResult result_ = nvmInvalid;
};

// Who hears of a damaged form stream: by default a message box captioned "zubExcept".
void SetFormErrorHandler(std::function<void(const std::string&)> handler);
