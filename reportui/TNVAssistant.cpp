#include "reportui/TNVAssistant.h"

#include <functional>

#include "crashreport/TIZEFields.h"
#include "crashreport/TIZESettings.h"
#include "crashreport/TextTools.h"

TNVAssistant::TNVAssistant(const std::string& definition) {
  const int count = CountItems(definition, '|');
  name_ = ItemOfList(definition, 1, '|');
  title_ = ItemOfList(definition, 2, '|');
  for (int i = 3; i <= count; ++i) {
    const std::string form = TrimBlanks(ItemOfList(definition, i, '|'));
    if (FindFormDef(form)) formNames_.push_back(form);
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
  const int steps = static_cast<int>(formNames_.size());
  for (int i = 0; i < steps; ++i) {
    TNVForm form(*FindFormDef(formNames_[static_cast<size_t>(i)]), title_, i + 1, steps, parent);
    form.ApplyCache(cache_);
    if (onShow) onShow(form);
    form.exec();
    if (form.ModalResult() == nvmOk) {
      for (const TNVResult& r : form.Results()) results_.push_back(r);
    } else if (form.ModalResult() != nvmSkip) {
      result_ = nvmCancel;
      results_.clear();
      break;
    }
  }
  return result_;
}

void TNVAssistant::AddAssistantResults(TIZEFields& header, TIZEFields& sections) const {
  for (const TNVResult& r : results_) {
    if (r.type == otOwnSection) sections.SetContent(r.name, r.value);
    else header.SetContent(r.name, r.value);
  }
}
