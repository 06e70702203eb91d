/*
 * Composes a crash-report mail in memory and hands it over by SMTP through libcurl, or as a
 * "mailto" request to the desktop's mail program. SendSmtpMail drives TSmtp in a fixed order:
 * SendMail starts the message, SendFile adds one part for each attachment, Finalize closes it and
 * runs the network session. Until Finalize nothing reaches a server, so a failure while composing
 * sends nothing. With no server given, the recipient's domain is looked up in DNS and each
 * recipient gets a session of its own. The text helpers choose between Latin-1 and UTF-8 for the
 * headers, the body and the attachment names.
 */
#include "crashreport/BugReportMail.h"

#include <arpa/nameser.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <resolv.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>

#include "crashreport/Base64.h"
#include "crashreport/BugReportFile.h"
#include "crashreport/Compression.h"
#include "crashreport/CurlTransfer.h"
#include "crashreport/ProcessTools.h"
#include "crashreport/TIProgressAlert.h"
#include "crashreport/TIZEAttachments.h"
#include "crashreport/TIZESettings.h"
#include "crashreport/TextTools.h"

// Passed on to xdg-open, so the child sees the same desktop variables that SendViaMailto tests.
extern char** environ;

namespace {

// Code points of a UTF-8 text; false when a sequence is broken.
bool DecodeUtf8(const std::string& text, std::vector<uint32_t>& out) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or an
    // invalid lead byte. The size test on the next line keeps the inner loop from reading past a
    // sequence cut off at the end.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > text.size()) return false;
    // The mask strips the length bits from the lead byte, and each continuation byte then adds six
    // bits. For C3 A9, len is 2, the mask 0x1F leaves 3, and (3 << 6) | 0x29 gives 0xE9.
    uint32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    out.push_back(cp);
    i += len;
  }
  return true;
}

// ASCII only and independent of the locale, because the subject and "mailto" encoders must escape
// every byte outside these ranges.
bool IsAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

const char kHex[] = "0123456789ABCDEF";

// The text with a line of a single "." written as ". " (so the server never takes it for the end).
std::string GuardDotLines(std::string text) {
  ReplaceText(text, "\r\n.\r\n", "\r\n. \r\n", false);
  if (StartsWith(text, ".\r\n")) text.insert(1, " ");
  return text;
}

std::string ReadWholeFile(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened leaves the stream failed without end-of-file, so ok becomes
  // false. An empty file gives ok true with empty data.
  ok = static_cast<bool>(in) || in.eof();
  return data;
}

}  // namespace

const std::string& MimeBoundaryToken() {
  // SendMail, SendFile and Finalize each ask for the token separately, and the parts belong
  // together only if they all get the same text. The static makes it once, even with several
  // threads. Each number has at most 10 digits, so the token stays within 30 characters, under
  // MIME's limit of 70.
  static const std::string token = [] {
    std::random_device device;
    std::mt19937 gen(device());
    std::uniform_int_distribution<uint32_t> below(0, (1u << 30) - 1);
    std::string t;
    for (int i = 0; i < 3; ++i) t += std::to_string(below(gen));
    return t;
  }();
  return token;
}

// Rewrites the caller's list in place: "a@x; ;b@y" becomes "a@x,b@y" and the result is 2.
int CountRecipients(std::string& list) {
  ReplaceText(list, ";", ",", false);
  std::string out;
  int count = 0;
  for (const std::string& entry : SplitRecipientList(list)) {
    if (count++) out += ",";
    out += entry;
  }
  list = out;
  return count;
}

std::vector<std::string> SplitRecipientList(const std::string& list) {
  std::vector<std::string> out;
  std::string item;
  // Runs one step past the end, so the last entry is stored by the same branch as the others
  // although no separator follows it.
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i == list.size() || list[i] == ',' || list[i] == ';') {
      item = TrimBlanks(item);
      if (!item.empty()) out.push_back(item);
      item.clear();
    } else {
      item += list[i];
    }
  }
  return out;
}

bool FitsSingleByte(const std::string& utf8) {
  std::vector<uint32_t> cps;
  // Broken UTF-8 counts as not fitting, which sends such text down the UTF-8 and base64 route with
  // its bytes unchanged.
  if (!DecodeUtf8(utf8, cps)) return false;
  for (uint32_t cp : cps)
    if (cp > 0xFF) return false;
  return true;
}

std::string ToSingleByte(const std::string& utf8) {
  std::vector<uint32_t> cps;
  // Text that is not valid UTF-8 comes back as it was. The "?" below stands in for characters
  // beyond Latin-1; the callers here test FitsSingleByte first, so they do not lose characters to
  // it.
  if (!DecodeUtf8(utf8, cps)) return utf8;
  std::string out;
  for (uint32_t cp : cps) out += static_cast<char>(cp > 0xFF ? '?' : cp);
  return out;
}

std::string Utf8EncodedWord(const std::string& text) { return "=?UTF-8?B?" + Base64EncodeStr(text) + "?="; }

std::string FormatMailbox(const std::string& address, bool withName) {
  const size_t open = address.find('<');
  if (open == std::string::npos) return "<" + TrimBlanks(address) + ">";
  const std::string box = address.substr(open);
  if (!withName) return box;
  std::string name = address.substr(0, open);
  while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ') name.pop_back();
  if (name.empty()) return box;
  if (!FitsSingleByte(name)) return Utf8EncodedWord(name) + " " + box;
  return ToSingleByte(name) + " " + box;
}

std::string BareMailbox(const std::string& address) {
  const size_t open = address.find('<');
  if (open == std::string::npos) return TrimBlanks(address);
  const size_t close = address.find('>', open);
  // When the closing ">" is missing, everything after "<" is taken.
  return TrimBlanks(address.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
}

std::string MimeTypeOfFile(const std::string& fileName) {
  // Lower-casing first makes ".PNG" and ".png" the same type; unknown extensions fall through to
  // the general binary type.
  const std::string ext = LowCaseText(FileExtOf(fileName));
  if (ext == ".txt" || ext == ".zbr" || ext == ".ini") return "text/plain";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  if (ext == ".zip") return "application/zip";
  return "application/octet-stream";
}

std::string MailDateText() {
  const time_t now = time(nullptr);
  tm t{};
  gmtime_r(&now, &t);
  // A table of its own keeps the month names English whatever locale the process runs in, as mail
  // dates require.
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[64];
  snprintf(buf, sizeof buf, "%d %s %d %02d:%02d:%02d UT", t.tm_mday, months[t.tm_mon % 12], t.tm_year + 1900,
           t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::string MessageIdText() {
  // The UTC time in 100-nanosecond steps since 1601, as the message's unique part.
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // The added seconds move the start from 1970 back to 1601, and the nanoseconds are cut to whole
  // steps of 100. At the Unix epoch itself the result is 116444736000000000.
  const uint64_t fileTime = (static_cast<uint64_t>(ts.tv_sec) + 11644473600ULL) * 10000000ULL +
                            static_cast<uint64_t>(ts.tv_nsec) / 100;
  char buf[40];
  snprintf(buf, sizeof buf, "<%016llx@zubExcept>", static_cast<unsigned long long>(fileTime));
  return buf;
}

std::string EncodeMailSubject(const std::string& subject) {
  if (!FitsSingleByte(subject)) return Utf8EncodedWord(subject);
  std::string out = "=?ISO-8859-1?Q?";
  // The byte must be unsigned: a Latin-1 letter such as 0xE9 would otherwise be negative and index
  // outside kHex. "Bug 7" becomes "=?ISO-8859-1?Q?Bug=207?=".
  for (unsigned char c : ToSingleByte(subject)) {
    if (IsAlnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += '=';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out + "?=";
}

// ---------------------------------------------------------------------------------------------

TSmtp::TSmtp(const std::string& server, int port, bool ssl, bool tls, const std::string& userName,
             const std::string& password, TTlsPolicy tlsPolicy)
    : FServer(TrimBlanks(server)), FSsl(ssl), FTls(tls), user_(userName), password_(password),
      tlsPolicy_(std::move(tlsPolicy)) {
  // A port given by the caller wins over the defaults, so the range test below is there for such a
  // value. No connection is made in the constructor; the checks only decide whether SendMail may
  // start.
  port_ = port != 0 ? port : ssl ? 465 : (tls && (!userName.empty() || !password.empty())) ? 587 : 25;
  if (!CurlHostOk(FServer)) {
    FLastErrorStr = "Server not found (invalid host name)";
    return;
  }
  if (port_ < 1 || port_ > 65535) {
    FLastErrorStr = "No connection to server";
    return;
  }
  FServerOk = true;
}

bool TSmtp::SendMail(const std::string& mailFrom, const std::string& rcptTo, const std::string& replyTo,
                     const std::string& subject, const std::string& body) {
  // Returns without touching FLastErrorStr, so the caller still reads the constructor's reason.
  if (!FServerOk) return false;
  // Kept for Finalize, which names each of them to the server; the message headers alone do not
  // decide who receives the mail.
  recipients_ = SplitRecipientList(rcptTo);
  for (const std::string& r : recipients_)
    if (HasControlBytes(r)) {
      FLastErrorStr = "Invalid recipient address";
      return false;
    }
  // These values go into header lines, where a line break inside one would end the line early and
  // turn the rest into another header.
  if (recipients_.empty() || HasControlBytes(mailFrom) || HasControlBytes(replyTo) || HasControlBytes(subject)) {
    FLastErrorStr = recipients_.empty() ? "No recipient" : "Invalid sender, reply-to or subject";
    return false;
  }
  mailFrom_ = FormatMailbox(mailFrom, false);
  // Latin-1 text travels readable as 8-bit; anything else goes as base64 of its UTF-8 bytes. The
  // charset and encoding lines below must match this choice. The dot guard is needed only for the
  // readable form, since base64 contains no dots.
  const bool single = FitsSingleByte(body);
  const std::string charset = single ? "iso-8859-1" : "utf-8";
  const std::string encoding = single ? "8bit" : "base64";
  std::string text = single ? GuardDotLines(ToSingleByte(body)) : Base64EncodeStr(body);
  const std::string& token = MimeBoundaryToken();
  const std::string reply = replyTo.empty() ? mailFrom : replyTo;
  std::string& m = message_;
  m.clear();
  // Only the first recipient appears in the header; the others are reached through the envelope
  // list alone.
  m += "To: " + FormatMailbox(recipients_.front(), true) + "\r\n";
  m += "From: " + FormatMailbox(mailFrom, true) + "\r\n";
  m += "Reply-To: " + FormatMailbox(reply, true) + "\r\n";
  m += "Subject: " + EncodeMailSubject(subject) + "\r\n";
  m += "Date: " + MailDateText() + "\r\n";
  m += "Message-ID: " + MessageIdText() + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: multipart/mixed; boundary=\"" + token + "\"\r\n";
  m += "\r\nThis is a multi-part message in MIME format.\r\n\r\n";
  m += "--" + token + "\r\n";
  m += "Content-Type: text/plain; charset=\"" + charset + "\"\r\n";
  m += "Content-Transfer-Encoding: " + encoding + "\r\n\r\n";
  m += text + "\r\n";
  // Opens the way for SendFile and Finalize, which both refuse to work before a message has been
  // started.
  FFinalNeeded = true;
  return true;
}

bool TSmtp::SendFile(const std::string& path, const std::string& fileName, TIProgressAlert* pa) {
  // Parts can be added only between a successful SendMail and Finalize, since the closing boundary
  // ends the message.
  if (!FFinalNeeded || FFinalDone) return false;
  bool ok = false;
  const std::string data = ReadWholeFile(path, ok);
  const std::string name = FitsSingleByte(fileName) ? ToSingleByte(fileName) : Utf8EncodedWord(fileName);
  std::string& m = message_;
  m += "--" + MimeBoundaryToken() + "\r\n";
  m += "Content-Type: " + MimeTypeOfFile(fileName) + "; name=\"" + name + "\"\r\n";
  m += "Content-Transfer-Encoding: base64\r\n";
  m += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
  // The part's headers are already in the message by now, so after this failure the message must
  // not be finalized; SendSmtpMail stops there.
  if (!ok) {
    m += "\r\n";
    FLastErrorStr = "Attachment not readable: " + fileName;
    return false;
  }
  // 255 is a multiple of 3, so each full block encodes to 340 characters without padding and the
  // lines join into one valid base64 text. A file of 600 bytes gives blocks of 255, 255 and 90,
  // with progress at 425, 850 and 1000 thousandths. An empty file skips the loop, and with it the
  // division by its size.
  for (size_t at = 0; at < data.size(); at += 255) {
    m += Base64EncodeBuf(data.data() + at, std::min<size_t>(255, data.size() - at)) + "\r\n";
    if (pa) pa->SetPosition(static_cast<int>(std::min(data.size(), at + 255) * 1000 / data.size()));
  }
  if (pa) pa->AreaDone();
  return true;
}

bool TSmtp::Finalize() {
  if (!FFinalNeeded || FFinalDone) return false;
  message_ += "--" + MimeBoundaryToken() + "--\r\n";
  // Set before the transfer, so a failed session cannot be run again on this object; another try
  // needs a new TSmtp.
  FFinalDone = true;

  CurlHandle curl;
  if (!curl) {
    FLastErrorStr = "the SMTP client could not be created";
    return false;
  }
  std::unique_ptr<curl_slist, CurlListDeleter> rcpts;
  // Appending returns the head of the list, so ownership is released for the call and taken back
  // from its result. libcurl does not copy the list, which therefore has to live until the
  // transfer is over.
  for (const std::string& r : recipients_) rcpts.reset(curl_slist_append(rcpts.release(), FormatMailbox(r, false).c_str()));
  const std::string url = std::string(FSsl ? "smtps://" : "smtp://") + CurlHostInUrl(FServer) + ":" +
                          std::to_string(port_);
  CURL* c = curl.get();
  CurlCommonOptions(c, url, tlsPolicy_, 7);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // STARTTLS: required with the TLS setting (never plain after asking for it), taken when offered
  // and there are credentials to protect, else left alone.
  const bool haveCredentials = !user_.empty() || !password_.empty();
  long useSsl = FSsl || FTls ? CURLUSESSL_ALL : haveCredentials ? CURLUSESSL_TRY : CURLUSESSL_NONE;
  curl_easy_setopt(c, CURLOPT_USE_SSL, useSsl);
  if (haveCredentials) {
    curl_easy_setopt(c, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password_.c_str());
    // Limits the login to the LOGIN mechanism instead of letting libcurl pick one from the
    // server's offer.
    curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
  }
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom_.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpts.get());
  // A refused recipient is skipped; the mail fails only when every one is refused.
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
  // Holds a pointer to message_ and the read position. Both must stay in place until
  // curl_easy_perform returns, because the read callback draws the mail from them.
  CurlUploadText upload{&message_, 0};
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, CurlReadText);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message_.size()));
  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) return true;
  const std::string detail = curl.ErrorText(rc);
  // Turns libcurl's codes into the texts that LastErrorStr reports. A refused connection and a
  // timeout share one text; codes not listed pass on libcurl's own description.
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
      FLastErrorStr = "Server not found (" + detail + ")";
      break;
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
      FLastErrorStr = "No connection to server";
      break;
    case CURLE_LOGIN_DENIED:
      FLastErrorStr = "Authentication failed (" + detail + ")";
      break;
    case CURLE_USE_SSL_FAILED:
      FLastErrorStr = "TLS failed";
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      FLastErrorStr = std::string(FSsl ? "SSL failed" : "TLS failed") + " (" + detail + ")";
      break;
    default:
      FLastErrorStr = detail;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------

std::vector<TMailFile> BuildAttachmentList(TIZEAttachments& attachments) {
  std::vector<TAttachmentItem> items;
  for (int i = 0, n = attachments.GetItemCount(); i < n; ++i) {
    TAttachmentItem item;
    if (attachments.GetItem(i, item.originalFile, item.sendAsFileName, item.zipFile, item.fieldName))
      items.push_back(item);
  }
  std::vector<TMailFile> out;
  std::vector<std::string> zipsDone;
  for (size_t i = 0; i < items.size(); ++i) {
    std::string path = items[i].originalFile;
    // A relative path is taken from the current working directory; if that cannot be read, the
    // path stays as it is.
    if (!path.empty() && path[0] != '/') {
      char cwd[4096];
      if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
    }
    struct stat st {};
    // Skips folders and other special files as well as missing ones. When a zip group's first file
    // is skipped, its next existing file takes over as the leader.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string sendAs = items[i].sendAsFileName.empty() ? FileNameOnly(path) : items[i].sendAsFileName;
    if (items[i].zipFile.empty()) {
      out.push_back({path, sendAs, items[i].fieldName});
      continue;
    }
    bool done = false;
    // Zip names are compared without regard to case, so "Log.zip" and "log.zip" make one archive,
    // named as its first usable item spells it.
    for (const std::string& z : zipsDone) done = done || TextEqualsCI(z, items[i].zipFile);
    if (done) continue;
    // Noted before the archive is written, so a failed archive is not tried again for each later
    // file of the group.
    zipsDone.push_back(items[i].zipFile);
    std::vector<std::string> files, names;
    // Starting at i is enough: earlier items with this zip name were skipped as unusable, or the
    // group would already be done.
    for (size_t k = i; k < items.size(); ++k) {
      if (!TextEqualsCI(items[k].zipFile, items[i].zipFile)) continue;
      files.push_back(k == i ? path : items[k].originalFile);
      names.push_back(items[k].sendAsFileName.empty() ? FileNameOnly(items[k].originalFile) : items[k].sendAsFileName);
    }
    const std::string zipName = FileNameOnly(items[i].zipFile);
    const std::string zipPath = ReportTempFolder() + zipName;
    ForceFolder(zipPath);
    if (WriteZipArchive(zipPath, files, names)) out.push_back({zipPath, zipName, zipName});
  }
  return out;
}

bool SendSmtpMail(const std::string& mailFrom, const std::string& rcptTo, const std::string& replyTo,
                  const TIZESettings& settings, TIProgressAlert* progress, const std::string& server, int port,
                  bool ssl, bool tls, const std::string& account, const std::string& password,
                  const std::vector<TMailFile>& files, const std::string& subject, const std::string& body,
                  std::string* lastError) {
  const TTlsPolicy policy = TTlsPolicy::FromSettings(settings);
  if (progress) {
    progress->ClearAreas();
    // The areas are added in the order in which the steps below report AreaDone, so a new step
    // needs its area at the matching place. The exchanger lookup has one only when no server is
    // given.
    progress->AddArea(500, settings.GetPropStr("PrepAttMsg"));
    if (server.empty()) progress->AddArea(500, settings.GetPropStr("MxLookMsg"));
    progress->AddArea(500, settings.GetPropStr("ConnMsg"));
    progress->AddArea(100, settings.GetPropStr("SendMailMsg"));
    for (const TMailFile& f : files) {
      struct stat st {};
      // Weighs an attachment by its size: 16000 bytes count 1001. The added 1 gives an empty file
      // a share too.
      progress->AddArea(stat(f.path.c_str(), &st) == 0 ? st.st_size / 16 + 1 : 1, settings.GetPropStr("SendAttMsg"));
    }
    progress->AddArea(1000, settings.GetPropStr("SendFinalMsg"));
    progress->AreaDone();
  }
  // One session: through the server for all recipients, or per recipient to its exchanger.
  auto session = [&](const std::string& host, int sessionPort, const std::string& recipients) {
    TSmtp smtp(host, sessionPort, ssl, tls, account, password, policy);
    if (progress) progress->AreaDone();
    const std::string sender = !mailFrom.empty() ? mailFrom : recipients;
    bool ok = smtp.SendMail(sender, recipients, replyTo, subject, body);
    if (progress) progress->AreaDone();
    // The first attachment that fails ends the session before Finalize, so no mail goes out with a
    // part missing.
    for (const TMailFile& f : files) {
      if (!ok) break;
      ok = smtp.SendFile(f.path, f.sendAsName, progress);
    }
    ok = ok && smtp.Finalize();
    if (progress) progress->AreaDone();
    // Copied out here because the TSmtp object and its error text end with the session.
    if (!ok && lastError) *lastError = smtp.LastErrorStr();
    return ok;
  };
  if (!server.empty()) return session(server, port, rcptTo);
  bool any = false;
  for (const std::string& recipient : SplitRecipientList(rcptTo)) {
    const std::string exchanger = FindMailExchanger(recipient);
    if (progress) progress->AreaDone();
    if (exchanger.empty()) {
      if (lastError) *lastError = "Server not found (no mail exchanger for " + BareMailbox(recipient) + ")";
      continue;
    }
    // The session stands left of "||" so that it runs for every recipient, even after one has
    // succeeded. lastError may therefore hold one recipient's failure although the result is true.
    any = session(exchanger, 25, recipient) || any;
  }
  return any;
}

// ---------------------------------------------------------------------------------------------

std::string MailExchangerOfAnswer(const unsigned char* answer, int length) {
  ns_msg msg;
  // A failed query arrives as a length of -1 and ends here, like an answer that cannot be parsed.
  if (length <= 0 || ns_initparse(answer, length, &msg) != 0) return {};
  if (ns_msg_getflag(msg, ns_f_rcode) != ns_r_noerror) return {};
  for (int i = 0, n = ns_msg_count(msg, ns_s_an); i < n; ++i) {
    ns_rr rr;
    // The answer section may hold other record types, such as aliases, and these are passed over.
    // An MX record needs two bytes of preference and at least one of name, hence the minimum of 3.
    if (ns_parserr(&msg, ns_s_an, i, &rr) != 0 || ns_rr_type(rr) != ns_t_mx || ns_rr_rdlen(rr) < 3) continue;
    char name[NS_MAXDNAME];
    // The + 2 steps over the preference. The bounds of the whole message are needed because a
    // compressed name may point back to an earlier part of it.
    if (dn_expand(ns_msg_base(msg), ns_msg_end(msg), ns_rr_rdata(rr) + 2, name, sizeof name) < 0) continue;
    return name;
  }
  return {};
}

std::string FindMailExchanger(const std::string& mailAddress) {
  std::string domain = BareMailbox(mailAddress);
  const size_t at = domain.find('@');
  if (at == std::string::npos) return {};
  domain = domain.substr(at + 1);
  if (!domain.empty() && domain.back() == '>') domain.pop_back();
  if (domain.empty() || !CurlHostOk(domain)) return {};
  std::string base = domain;
  int dots = 0;
  // Counts dots from the right and cuts after the third: "a.b.c.example" becomes "b.c.example". A
  // domain of three labels or fewer stays whole.
  for (size_t i = base.size(); i-- > 0;)
    if (base[i] == '.' && ++dots == 3) {
      base = base.substr(i + 1);
      break;
    }
  for (const std::string& name : {domain, base}) {
    unsigned char answer[4096];
    const int n = res_query(name.c_str(), ns_c_in, ns_t_mx, answer, sizeof answer);
    const std::string mx = MailExchangerOfAnswer(answer, n);
    if (!mx.empty()) return mx;
    // Without a shorter form, the second round would only repeat the same query.
    if (base == domain) break;
  }
  return {};
}

std::string MailtoRequest(std::string rcptTo, const std::string& subject, const std::string& body) {
  CountRecipients(rcptTo);
  auto escape = [](const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
      if (IsAlnum(c) || c == '.' || c == '@') {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    return out;
  };
  return "mailto:" + escape(rcptTo) + "?subject=" + escape(subject) + "&body=" + escape(body);
}

bool SendViaMailto(const std::string& rcptTo, const std::string& subject, const std::string& body, std::string* why) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // An empty variable counts as unset. The test comes before any process is started, so a service
  // without a desktop gets a clear reason.
  if ((!display || !*display) && (!wayland || !*wayland)) {
    if (why) *why = "no desktop to open a mail program on";
    return false;
  }
  const std::string request = MailtoRequest(rcptTo, subject, body);
  // The request travels as a single argument with no shell between, so it needs no quoting beyond
  // its percent-encoding.
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(request.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    if (why) *why = "xdg-open is not available";
    return false;
  }
  int status = 0;
  // Blocks until xdg-open exits and collects the child, so no zombie stays behind. An exit code of
  // 0 means the request was passed on, not that the user sent the mail.
  waitpid(pid, &status, 0);
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok && why) *why = "xdg-open could not start a mail program";
  return ok;
}

int SendViaMapi() { return 0; }
