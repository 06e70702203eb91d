// The delivery driver of DeliverBugReport (declared with the report file's routines).
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "crashreport/BugReportFile.h"
#include "crashreport/BugReportMail.h"
#include "crashreport/ProcessTools.h"
#include "crashreport/TIProgressAlert.h"
#include "crashreport/TIZEAttachments.h"
#include "crashreport/TIZEException.h"
#include "crashreport/TIZESettings.h"
#include "crashreport/TWinHttp.h"
#include "crashreport/TextTools.h"

namespace {

// True for a regular file, also through a symbolic link; a folder or a device does not count.
bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The report as a file to attach: a copy of the configured report file with this report in it,
// or a file of this report alone. Empty when nothing could be written; copied tells whether the
// configured file was copied (and so may be deleted after the delivery).
std::string ReportAttachment(const std::string& bugReport, TIZESettings& settings, bool& copied) {
  copied = false;
  const std::string configured = AbsolutePath(settings.GetBugReportFile());
  const std::string temp = ReportTempFolder() + FileNameOnly(configured);
  // The copy below needs this folder. A failure is not checked here, since the copy and the writes
  // then fail by themselves.
  ForceFolder(temp);
  std::error_code ec;
  if (settings.GetPropBool("AttachBugRepFile") && FileExists(configured)) {
    std::filesystem::copy_file(configured, temp, std::filesystem::copy_options::overwrite_existing, ec);
    // With an error code, copy_file reports a failure instead of throwing, and the report goes out
    // in a file of its own.
    copied = !ec;
  }
  auto* exception = dynamic_cast<TIZEException*>(&settings);
  // An automatic save through WriteBugReportToFile sets this mark. The copy is then sent as it is,
  // so that the report is not added a second time.
  if (copied && exception && exception->GetMailWasSaved()) return temp;
  // A file left from an earlier delivery, or a broken copy, would otherwise get this report
  // appended to it.
  if (!copied) std::filesystem::remove(temp, ec);
  if (WriteBugReportToFile(temp, bugReport, settings, true)) return temp;
  // The first name may be locked by another writer, so the process id makes a second one: process
  // 412 with "report.txt" gives "412report.txt".
  const std::string second = ReportTempFolder() + std::to_string(getpid()) + FileNameOnly(configured);
  if (WriteBugReportToFile(second, bugReport, settings, true)) return second;
  std::filesystem::remove(temp, ec);
  // Nothing is attached, so the caller must not delete the configured file.
  copied = false;
  return {};
}

// Guards the hook, which one thread may set while another reports a failure.
std::mutex g_failedHookLock;
std::function<void(const std::string&)>& FailedHook() {
  // Never freed, so threads still running while the process exits can use the hook.
  static auto* hook = new std::function<void(const std::string&)>;
  return *hook;
}

// A channel that did not take the report: said on standard error and to the service's log.
void ReportDeliveryFailure(const std::string& channel, std::string reason) {
  if (reason.empty()) reason = "no reason given";
  const std::string line = "A bug report could not be sent by " + channel + ": " + reason;
  const std::string withEnd = line + "\n";
  // Written straight to the descriptor, past any stream buffer. The result is dropped because a
  // failure here has nowhere else to be told.
  ssize_t ignored = ::write(2, withEnd.data(), withEnd.size());
  (void)ignored;
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(g_failedHookLock);
    // Copied under the lock and called after its release: a hook that itself calls
    // SetDeliveryFailedHook does not deadlock, and a slow one does not hold up other threads.
    hook = FailedHook();
  }
  if (hook) hook(line);
}

}  // namespace

// An empty function turns the hook off. A thread that copied the former hook just before may still
// call it once more.
void SetDeliveryFailedHook(std::function<void(const std::string& line)> hook) {
  std::lock_guard<std::mutex> lock(g_failedHookLock);
  FailedHook() = std::move(hook);
}

// Tries the channels in a fixed order until one takes the report: one kind of HTTP upload, then
// one way of SMTP mail, then, unless hidden, the desktop's mail program. A channel that fails is
// reported at once and the next is tried, so the result can be true after reported failures. The
// files are prepared once and shared by the upload and SMTP.
bool DeliverBugReport(const std::string& bugReport, TIZESettings& settings, bool hidden) {
  if (bugReport.empty()) return false;
  const bool fogBugz = settings.GetPropBool("FogBugz"), bugZilla = settings.GetPropBool("BugZilla"),
             mantis = settings.GetPropBool("Mantis"), viaHttp = settings.GetPropBool("UploadViaHttp"),
             asServer = settings.GetPropBool("MailAsSmtpServer"), asClient = settings.GetPropBool("MailAsSmtpClient");
  const std::string recipients = settings.GetPropStr("MailAddr");
  std::string sender = settings.GetPropStr("MailFrom");
  if (sender.empty() && !recipients.empty()) {
    // Without a configured sender, the first recipient's mailbox serves as the sender's.
    const std::vector<std::string> list = SplitRecipientList(recipients);
    if (!list.empty()) sender = "zubExcept " + FormatMailbox(list.front(), false);
  }
  // The values for the message texts are taken from the report itself, so no exception object is
  // needed to fill them.
  const std::string exceptClass = ReportHeaderValue(bugReport, "exception class");
  const std::string exceptMessage = ReportHeaderValue(bugReport, "exception message");
  const std::string details = ReportSectionText(bugReport, "error details");
  auto expand = [&](const std::string& key) {
    return ExpandMessageVars(settings.GetPropText(key), exceptClass, details, bugReport, exceptMessage);
  };
  const std::string subject = expand("MailSubj"), body = expand("MailBody");

  // The files that go with the report.
  std::vector<TMailFile> files;
  bool copiedReportFile = false;
  // The mail program takes no files, so they are gathered just for the upload and SMTP channels.
  // With those all off, files stays empty, which also decides the text of the mailto message
  // below.
  if (fogBugz || bugZilla || mantis || viaHttp || asServer || asClient) {
    auto attachments = NewAttachmentsList();
    if (settings.GetPropBool("AttachBugRep")) {
      const std::string reportFile = ReportAttachment(bugReport, settings, copiedReportFile);
      if (!reportFile.empty())
        attachments->Add(reportFile, settings.GetPropStr("BugRepSendAs"), settings.GetPropStr("BugRepZip"), "BugReport");
    }
    if (auto added = settings.GetAdditionalAttachments()) {
      std::string original, sendAs, zip, field;
      for (int i = 0, n = added->GetItemCount(); i < n; ++i)
        if (added->GetItem(i, original, sendAs, zip, field)) attachments->Add(original, sendAs, zip, field);
    }
    files = BuildAttachmentList(*attachments);
  }
  auto progress = CreateProgressAlert(settings.GetPropStr("SendBoxTitle"));

  bool delivered = false, tried = false;
  std::string server = settings.GetPropStr("HttpServer");
  if ((fogBugz || bugZilla || mantis || viaHttp) && !server.empty() && IsOnline(!hidden)) {
    // The trackers get the address without its final slash, "host/bugs/" becoming "host/bugs";
    // with viaHttp on it stays as configured.
    if (!viaHttp && server.back() == '/') server.pop_back();
    TWinHttp http(server, settings.GetPropBool("HttpSsl"), settings.GetPropInt("HttpPort"), false,
                  settings.GetPropStr("HttpAccount"), settings.GetPropStr("HttpPassword"),
                  settings.GetPropStr("BugTrAccount"), settings.GetPropStr("BugTrPassword"), settings, progress.get());
    const std::string computer = ReportHeaderValue(bugReport, "computer name");
    const std::string os = ReportHeaderValue(bugReport, "operating system");
    const std::string version = ReportHeaderValue(bugReport, "version");
    const std::string crc = ReportHeaderValue(bugReport, "callstack crc");
    const std::string title = expand("BugTrTitle"), description = expand("BugTrDescr");
    const std::string project = settings.GetPropStr("BugTrProject"), area = settings.GetPropStr("BugTrArea"),
                      assignTo = settings.GetPropStr("BugTrAssignTo");
    // Must test the kinds in the same order as the branches below, or a failure would be reported
    // under the wrong channel.
    const std::string channel = std::string(fogBugz ? "FogBugz at " : bugZilla ? "Bugzilla at " : mantis ? "Mantis at " : "upload to ") +
                                settings.GetPropStr("HttpServer");
    if (fogBugz) {
      delivered = http.UploadBugToFogBugz(title, description, project, area, assignTo, version, computer,
                                          BareMailbox(sender), crc, {}, files);
    } else if (bugZilla) {
      // The second checksum without its "$" names the bug; a checksum of zeros says nothing.
      std::string second = TrimBlanks(ItemOfList(crc, 2, ','));
      DeleteChar(second, '$');
      // The computer's name then takes the checksum's place.
      if (second == "00000000") second = computer;
      delivered = http.UploadBugToBugZilla(title, description, project, area, assignTo, version, os, second, files);
    } else if (mantis) {
      delivered = http.UploadBugToMantis(title, description, project, area, assignTo, version, os, files);
    } else {
      TFormFields fields;
      // Configured fields come first, in their own order, and the four fixed ones follow.
      if (auto added = settings.GetAdditionalFields())
        for (const auto& item : added->Items()) fields.push_back(item);
      fields.push_back({"MailFrom", sender});
      fields.push_back({"MailSubject", subject});
      fields.push_back({"MailBody", body});
      fields.push_back({"MailAddr", recipients});
      delivered = http.Post(sender, fields, files);
    }
    // A failed upload does not end the delivery; the mail channels come next.
    if (!delivered) ReportDeliveryFailure(channel, http.LastErrorStr());
    tried = true;
  }
  if (!delivered && !recipients.empty() && IsOnline(!hidden)) {
    std::string why;
    // Direct delivery goes before the configured server. If both are on and the direct way fails,
    // the server is not tried.
    if (asServer) {
      // An empty server name, port 25, no encryption and no account: the mail goes straight to the
      // recipients' own mail exchangers.
      delivered = SendSmtpMail(sender, recipients, std::string(), settings, progress.get(), std::string(), 25, false,
                               false, std::string(), std::string(), files, subject, body, &why);
      if (!delivered) ReportDeliveryFailure("mail to " + recipients + " through their mail exchangers", why);
      tried = true;
    } else if (asClient && !settings.GetPropStr("SmtpServer").empty()) {
      delivered = SendSmtpMail(sender, recipients, std::string(), settings, progress.get(),
                               settings.GetPropStr("SmtpServer"), settings.GetPropInt("SmtpPort"),
                               settings.GetPropBool("SmtpSsl"), settings.GetPropBool("SmtpTls"),
                               settings.GetPropStr("SmtpAccount"), settings.GetPropStr("SmtpPassword"), files,
                               subject, body, &why);
      if (!delivered)
        ReportDeliveryFailure("mail to " + recipients + " through " + settings.GetPropStr("SmtpServer"), why);
      tried = true;
    }
  }
  // Closed on success and failure alike, and before the desktop's mail program may come up.
  progress->Close();
  if (!delivered && !hidden && settings.GetPropBool("MailViaMailto") && !recipients.empty()) {
    // The desktop's mail program gets the whole report as its body, since it cannot take the files.
    std::string why;
    // With no files gathered, the configured body is enough; otherwise the report's text replaces
    // the files that cannot go along.
    delivered = SendViaMailto(recipients, subject, files.empty() ? body : bugReport, &why);
    if (!delivered) ReportDeliveryFailure("the desktop's mail program (mailto)", why);
    // The copied file was not sent this way, so the configured one must outlive the delivery even
    // with DelBugRepFile on.
    copiedReportFile = false;
    tried = true;
  }
  // Channels that were tried have reported their own failures; this line keeps a delivery without
  // any attempt from passing in silence.
  if (!delivered && !tried) ReportDeliveryFailure("any channel", "none is set up (an upload address or mail recipients)");
  if (delivered) {
    if (auto* exception = dynamic_cast<TIZEException*>(&settings)) exception->SetMailWasSent(true);
    // The configured file may hold earlier reports too, so its removal needs both a delivery and a
    // copy made by ReportAttachment. The error code keeps a failed removal from throwing after the
    // report has gone out.
    if (copiedReportFile && settings.GetPropBool("DelBugRepFile")) {
      std::error_code ec;
      std::filesystem::remove(AbsolutePath(settings.GetBugReportFile()), ec);
    }
  }
  return delivered;
}
