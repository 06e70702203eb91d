#pragma once
// Outgoing mail: one plain-text UTF-8 message per call through the SMTP server of the settings
// (SMTPHost, SMTPPort, SMTPUserName, SMTPPassword, SMTPFrom, SMTPSecure, read at every call), one
// call at a time for the whole server (MailLock). With SMTPSecure Yes the connection is TLS from
// its first byte; otherwise STARTTLS is used when the server offers it. The server's certificate
// is always verified.
//
// A failure is reported to the caller, never raised: Error is empty after a mail the server
// accepted and holds a non-empty reason on every other path (the caller logs it in its own words).
#include <mutex>
#include <string>
#include <vector>

// Made and freed by the service shell; while it is null (tests, tools) a mutex of this unit's
// own serialises the calls.
extern std::mutex* MailLock;

// To, CC and BCC: addresses separated by commas ("name@host" or "Name <name@host>"); CC and BCC
// may be empty. Bcc recipients receive the message but never appear in its headers. Control
// characters in the recipients or the subject are refused (no header can be injected). The body's
// line breaks (CR LF, LF or CR) become CR LF; a line of a lone "." does not end the message.
void SendMail(const std::string& To, const std::string& CC, const std::string& BCC, const std::string& Subject,
              const std::string& Body, std::string& Error);

// The message as it is handed to the SMTP server (headers, blank line, body, CR LF line ends),
// before the transport's own dot-stuffing; Date is an RFC 5322 date text.
std::string BuildMailMessage(const std::string& From, const std::string& To, const std::string& CC,
                             const std::string& Subject, const std::string& Body, const std::string& Date);
// The subject as a header value: unchanged when it is printable ASCII, else RFC 2047 encoded
// words ("=?UTF-8?B?...?=") that never split a character, each at most 75 characters.
std::string EncodeMailHeaderText(const std::string& Text);
// The addresses of an address list (the part inside "<>" when present), in order; false when
// an entry is empty or malformed, or holds a control character.
bool SplitMailAddresses(const std::string& List, std::vector<std::string>& Addresses);
