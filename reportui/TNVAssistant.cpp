/*
 * Splits an assistant's definition text into a name, a title and form definitions, then runs the
 * forms as one modal sequence. RunModal gathers the values of forms ended with nvmOk, and
 * AddAssistantResults copies them into the report, so it belongs after the run. A cancelled run
 * leaves no values to copy.
 */
#include "reportui/TNVAssistant.h"

#include <QMessageBox>

#include "crashreport/TIZEFields.h"
#include "crashreport/TIZESettings.h"
#include "crashreport/TextTools.h"

namespace {

// The handler lives inside the function, so it is built on first use and can be replaced or called
// even during static initialization.
std::function<void(const std::string&)>& FormErrorHandler() {
  static std::function<void(const std::string&)> handler = [](const std::string& message) {
    QMessageBox::critical(nullptr, "zubExcept", QString::fromUtf8(message.c_str()));
  };
  return handler;
}

}  // namespace

void SetFormErrorHandler(std::function<void(const std::string&)> handler) { FormErrorHandler() = std::move(handler); }

TNVAssistant::TNVAssistant(const std::string& definition) {
  const int count = CountItems(definition, '|');
  name_ = ItemOfList(definition, 1, '|');
  title_ = ItemOfList(definition, 2, '|');
  // Items count from 1 and the first two are the name and title: "a|b|f|g" has four items, so the
  // forms f and g are loaded.
  for (int i = 3; i <= count; ++i) {
    const std::string form = TrimBlanks(ItemOfList(definition, i, '|'));
    std::string error;
    forms_.push_back(LoadFormDef(form, &error));
    formNames_.push_back(form);
    if (!error.empty() && FormErrorHandler()) FormErrorHandler()(error);
  }
}

std::unique_ptr<TNVAssistant> TNVAssistant::FromSettings(const TIZESettings& settings, const std::string& name) {
  const std::string definition = settings.GetAssistant(name);
  if (definition.empty()) return nullptr;
  return std::make_unique<TNVAssistant>(definition);
}

TNVModalResult TNVAssistant::RunModal(QWidget* parent, const std::function<void(TNVForm&)>& onShow) {
  results_.clear();
  result_ = nvmOk;
  const int steps = static_cast<int>(forms_.size());
  if (parent) parent->setEnabled(false);
  for (int i = 0; i < steps; ++i) {
    TNVForm form(forms_[static_cast<size_t>(i)], title_, i + 1, steps, exception_, parent);
    form.SetAssistantAction(onAction_);
    form.ApplyCache(cache_);
    if (onShow) onShow(form);
    const TNVModalResult r = form.RunModal();
    if (r == nvmOk) {
      for (const TNVResult& v : form.Results()) results_.push_back(v);
    } else if (r != nvmSkip) {
      result_ = nvmCancel;
      results_.clear();
      break;
    }
  }
  if (parent) parent->setEnabled(true);
  return result_;
}

void TNVAssistant::AddAssistantResults(TIZEFields& header, TIZEFields& sections) const {
  for (const TNVResult& r : results_) {
    if (r.type == otOwnSection) sections.SetContent(r.name, r.value);
    else header.SetContent(r.name, r.value);
  }
}
