#pragma once
// Presents one exception as its show setting asks: the full box, an assistant, the simple box
// with or without "Details", or nothing; a program without a desktop writes the message (and the
// report) to its output instead. And the report as an HTML page, for programs that answer the web.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "crashreport/TIZESettings.h"
#include "reportui/TExceptionBox.h"

class TIZEFields;
struct TNVExceptionLink;

struct PresentRequest {
  ExceptionBoxInput input;
  TZEShowSetting show = ssNothing;
  std::string assistant;  // the filter's assistant ("F1Assis"...), for ssAssistant
  bool console = false;   // no desktop: the texts go to out
  std::ostream* out = nullptr;
  TNVExceptionLink* exception = nullptr;  // what the assistant's handlers may change
  TIZEFields* header = nullptr;           // where an assistant's values go
  TIZEFields* sections = nullptr;
  // The values the assistants remember for the next one (the settings' form cache).
  std::vector<std::pair<std::string, std::string>>* formCache = nullptr;
};

// Returns the button that closed the box (bNone when none was shown or an assistant ran).
TZEButton PresentException(TIZESettings& settings, PresentRequest request);

std::string BugReportHtmlPage(const std::string& bugReport, TIZESettings& settings);
