/*
 * Sends one plain-text message over SMTP with libcurl. SendMail takes the lock and runs Transfer,
 * which checks addresses, subject, host and port before it touches the network, builds the whole
 * message in memory and lets curl pull it through ReadMessage. A failed check sets Error and
 * returns; an exception ends in SendMail's handlers, which log it and set Error too. The address
 * lists are split into bare addresses for the envelope, while the headers take To and CC as
 * written.
 */
#include "sessions/SendMail.h"

#include <curl/curl.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "base/Clock.h"
#include "base/LogSink.h"
#include "base/Random.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "crashreport/Base64.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

// SendMail reads this pointer before it locks, so it must be set before calls run in parallel, and
// the mutex must outlive the last call.
std::mutex* MailLock = nullptr;

namespace {

constexpr long kTimeoutMs = 15000;

std::mutex& FallbackLock() {
  static std::mutex lock;
  return lock;
}

// Bytes are read unsigned so that UTF-8 bytes from 0x80 up pass; a tab counts as a control
// character.
bool HasControl(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// Length of the UTF-8 sequence that starts with byte c (1 for a stray byte).
size_t SequenceLength(unsigned char c) {
  // Goes from the highest lead bytes down, so the 0xE0 test also meets 0xF5 to 0xFF and gives them
  // 1.
  if (c >= 0xF0 && c <= 0xF4) return 4;
  if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
  if (c >= 0xC2) return 2;
  return 1;
}

// The body with CR LF line ends, ending with one.
std::string CrLfBody(const std::string& body) {
  std::string out;
  out.reserve(body.size() + body.size() / 40 + 2);
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '\r') {
      // Takes the LF of a pair along, so CR LF gives one break: a CR LF b CR c becomes a CR LF b
      // CR LF c CR LF.
      if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
  return out;
}

// Broken down in UTC to match the fixed +0000, with English names from the tables, since strftime
// would follow the locale: Unix time 0 gives Thu, 01 Jan 1970 00:00:00 +0000.
std::string RfcDate() {
  const time_t t = static_cast<time_t>(UtcDateTimeToUnix(UtcNowDateTime()));
  tm parts{};
  gmtime_r(&t, &parts);
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[64];
  snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[parts.tm_wday % 7], parts.tm_mday,
           months[parts.tm_mon % 12], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return buf;
}

// Borrows the message text, which must stay alive and unchanged until the transfer ends; at counts
// the bytes already handed over.
struct ReadState {
  const std::string* text;
  size_t at = 0;
};

// Hands curl the next piece and returns 0 once nothing is left, which curl takes as the end. With
// 100 bytes of text and room for 64, three calls return 64, 36 and 0.
size_t ReadMessage(char* buffer, size_t size, size_t count, void* user) {
  auto* state = static_cast<ReadState*>(user);
  const size_t room = size * count;
  const size_t left = state->text->size() - state->at;
  const size_t n = left < room ? left : room;
  state->text->copy(buffer, n, state->at);
  state->at += n;
  return n;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Host names and address literals only: nothing that would change the URL's meaning.
bool HostOk(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (unsigned char c : host)
    if (c <= 0x20 || c == 0x7F || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\' || c == '%') return false;
  return true;
}

// The transfer itself; Error set on every failure.
void Transfer(const std::string& To, const std::string& CC, const std::string& BCC, const std::string& Subject,
              const std::string& Body, std::string& Error) {
  const std::string host = Trim(SysVars::SMTPHost->sValue());
  const int64_t port = SysVars::SMTPPort->iValue();
  const std::string user = SysVars::SMTPUserName->sValue();
  const std::string password = SysVars::SMTPPassword->sValue();
  const std::string from = Trim(SysVars::SMTPFrom->sValue());
  const bool secure = SysVars::SMTPSecure->bValue();

  std::vector<std::string> to, cc, bcc, sender;
  if (!SplitMailAddresses(To, to) || to.empty()) {
    Error = "Invalid recipient address";
    return;
  }
  // Empty CC and BCC are skipped because SplitMailAddresses returns false for a list without
  // addresses.
  if ((!CC.empty() && !SplitMailAddresses(CC, cc)) || (!BCC.empty() && !SplitMailAddresses(BCC, bcc))) {
    Error = "Invalid CC or BCC address";
    return;
  }
  if (HasControl(Subject)) {
    Error = "Invalid subject: control characters";
    return;
  }
  if (!from.empty() && (!SplitMailAddresses(from, sender) || sender.size() != 1)) {
    Error = "Invalid sender address (SMTPFrom)";
    return;
  }
  if (host.empty()) {
    Error = "No SMTP host is set";
    return;
  }
  if (!HostOk(host)) {
    Error = "Invalid SMTP host";
    return;
  }
  if (port < 1 || port > 65535) {
    Error = "Invalid SMTP port";
    return;
  }

  // Runs once per process, at the first call that passes the checks; a failure is kept, and every
  // later call then throws below.
  static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  std::unique_ptr<CURL, CurlDeleter> curl(curlReady ? curl_easy_init() : nullptr);
  if (!curl) throw std::runtime_error("the SMTP client could not be created");

  // A bare IPv6 literal needs brackets to keep its colons apart from the port: ::1 with port 25
  // becomes [::1]:25, while [::1] gets no second pair.
  const bool literal6 = host.find(':') != std::string::npos && host.front() != '[';
  const std::string url = std::string(secure ? "smtps://" : "smtp://") + (literal6 ? "[" + host + "]" : host) + ":" +
                          std::to_string(port);
  const std::string message = BuildMailMessage(from, Trim(To), Trim(CC), Subject, Body, RfcDate());
  curl_slist* list = nullptr;
  for (const auto* group : {&to, &cc, &bcc})
    for (const std::string& a : *group) list = curl_slist_append(list, ("<" + a + ">").c_str());
  // curl keeps only the pointer to this list, so it must live until curl_easy_perform returns; the
  // same holds for errorBuffer and state.
  std::unique_ptr<curl_slist, ListDeleter> recipients(list);

  char errorBuffer[CURL_ERROR_SIZE] = {};
  ReadState state{&message};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kTimeoutMs);
  // The read time-out: the server answers every command within it, and a stalled transfer ends.
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, kTimeoutMs / 1000);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kTimeoutMs / 1000);
  curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(secure ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Tests trust a certificate of their own.
  if (const char* ca = std::getenv("CARDHALL_SMTP_CA_FILE"); ca && *ca) curl_easy_setopt(c, CURLOPT_CAINFO, ca);
  if (!user.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
  }
  const std::string mailFrom = "<" + (sender.empty() ? std::string() : sender[0]) + ">";
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadMessage);
  curl_easy_setopt(c, CURLOPT_READDATA, &state);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
  // Blocks with the mail lock held. No limit covers the whole transfer, so a large message may run
  // past 15 seconds as long as bytes keep moving.
  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    Error = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(rc));
    if (Error.empty()) Error = "SMTP error " + std::to_string(static_cast<int>(rc));
    Error = LineBreaksToDashes(Error);
  }
}

}  // namespace

// Splits at commas first, so a display name cannot contain one. The list a <a@b>, c@d gives a@b
// and c@d. On false, Addresses may still hold the entries before the bad one.
bool SplitMailAddresses(const std::string& List, std::vector<std::string>& Addresses) {
  Addresses.clear();
  if (HasControl(List)) return false;
  for (const std::string& piece : SplitText(List, ",")) {
    std::string entry = Trim(piece);
    if (entry.empty()) return false;
    const size_t open = entry.find('<');
    if (open != std::string::npos) {
      const size_t close = entry.find('>', open);
      if (close == std::string::npos || close + 1 != entry.size()) return false;
      entry = Trim(entry.substr(open + 1, close - open - 1));
    }
    const size_t at = entry.find('@');
    if (entry.empty() || entry.size() > 254 || at == std::string::npos || at == 0 || at + 1 == entry.size())
      return false;
    // Transfer wraps each address in angle brackets, so a bracket inside one would break the
    // envelope command; quoted local parts are refused too.
    for (unsigned char c : entry)
      if (c == ' ' || c == '<' || c == '>' || c == '"' || c == '(' || c == ')' || c == ';') return false;
    Addresses.push_back(entry);
  }
  return !Addresses.empty();
}

std::string EncodeMailHeaderText(const std::string& Text) {
  bool plain = true;
  for (unsigned char c : Text)
    if (c < 0x20 || c >= 0x7F) plain = false;
  // "=?" in a plain subject would read as an encoded word: encode it as well.
  if (plain && Text.find("=?") == std::string::npos) return Text;
  // The words are labelled UTF-8, so a text that is not valid UTF-8 is replaced whole by a
  // question mark.
  const std::string text = IsValidUtf8(Text) ? Text : std::string("?");
  // 75 characters at most per word: "=?UTF-8?B?" + 60 Base64 characters + "?=" (45 bytes).
  constexpr size_t kBytesPerWord = 45;
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    // Adds whole characters while the word stays within 45 bytes: at 44 bytes a two-byte character
    // would make 46, so it opens the next word.
    while (end < text.size()) {
      const size_t len = SequenceLength(static_cast<unsigned char>(text[end]));
      if (end + len - i > kBytesPerWord) break;
      end += len;
    }
    if (end == i) end = i + 1;
    // A line break and a space fold the header; mail readers drop that white space between
    // adjacent encoded words, so the text joins without a gap.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64EncodeBuf(text.data() + i, end - i) + "?=";
    i = end;
  }
  return out;
}

// Only the subject is encoded here. From, To and CC enter the headers as given, so the caller must
// have refused line breaks in them, as Transfer does through SplitMailAddresses.
std::string BuildMailMessage(const std::string& From, const std::string& To, const std::string& CC,
                             const std::string& Subject, const std::string& Body, const std::string& Date) {
  std::string domain = "localhost";
  if (const size_t at = From.rfind('@'); at != std::string::npos) {
    domain = From.substr(at + 1);
    if (!domain.empty() && domain.back() == '>') domain.pop_back();
  }
  std::string m;
  m += "Date: " + Date + "\r\n";
  m += "From: " + From + "\r\n";
  m += "To: " + To + "\r\n";
  if (!CC.empty()) m += "Cc: " + CC + "\r\n";
  m += "Subject: " + EncodeMailHeaderText(Subject) + "\r\n";
  m += "Message-ID: <" + RandomHex(16) + "@" + domain + ">\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: text/plain; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: 8bit\r\n";
  m += "\r\n";
  m += CrLfBody(Body);
  return m;
}

void SendMail(const std::string& To, const std::string& CC, const std::string& BCC, const std::string& Subject,
              const std::string& Body, std::string& Error) {
  std::lock_guard<std::mutex> guard(MailLock ? *MailLock : FallbackLock());
  // Transfer writes Error only on failure, so a text left from an earlier call would read as one.
  Error.clear();
  try {
    Transfer(To, CC, BCC, Subject, Body, Error);
  } catch (const std::exception& e) {
    LogError(std::string("SendMail error: ") + e.what());
    Error = std::string("Mail could not be sent: ") + e.what();
  } catch (...) {
    LogError("SendMail error: unknown failure");
    Error = "Mail could not be sent";
  }
}
