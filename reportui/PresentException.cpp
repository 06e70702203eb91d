/*
 * Brings one exception to the user and, separately, renders a finished report as a web page. A
 * console request is answered with text on the given stream before the show setting is looked at;
 * otherwise that setting picks a box or an assistant. An assistant's values reach the report
 * fields when it ends with OK, and the form cache whatever the result.
 */
#include "reportui/PresentException.h"

#include "crashreport/BugReportFile.h"
#include "crashreport/ProcessTools.h"
#include "crashreport/TextTools.h"
#include "reportui/TNVAssistant.h"

TZEButton PresentException(TIZESettings& settings, PresentRequest request) {
  if (request.console) {
    if (!request.out) return bNone;
    std::ostream& out = *request.out;
    const std::string text = request.input.frozen ? settings.GetPropText("FrozenMsg") : settings.GetPropText("ExceptMsg");
    out << ExpandMessageVars(text, request.input.exceptClass, "", "", request.input.exceptMessage) << "\n";
    // There is no button to press on a console, so a report that a box would merely offer to show
    // is printed too.
    if (settings.GetPropBool("AutoShowBugRep") || settings.GetPropBool("ShowBtnVis")) out << "\n" << request.input.bugReport << "\n";
    out.flush();
    return bNone;
  }
  switch (request.show) {
    case ssAssistant: {
      // When the settings yield no assistant of this name, the full box below is shown, so the
      // exception is still presented.
      if (auto assistant = TNVAssistant::FromSettings(settings, request.assistant)) {
        assistant->SetException(request.exception);
        // The cache goes in before the assistant runs, so its forms can start with values from an
        // earlier one.
        if (request.formCache) assistant->SetCache(*request.formCache);
        if (assistant->RunModal() == nvmOk && request.header && request.sections)
          assistant->AddAssistantResults(*request.header, *request.sections);
        // The values are remembered for the next assistant either way.
        if (request.formCache)
          for (const TNVResult& r : assistant->Results()) request.formCache->emplace_back(r.name, r.value);
        return bNone;
      }
      return ShowExceptionBox(settings, std::move(request.input), 0);
    }
    case ssFullBox:
      return ShowExceptionBox(settings, std::move(request.input), 0);
    case ssDetailBox:
      return ShowExceptionBox(settings, std::move(request.input), 2);
    case ssSimpleBox:
      return ShowExceptionBox(settings, std::move(request.input), 3);
    case ssNothing:
      break;
  }
  return bNone;
}

std::string BugReportHtmlPage(const std::string& bugReport, TIZESettings& settings) {
  const bool showReport = settings.GetPropBool("AutoShowBugRep");
  std::string message = settings.GetPropText("ExceptMsg");
  // Done on the bare template, before the exception's own texts are put in, so a "%LF%" inside
  // those texts is not touched by this replacement.
  ReplaceText(message, "%LF%", "<br>\r\n", true);
  // The values are read back from the report by field and section name, so these names must match
  // the ones the report is written with.
  message = ExpandMessageVars(message, ReportHeaderValue(bugReport, "exception class"),
                              ReportSectionText(bugReport, "error details"), "",
                              ReportHeaderValue(bugReport, "exception message"));
  const std::string continueText =
      settings.GetPropBool("ContinueBtnVis") ? settings.GetPropStr("ContinueBtnTxt") : std::string("continue application");
  // A blank filler for the cell when no button is wanted: the setting hides it, or the report is
  // visible from the start.
  std::string show = "&nbsp;";
  if (settings.GetPropBool("ShowBtnVis") && !showReport)
    show = "<button onClick=\"document.getElementById('bugReport').style.visibility='visible';"
           "this.style.visibility='hidden';\" style=\"height:19.5pt;\">&nbsp;" +
           settings.GetPropStr("ShowBtnTxt") + "&nbsp;</button>";
  // The report is part of the page even when hidden, so the button can reveal it by changing its
  // style, without another request.
  return "<html><head><title>" + settings.GetPropStr("TitleBar") + "</title></head><body>\r\n" +
         "<table border=\"0\" width=\"100%\" height=\"100%\">\r\n" +
         "<tr><td colspan=4 style=\"height:2pt;\"></td></tr>\r\n" +
         "<tr><td colspan=4 valign=\"top\"><p style=\"font-family:Tahoma,'MS Sans Serif';font-size:13pt;"
         "margin-left:4px;\">" +
         message + "</p></td></tr>\r\n" + "<tr><td colspan=4 style=\"height:8pt;\"></td></tr>\r\n" +
         "<tr><td><button onClick=\"history.back();\" style=\"height:19.5pt;\">&nbsp;" + continueText +
         "&nbsp;</button></td>\r\n" + "<td><p>&nbsp;&nbsp;</p></td>\r\n" + "<td>" + show + "</td>\r\n" +
         "<td width=\"100%\"></td></tr>\r\n" + "<tr><td colspan=4 style=\"height:8pt;\"></td></tr>\r\n" +
         "<tr><td colspan=4 height=\"100%\">\r\n" +
         "<textarea id=\"bugReport\" readonly cols=\"80\" rows=\"20\" style=\"width:100%;height:100%;" +
         (showReport ? "" : "visibility:hidden;") + "\">\r\n" + bugReport + "</textarea></td></tr></table></body></html>";
}
