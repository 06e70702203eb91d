#pragma once
// The mail channels of the delivery driver: an SMTP session over libcurl (plain, STARTTLS or TLS
// from the first byte, AUTH LOGIN), direct delivery to each recipient's mail exchanger, the
// desktop mail program through a "mailto" request, and the address and MIME routines the upload
// clients share. Certificates are verified against the system's roots (or the "TlsCaFile" the
// settings name); "TlsAllowSelfSigned" accepts a certificate no root signed, never one whose
// name does not match the server.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crashreport/CurlTransfer.h"

class TIZESettings;
class TIZEAttachments;
class TIProgressAlert;

// The process-wide boundary: three random numbers below 2^30 in decimal, made once.
const std::string& MimeBoundaryToken();
// ";" become ","; empty entries go; the number of entries.
int CountRecipients(std::string& list);
// The entries of a recipient list (either separator), blanks around them removed.
std::vector<std::string> SplitRecipientList(const std::string& list);
// "<mailbox>" alone, or with withName the display name before it (a UTF-8 encoded word when it
// holds characters beyond Latin-1).
std::string FormatMailbox(const std::string& address, bool withName);
// The bare mailbox of an address (the text inside "<>" when there is one).
std::string BareMailbox(const std::string& address);
std::string MimeTypeOfFile(const std::string& fileName);
// The UTC time as "8 Dec 2026 18:26:18 UT".
std::string MailDateText();
std::string MessageIdText();

// Whether a UTF-8 text survives a single-byte (Latin-1) code page, and its bytes there.
bool FitsSingleByte(const std::string& utf8);
std::string ToSingleByte(const std::string& utf8);
// "=?UTF-8?B?...?=" of the text's UTF-8 bytes.
std::string Utf8EncodedWord(const std::string& text);
// A subject: Q-encoded Latin-1 ("=?ISO-8859-1?Q?...?=", every byte but letters and digits as
// "=XX"), or a UTF-8 encoded word.
std::string EncodeMailSubject(const std::string& subject);

// One SMTP session. The dialogue itself is libcurl's: Create checks and keeps the server's data,
// SendMail and SendFile compose the message, Finalize hands it over and runs the session.
class TSmtp {
 public:
  TSmtp(const std::string& server, int port, bool ssl, bool tls, const std::string& userName,
        const std::string& password, TTlsPolicy tlsPolicy = {});
  TSmtp(const TSmtp&) = delete;
  TSmtp& operator=(const TSmtp&) = delete;

  bool ServerOk() const { return FServerOk; }
  const std::string& LastErrorStr() const { return FLastErrorStr; }
  // The port the session uses: 465 with ssl, 587 with tls and credentials, else 25 (for 0).
  int Port() const { return port_; }

  bool SendMail(const std::string& mailFrom, const std::string& rcptTo, const std::string& replyTo,
                const std::string& subject, const std::string& body);
  // One attachment part from a file; false (and the message left unfinished) on a read error.
  bool SendFile(const std::string& path, const std::string& fileName, TIProgressAlert* pa = nullptr);
  // The closing boundary, then the whole session; true when the server took the message.
  bool Finalize();

  // The message as composed so far (what DATA carries).
  const std::string& Message() const { return message_; }

 private:
  std::string FServer;
  bool FSsl, FTls;
  std::string user_, password_;
  TTlsPolicy tlsPolicy_;
  int port_ = 25;
  bool FServerOk = false;
  bool FFinalNeeded = false;
  bool FFinalDone = false;
  std::string FLastErrorStr;
  std::string mailFrom_;
  std::vector<std::string> recipients_;
  std::string message_;
};

// One attachment ready to go: the file on disk, its name in the mail or form, its form field.
struct TMailFile {
  std::string path, sendAsName, fieldName;
};

// The attachments of a delivery: missing files skipped, files with a zip name packed into the
// temporary folder under that name (the archive sent as one file).
std::vector<TMailFile> BuildAttachmentList(TIZEAttachments& attachments);

// The SMTP channel: through server, or with an empty server to each recipient's mail exchanger on
// port 25. True when some session delivered; the last failure text goes to lastError.
bool SendSmtpMail(const std::string& mailFrom, const std::string& rcptTo, const std::string& replyTo,
                  const TIZESettings& settings, TIProgressAlert* progress, const std::string& server, int port,
                  bool ssl, bool tls, const std::string& account, const std::string& password,
                  const std::vector<TMailFile>& files, const std::string& subject, const std::string& body,
                  std::string* lastError = nullptr);

// The host of a mail exchanger for the address's domain (then its last three labels); empty when
// none. Asks the system's resolver.
std::string FindMailExchanger(const std::string& mailAddress);
// The first exchange name of a DNS answer to an MX query; empty when it has none.
std::string MailExchangerOfAnswer(const unsigned char* answer, int length);

// "mailto:" + recipients + "?subject=" + ... + "&body=" + ..., every byte but letters, digits,
// "." and "@" percent-encoded.
std::string MailtoRequest(std::string rcptTo, const std::string& subject, const std::string& body);
// Hands the request to the desktop's mail program (xdg-open); false with the reason when there is
// no desktop or no opener.
bool SendViaMailto(const std::string& rcptTo, const std::string& subject, const std::string& body,
                   std::string* why = nullptr);
// Simple MAPI has no counterpart here: always 0 (failed).
int SendViaMapi();
// The machine counts as online (the check is switched off).
inline bool IsOnline(bool /*mayDial*/) { return true; }
