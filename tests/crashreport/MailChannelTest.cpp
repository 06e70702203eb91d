// The mail channel against the tests' own SMTP server on loopback: plain, STARTTLS and TLS from
// the first byte, the message's MIME form, the certificate rules, refused recipients, and the
// address and coding routines.
#include <arpa/nameser.h>
#include <gtest/gtest.h>

#include <regex>

#include "crashreport/Base64.h"
#include "crashreport/BugReportFile.h"
#include "crashreport/BugReportMail.h"
#include "crashreport/TIProgressAlert.h"
#include "crashreport/TIZEAttachments.h"
#include "crashreport/TIZESettings.h"
#include "support/SmtpSink.h"
#include "support/TempDir.h"

namespace {

// One way of reaching the server: how the sink behaves, then what the client is asked to do. ssl
// means TLS from the first byte, tls means an upgrade by STARTTLS; name becomes the test's suffix.
struct SmtpCase {
  const char* name;
  SmtpSink::Mode mode;
  bool ssl, tls;
  const char* account;
};

class MailChannel : public ::testing::TestWithParam<SmtpCase> {};

// Lines of a message part between its blank line and the next boundary.
std::vector<std::string> PartLines(const std::string& data, const std::string& after) {
  // The marker must occur in the part's own headers, since the search for the blank line starts
  // there; the 4 steps over that blank line's CRLF pair.
  size_t at = data.find(after);
  at = data.find("\r\n\r\n", at) + 4;
  const size_t end = data.find("\r\n--", at);
  std::vector<std::string> lines;
  // The CRLF in front of the boundary also ends the last line, so the loop stops there and no
  // empty line is added.
  for (size_t i = at; i < end;) {
    const size_t eol = data.find("\r\n", i);
    lines.push_back(data.substr(i, std::min(eol, end) - i));
    i = eol + 2;
  }
  return lines;
}

}  // namespace

TEST_P(MailChannel, TheReportAndItsAttachmentsArriveInTheirMimeForm) {
  const SmtpCase& c = GetParam();
  TempDir dir;
  SmtpSink sink(c.mode, dir.path());
  TIZESettings settings(false);
  // Lets the client verify the sink's certificate in the TLS cases; the plain cases have no use
  // for it.
  settings.SetPropStr("TlsCaFile", sink.CaFile());
  std::string attachment;
  // 7 and 256 share no factor, so the first 256 bytes take on every byte value, zero, CR and LF
  // included. Only a coding that keeps all of them brings the file back unchanged.
  for (int i = 0; i < 600; ++i) attachment += static_cast<char>(i * 7);
  WriteFileBytes(dir.Path("dump.bin"), attachment);
  WriteFileBytes(dir.Path("report.txt"), "date/time : now\r\n");

  auto progress = CreateProgressAlert("send");
  std::string error;
  // The recipients are one string split at the semicolon. The second display name lies outside
  // Latin-1 but must not disturb the address beside it.
  const bool ok = SendSmtpMail("Jörg Bauer <joerg@example.test>", "ops@example.test; Zoë 山 <zoe@example.test>", "",
                               settings, progress.get(), "127.0.0.1", sink.Port(), c.ssl, c.tls, c.account,
                               *c.account ? "s3cret" : "",
                               {{dir.Path("dump.bin"), "dump.bin", "f1"}, {dir.Path("report.txt"), "bugreport.txt", "f2"}},
                               "bug report", "first line\r\n.\r\nlast line", &error);
  ASSERT_TRUE(ok) << error;
  ASSERT_TRUE(sink.WaitMessages(1));
  const SmtpSink::Message m = sink.Messages().at(0);
  // The envelope carries bare addresses, without display names, and the recipients in the order of
  // the list.
  EXPECT_EQ(m.From, "joerg@example.test");
  EXPECT_EQ(m.Rcpts, (std::vector<std::string>{"ops@example.test", "zoe@example.test"}));
  // This is what the server saw, not what the client was asked for: StartTlsForCredentials leaves
  // both flags off, yet the session must end up encrypted because a login is sent.
  EXPECT_EQ(m.Tls, c.mode != SmtpSink::Mode::Plain);
  // With an account, the login arrives as AUTH LOGIN followed by the name and the password, each
  // in Base64; without one, no login may be tried.
  if (*c.account)
    EXPECT_EQ(m.Auth, "AUTH LOGIN " + Base64EncodeStr(c.account) + " " + Base64EncodeStr("s3cret"));
  else
    EXPECT_EQ(m.Auth, "");
  const std::string& d = m.Data;
  // The token is the same at every call within the process, so asking for it here gives the
  // boundary the message was built with.
  const std::string token = MimeBoundaryToken();
  // The head: a Latin-1 name stays plain text, the subject is a Q-encoded word.
  EXPECT_NE(d.find("To: <ops@example.test>\r\n"), std::string::npos);
  // The name's ö must arrive as the single Latin-1 byte F6, not as its two UTF-8 bytes.
  EXPECT_NE(d.find("From: J\xF6rg Bauer <joerg@example.test>\r\n"), std::string::npos);
  EXPECT_NE(d.find("Reply-To: J\xF6rg Bauer <joerg@example.test>\r\n"), std::string::npos);
  EXPECT_NE(d.find("Subject: =?ISO-8859-1?Q?bug=20report?=\r\n"), std::string::npos);
  EXPECT_TRUE(std::regex_search(d, std::regex("Date: \\d{1,2} [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d UT\r\n")));
  EXPECT_TRUE(std::regex_search(d, std::regex("Message-ID: <[0-9a-f]{16}@zubExcept>\r\n")));
  EXPECT_NE(d.find("Content-Type: multipart/mixed; boundary=\"" + token + "\"\r\n\r\nThis is a multi-part message"),
            std::string::npos);
  // The text: Latin-1, 8 bit, the lone dot line guarded.
  EXPECT_NE(d.find("Content-Type: text/plain; charset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                   "first line\r\n. \r\nlast line\r\n"),
            std::string::npos);
  // 600 bytes go as three Base64 lines of 340, 340 and 120 characters.
  ASSERT_NE(d.find("Content-Type: application/octet-stream; name=\"dump.bin\"\r\nContent-Transfer-Encoding: base64\r\n"
                   "Content-Disposition: attachment; filename=\"dump.bin\"\r\n"),
            std::string::npos);
  const std::vector<std::string> lines = PartLines(d, "filename=\"dump.bin\"");
  ASSERT_EQ(lines.size(), 3u);
  // 340 characters stand for 255 bytes, a multiple of 3, so full lines need no padding. The last
  // line holds the remaining 90 bytes: 255 + 255 + 90 = 600.
  EXPECT_EQ(lines[0].size(), 340u);
  EXPECT_EQ(lines[1].size(), 340u);
  EXPECT_EQ(lines[2].size(), 120u);
  // Since only the last line could carry padding, the lines can be joined and decoded as one text.
  EXPECT_EQ(Base64DecodeStr(lines[0] + lines[1] + lines[2]), attachment);
  EXPECT_NE(d.find("Content-Type: text/plain; name=\"bugreport.txt\""), std::string::npos);
  // The two dashes after the token mark the end of the last part; without them a reader would
  // expect another one.
  EXPECT_NE(d.find("\r\n--" + token + "--\r\n"), std::string::npos);
  EXPECT_EQ(progress->BarPosition(), 1000);  // every area of the send done
}

// The generator's last argument names each test after its case, so the names must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Modes, MailChannel,
    ::testing::Values(SmtpCase{"Plain", SmtpSink::Mode::Plain, false, false, ""},
                      SmtpCase{"PlainWithLogin", SmtpSink::Mode::Plain, false, false, "reporter"},
                      SmtpCase{"StartTls", SmtpSink::Mode::StartTls, false, true, "reporter"},
                      SmtpCase{"StartTlsForCredentials", SmtpSink::Mode::StartTls, false, false, "reporter"},
                      SmtpCase{"ImplicitTls", SmtpSink::Mode::ImplicitTls, true, false, ""}),
    [](const ::testing::TestParamInfo<SmtpCase>& info) { return std::string(info.param.name); });

TEST(MailCertificates, AnUntrustedCertificateIsRefusedUnlessSelfSignedOnesAreAllowed) {
  TempDir dir;
  SmtpSink sink(SmtpSink::Mode::ImplicitTls, dir.path());
  TIZESettings settings(false);
  std::string error;
  // Both sends share the settings object by reference, so the change made between them is the only
  // difference.
  auto send = [&] {
    return SendSmtpMail("a@example.test", "b@example.test", "", settings, nullptr, "127.0.0.1", sink.Port(), true,
                        false, "", "", {}, "s", "b", &error);
  };
  EXPECT_FALSE(send());
  // The rest of the text depends on the TLS library, so only the beginning is compared.
  EXPECT_EQ(error.rfind("SSL failed (", 0), 0u) << error;
  EXPECT_TRUE(sink.Messages().empty());
  settings.SetPropBool("TlsAllowSelfSigned", true);
  EXPECT_TRUE(send()) << error;
  // One message, not two: it comes from the second send, as the first one ended in the handshake.
  EXPECT_EQ(sink.Messages().size(), 1u);
}

TEST(MailCertificates, ACertificateForAnotherNameIsRefusedEvenWhenSelfSignedOnesAreAllowed) {
  for (SmtpSink::Mode mode : {SmtpSink::Mode::ImplicitTls, SmtpSink::Mode::StartTls}) {
    TempDir dir;
    // The certificate names only other.test, while the client connects to 127.0.0.1.
    SmtpSink sink(mode, dir.path(), "DNS:other.test");
    TIZESettings settings(false);
    // With the sink's authority trusted, the name is the one thing left to object to, so a refusal
    // can't come from an unknown issuer.
    settings.SetPropStr("TlsCaFile", sink.CaFile());
    // Allowing self-signed certificates relaxes the check of the issuer, not that of the name, so
    // both values must give the same refusal.
    for (bool allowSelfSigned : {false, true}) {
      settings.SetPropBool("TlsAllowSelfSigned", allowSelfSigned);
      std::string error;
      EXPECT_FALSE(SendSmtpMail("a@example.test", "b@example.test", "", settings, nullptr, "127.0.0.1", sink.Port(),
                                mode == SmtpSink::Mode::ImplicitTls, mode == SmtpSink::Mode::StartTls, "user", "secret",
                                {}, "s", "b", &error));
      EXPECT_FALSE(error.empty());
    }
    // Checked after both sends: neither may have left a message behind, also where the session
    // began in the clear and was to be upgraded.
    EXPECT_TRUE(sink.Messages().empty());
  }
}

TEST(MailCertificates, StartTlsAskedForButNotOfferedSendsNothingInTheClear) {
  TempDir dir;
  SmtpSink sink(SmtpSink::Mode::Plain, dir.path());
  TIZESettings settings(false);
  std::string error;
  // The flags ask for STARTTLS from a server that runs in plain mode. The client must give up
  // there instead of going on unencrypted.
  EXPECT_FALSE(SendSmtpMail("a@example.test", "b@example.test", "", settings, nullptr, "127.0.0.1", sink.Port(), false,
                            true, "user", "secret", {}, "s", "b", &error));
  EXPECT_EQ(error, "TLS failed");
  EXPECT_TRUE(sink.Messages().empty());
}

TEST(MailRecipients, ARefusedRecipientIsSkippedAndOnlyAllRefusedFails) {
  TempDir dir;
  SmtpSink sink(SmtpSink::Mode::Plain, dir.path());
  sink.RejectRecipient("gone@example.test");
  TIZESettings settings(false);
  std::string error;
  // The refused address comes first, so the client has to carry on after a refusal to reach the
  // accepted one.
  EXPECT_TRUE(SendSmtpMail("a@example.test", "gone@example.test, ok@example.test", "", settings, nullptr, "127.0.0.1",
                           sink.Port(), false, false, "", "", {}, "s", "b", &error))
      << error;
  ASSERT_TRUE(sink.WaitMessages(1));
  EXPECT_EQ(sink.Messages()[0].Rcpts, std::vector<std::string>{"ok@example.test"});
  // Here the refused address is the only one. With nobody left to receive the message, the send as
  // a whole fails.
  EXPECT_FALSE(SendSmtpMail("a@example.test", "gone@example.test", "", settings, nullptr, "127.0.0.1", sink.Port(),
                            false, false, "", "", {}, "s", "b", &error));
  // Still the message from the first send; the failed one added nothing.
  EXPECT_EQ(sink.Messages().size(), 1u);
  // No server there at all.
  sink.Stop();
  // The recipient would be accepted, so the failure can only come from the missing server, and the
  // error text must say so.
  EXPECT_FALSE(SendSmtpMail("a@example.test", "ok@example.test", "", settings, nullptr, "127.0.0.1", sink.Port(), false,
                            false, "", "", {}, "s", "b", &error));
  EXPECT_EQ(error, "No connection to server");
}

TEST(MailRecipients, AUnicodeBodyAndSubjectGoAsUtf8Base64) {
  TempDir dir;
  SmtpSink sink(SmtpSink::Mode::Plain, dir.path());
  TIZESettings settings(false);
  // The characters €, Ω and ✓ don't exist in Latin-1 and force UTF-8; the ö in the body alone
  // would not. Progress box and error string are both left out, which the function must accept.
  ASSERT_TRUE(SendSmtpMail("Ωmega <o@example.test>", "b@example.test", "r@example.test", settings, nullptr, "127.0.0.1",
                           sink.Port(), false, false, "", "", {}, "Fehler €", "Körper ✓", nullptr));
  ASSERT_TRUE(sink.WaitMessages(1));
  const std::string d = sink.Messages()[0].Data;
  EXPECT_NE(d.find("Subject: " + Utf8EncodedWord("Fehler €") + "\r\n"), std::string::npos);
  EXPECT_NE(d.find("From: " + Utf8EncodedWord("Ωmega") + " <o@example.test>\r\n"), std::string::npos);
  // The reply address given in the call is used in place of the sender's, and as it has no display
  // name it stands alone in its brackets.
  EXPECT_NE(d.find("Reply-To: <r@example.test>\r\n"), std::string::npos);
  EXPECT_NE(d.find("charset=\"utf-8\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64EncodeStr("Körper ✓")),
            std::string::npos);
}

TEST(MailTexts, AddressesAndTypes) {
  struct {
    const char* address;
    bool withName;
    const char* want;
  } const cases[] = {
      {"a@b.test", true, "<a@b.test>"},
      {"Name <a@b.test>", false, "<a@b.test>"},
      {"Name  <a@b.test>", true, "Name <a@b.test>"},
      {"Zoë <z@b.test>", true, "Zo\xEB <z@b.test>"},
      {"山 <z@b.test>", true, "=?UTF-8?B?5bGx?= <z@b.test>"},
  };
  // Without withName only the bracketed address remains. With it, a name that fits Latin-1 is
  // turned into those bytes, and any other becomes a UTF-8 encoded word: the three bytes E5 B1 B1
  // of 山 give 5bGx.
  for (const auto& c : cases) EXPECT_EQ(FormatMailbox(c.address, c.withName), c.want) << c.address;
  std::string list = "a@b.test;; c@d.test ,e@f.test;";
  // Counting also rewrites the list in place: semicolons become commas, blanks around addresses
  // go, and empty entries vanish, so the doubled and the trailing semicolon don't count.
  EXPECT_EQ(CountRecipients(list), 3);
  EXPECT_EQ(list, "a@b.test,c@d.test,e@f.test");
  // Extensions are compared without regard to case, and a name without an extension falls back to
  // the general binary type.
  EXPECT_EQ(MimeTypeOfFile("X.TXT"), "text/plain");
  EXPECT_EQ(MimeTypeOfFile("r.zbr"), "text/plain");
  EXPECT_EQ(MimeTypeOfFile("s.JPEG"), "image/jpeg");
  EXPECT_EQ(MimeTypeOfFile("s.png"), "image/png");
  EXPECT_EQ(MimeTypeOfFile("a.zip"), "application/zip");
  EXPECT_EQ(MimeTypeOfFile("core"), "application/octet-stream");
  // In the Q coding each special character becomes = and its hex code: the hyphen 2D, the space
  // 20.
  EXPECT_EQ(EncodeMailSubject("a-b c"), "=?ISO-8859-1?Q?a=2Db=20c?=");
  // The separator becomes a comma, and it is escaped like the other special characters. An
  // unescaped & in the body would start a new field of the request.
  EXPECT_EQ(MailtoRequest("a@b.test;c@d.test", "bug report", "x&y"),
            "mailto:a@b.test%2Cc@d.test?subject=bug%20report&body=x%26y");
  const std::string token = MimeBoundaryToken();
  EXPECT_EQ(token, MimeBoundaryToken());
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9]{3,30}")));
}

TEST(MailTexts, TheExchangerComesFromTheAnswersFirstMxRecord) {
  // A reply to "example.test MX": header, question, one CNAME-free MX answer with a compressed name.
  const unsigned char answer[] = {
      0x00, 0x01, 0x81, 0x80, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,              // header
      7,    'e',  'x',  'a',  'm',  'p',  'l',  'e',  4,    't',  'e',  's',  't',  0,     // name
      0x00, 0x0F, 0x00, 0x01,                                                              // MX, IN
      0xC0, 0x0C, 0x00, 0x0F, 0x00, 0x01, 0x00, 0x00, 0x0E, 0x10, 0x00, 0x09,              // answer
      0x00, 0x0A, 4,    'm',  'a',  'i',  'l',  0xC0, 0x0C};                               // 10 mail.<name>
  // The record's 9 data bytes are 2 for the preference, 5 for the label "mail" with its length,
  // and 2 for the pointer C0 0C. That points to offset 12, where the question's name begins, which
  // completes the name.
  EXPECT_EQ(MailExchangerOfAnswer(answer, sizeof answer), "mail.example.test");
  // The first 12 bytes are the header alone. It still announces a question and an answer, so the
  // parser must go by the given length and not by the counts.
  EXPECT_EQ(MailExchangerOfAnswer(answer, 12), "");
  unsigned char failed[sizeof answer];
  std::copy(std::begin(answer), std::end(answer), failed);
  // The low four bits of this byte are the reply code. The answer record is still in place, so
  // it's the code alone that makes the result empty.
  failed[3] = 0x83;  // NXDOMAIN
  EXPECT_EQ(MailExchangerOfAnswer(failed, sizeof failed), "");
}

TEST(MailAttachments, FilesWithOneZipNameArePackedTogetherAndMissingOnesSkipped) {
  TempDir dir;
  WriteFileBytes(dir.Path("a.txt"), "aaa");
  WriteFileBytes(dir.Path("b.log"), "bbb");
  WriteFileBytes(dir.Path("c.png"), "ccc");
  TIZEAttachments list;
  list.Add(dir.Path("a.txt"), "first.txt", "logs.zip", "A");
  list.Add(dir.Path("missing.txt"), "m.txt", "", "M");
  list.Add(dir.Path("c.png"), "", "", "Shot");
  // The archive's name differs from the first one only in case, which must not start a second
  // archive.
  list.Add(dir.Path("b.log"), "second.log", "LOGS.ZIP", "B");
  const std::vector<TMailFile> files = BuildAttachmentList(list);
  // Four entries make two files: two are packed into one archive, one goes by itself, and the
  // missing one is dropped without failing the rest.
  ASSERT_EQ(files.size(), 2u);
  // The archive takes the place of its first member in the list and keeps that member's spelling
  // of the name.
  EXPECT_EQ(files[0].sendAsName, "logs.zip");
  EXPECT_EQ(files[0].fieldName, "logs.zip");
  const std::string zip = ReadFileBytes(files[0].path);
  // A ZIP file stores its entries' names uncompressed, so a plain search finds them. They are the
  // names to send as, not those on disk.
  EXPECT_NE(zip.find("first.txt"), std::string::npos);
  EXPECT_NE(zip.find("second.log"), std::string::npos);
  EXPECT_EQ(files[1].path, dir.Path("c.png"));
  EXPECT_EQ(files[1].sendAsName, "c.png");
  EXPECT_EQ(files[1].fieldName, "Shot");
}

TEST(MailDelivery, TheDriverMailsTheReportThroughTheConfiguredServer) {
  TempDir dir;
  SmtpSink sink(SmtpSink::Mode::StartTls, dir.path());
  TIZESettings settings(false);
  settings.SetPropStr("TlsCaFile", sink.CaFile());
  settings.SetPropBool("MailAsSmtpClient", true);
  settings.SetPropStr("SmtpServer", "127.0.0.1");
  settings.SetPropInt("SmtpPort", sink.Port());
  settings.SetPropBool("SmtpTls", true);
  settings.SetPropStr("MailAddr", "Ops <ops@example.test>");
  // The variable is filled from the report's own "exception class" line, hence EAccessViolation in
  // the subject checked below.
  settings.SetPropStr("MailSubj", "bug in %exceptClass%");
  settings.SetPropStr("MailBody", "see the file");
  settings.SetPropBool("AttachBugRep", true);
  settings.SetPropStr("BugRepFile", dir.Path("bugreport.txt"));
  settings.SetPropStr("BugRepSendAs", "report.txt");
  const std::string report = "date/time          : 2026-12-15\r\nexception class    : EAccessViolation\r\n";
  ASSERT_TRUE(DeliverBugReport(report, settings, true));
  ASSERT_TRUE(sink.WaitMessages(1));
  const SmtpSink::Message m = sink.Messages()[0];
  // No sender is configured, so the recipient's address serves as the sender's too, with the
  // library's name in front in the From header.
  EXPECT_EQ(m.From, "ops@example.test");
  EXPECT_TRUE(m.Tls);
  EXPECT_NE(m.Data.find("From: zubExcept <ops@example.test>\r\n"), std::string::npos);
  EXPECT_NE(m.Data.find("Subject: =?ISO-8859-1?Q?bug=20in=20EAccessViolation?="), std::string::npos);
  const std::vector<std::string> lines = PartLines(m.Data, "filename=\"report.txt\"");
  std::string encoded;
  // The Base64 lines are joined before decoding, as the text searched for may run across a line
  // break.
  for (const std::string& l : lines) encoded += l;
  EXPECT_NE(Base64DecodeStr(encoded).find("exception class    : EAccessViolation"), std::string::npos);
  // Switched off (this program's settings): nothing goes anywhere.
  settings.SetPropBool("MailAsSmtpClient", false);
  // The server and the address are still set, so the switch alone must keep the report from being
  // mailed.
  EXPECT_FALSE(DeliverBugReport(report, settings, true));
  EXPECT_EQ(sink.Messages().size(), 1u);
}
