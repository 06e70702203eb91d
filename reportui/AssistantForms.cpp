#include "reportui/AssistantForms.h"

#include "crashreport/TextTools.h"

namespace {

std::vector<TNVItemDef> MainButtons(bool skipEnabled) {
  return {{"INVButton", "ContinueBtn", {{"Caption", "Continue"}, {"NoOwnerDraw", "0"}, {"Visible", "1"}}},
          {"INVButton", "SkipBtn",
           {{"Caption", "Skip"}, {"Enabled", skipEnabled ? "1" : "0"}, {"NoOwnerDraw", "0"}, {"Visible", "1"}}},
          {"INVButton", "CancelBtn", {{"Caption", "Cancel"}, {"NoOwnerDraw", "0"}, {"Visible", "1"}}}};
}

std::vector<TNVFormDef> BuiltInForms() {
  TNVFormDef contact{"ContactForm",
                     {{"Message", "Contact Information"},
                      {"MinWidth", "0"},
                      {"OnAction", "zubExcept.HandleContactForm"},
                      {"Timer", "0"}},
                     MainButtons(false)};
  contact.items.push_back({"INVLabel", "Label1", {{"Caption", "your name:"}}});
  contact.items.push_back({"INVEdit",
                           "NameEdit",
                           {{"Colored", "1"}, {"Lines", "1"}, {"Optional", "1"}, {"OutputName", "contact name"},
                            {"OutputType", "nvoHeader"}, {"Text", ""}, {"Valid", "1"}}});
  contact.items.push_back({"INVLabel", "Label2", {{"Caption", "your email:"}}});
  contact.items.push_back({"INVEdit",
                           "EmailEdit",
                           {{"Colored", "1"}, {"Lines", "1"}, {"Optional", "0"}, {"OutputName", "contact email"},
                            {"OutputType", "nvoHeader"}, {"Text", ""}, {"Valid", "1"}}});
  contact.items.push_back({"INVCheckBox", "MemCheck", {{"Caption", "remember me"}, {"Checked", "0"}, {"OutputName", ""}}});

  TNVFormDef details{"DetailsForm", {{"Message", "Error Details"}, {"MinWidth", "0"}, {"Timer", "0"}}, MainButtons(true)};
  details.items.push_back({"INVLabel", "Label1", {{"Caption", "what were you doing when the error occurred?"}}});
  details.items.push_back({"INVEdit",
                           "DetailsMemo",
                           {{"Colored", "1"}, {"Lines", "9"}, {"Optional", "0"}, {"OutputName", "error details"},
                            {"OutputType", "nvoOwnSection"}, {"Text", ""}, {"Valid", "1"}}});

  TNVFormDef shot{"ScrShotForm",
                  {{"ActiveControl", "ContinueBtn"},
                   {"Message", "Screenshot Configuration"},
                   {"MinWidth", "0"},
                   {"OnAction", "zubExcept.HandleScreenshotForm"},
                   {"Timer", "250"}},
                  MainButtons(false)};
  shot.items.push_back({"INVCheckBox", "AttachCheck",
                        {{"Caption", "attach a screenshot to the bug report"}, {"Checked", "1"}, {"OutputName", ""}}});
  shot.items.push_back({"INVImage", "ScrShotImg",
                        {{"Border", "1"}, {"Clickable", "1"}, {"File", ""}, {"Height", "0"}, {"Width", "0"}}});
  shot.items.push_back({"INVLabel", "Label1", {{"Caption", "(click to edit image)"}}});
  return {contact, details, shot};
}

}  // namespace

const TNVFormDef* FindFormDef(const std::string& name) {
  static const std::vector<TNVFormDef> forms = BuiltInForms();
  for (const TNVFormDef& f : forms)
    if (TextEqualsCI(f.name, name)) return &f;
  return nullptr;
}

std::string PropertyText(const TNVProperties& properties, const std::string& name) {
  for (const auto& [key, value] : properties)
    if (key == name) return value;
  return {};
}

bool TextToBool(const std::string& text) {
  return TextEqualsCI(text, "yes") || TextEqualsCI(text, "true") || text == "1";
}
