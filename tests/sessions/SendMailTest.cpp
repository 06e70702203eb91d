// Outgoing mail against an SMTP server of the test's own on loopback: plain, TLS from the first
// byte and STARTTLS, with a certificate the test makes and trusts; the headers and the body as
// they arrive, recipients that never show, refused input and every failure reported.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <thread>
#include <vector>

#include "sessions/SendMail.h"
#include "settings/SysVars.h"
#include "settings/SystemSettings.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"
#include "support/EnvGuard.h"
#include "support/SmtpSink.h"
#include "support/TempDir.h"

namespace {

// Sends mail with SendMail to an SmtpSink and compares what the sink received with what was passed
// in. The fixture creates the settings, and Use then points them at the test's sink, so it runs
// once the sink has its port and before SendMail. The result comes back in the error argument,
// empty on success, and the tests check it together with the sink's messages or its connection
// count. HeaderBlock and BodyOf cut the received data at its first blank line, and DecodeWords
// turns encoded words back into text. The last two tests need no server and call the header
// encoder and the address splitter directly.
std::string HeaderBlock(const std::string& data) { return data.substr(0, data.find("\r\n\r\n") + 2); }
// Skips the four bytes of the first blank line's separator; later blank lines stay part of the
// body.
std::string BodyOf(const std::string& data) { return data.substr(data.find("\r\n\r\n") + 4); }

// Joins the decoded bytes of the encoded words and drops everything around them, such as the
// header name and the folds. Text without an encoded word gives an empty string.
std::string DecodeWords(std::string header) {
  std::string out;
  size_t at = 0;
  while ((at = header.find("=?UTF-8?B?", at)) != std::string::npos) {
    // The prefix is 10 characters long. Base64 has no question mark, so the next "?=" is the end
    // of this word.
    const size_t end = header.find("?=", at + 10);
    const std::string b64 = header.substr(at + 10, end - at - 10);
    std::string bytes(b64.size(), '\0');
    // EVP_DecodeBlock writes three bytes for every four characters and counts padding as zero
    // bytes, so the padding has to come off afterwards: "YSA9P2I=" yields 6 bytes, less 1 for the
    // "=", which leaves the 5 of "a =?b".
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                            reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    size_t pad = 0;
    for (size_t i = b64.size(); i > 0 && b64[i - 1] == '='; --i) ++pad;
    bytes.resize(static_cast<size_t>(n) - pad);
    out += bytes;
    at = end + 2;
  }
  return out;
}

class SendMailTest : public ::testing::Test {
 protected:
  // CreateSysVars comes first because the SysVars entries are used right after it. The sender has
  // a display name, so a test can tell the From header from the bare envelope address.
  void SetUp() override {
    CreateSysVars();
    SysVars::SMTPHost->SetsValue("127.0.0.1");
    SysVars::SMTPFrom->SetsValue("Cardhall <site@cardhall.test>");
  }
  void TearDown() override { FreeSysVars(); }
  // With secure set, TLS is expected from the first byte; without it the session starts in plain
  // text and may still be upgraded by STARTTLS.
  void Use(SmtpSink& sink, bool secure) {
    SysVars::SMTPPort->SetiValue(sink.Port());
    SysVars::SMTPSecure->SetbValue(secure);
  }
  // Each sink gets this directory. As a fixture member it outlives the sinks, which are locals of
  // the test bodies.
  TempDir dir_;
};

}  // namespace

TEST_F(SendMailTest, APlainMailArrivesWithItsHeadersUtf8BodyAndCrLfLines) {
  SmtpSink sink(SmtpSink::Mode::Plain, dir_.path());
  Use(sink, false);
  // Starts non-empty to prove that a successful send clears the text of an earlier failure.
  std::string error = "left over";
  const std::string subject = "Kontoprüfung für Zoë";
  // Mixes LF, CR LF and a lone CR. Each must arrive as one CR LF, and the unfinished last line
  // gets one too. The lines with leading dots must come out with the same number of dots.
  SendMail("alice@example.test", "", "", subject, "Line one\nline two\r\n.\n..two dots\rÄÖÜ ✓", error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(sink.Messages().size(), 1u);
  const SmtpSink::Message m = sink.Messages()[0];
  EXPECT_EQ(m.From, "site@cardhall.test");
  EXPECT_EQ(m.Rcpts, std::vector<std::string>{"alice@example.test"});
  EXPECT_FALSE(m.Tls);
  const std::string headers = HeaderBlock(m.Data);
  EXPECT_NE(headers.find("From: Cardhall <site@cardhall.test>\r\n"), std::string::npos);
  EXPECT_NE(headers.find("To: alice@example.test\r\n"), std::string::npos);
  EXPECT_NE(headers.find("MIME-Version: 1.0\r\n"), std::string::npos);
  EXPECT_NE(headers.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
  // rfind from position 0 matches only at the very start, so this also requires Date to be the
  // first header.
  EXPECT_EQ(headers.rfind("Date: ", 0), 0u);
  EXPECT_EQ(headers.find("Cc:"), std::string::npos);
  EXPECT_EQ(headers.find("Bcc"), std::string::npos);
  const size_t s = headers.find("Subject: ");
  ASSERT_NE(s, std::string::npos);
  // The text from Subject to the end of the block is decoded, so a subject folded over several
  // words is joined again. An encoded word in a later header would be added to it and fail the
  // comparison.
  EXPECT_EQ(DecodeWords(headers.substr(s)), subject);
  // A lone "." is a line of the message, not its end; every line ends in CR LF.
  EXPECT_EQ(BodyOf(m.Data), "Line one\r\nline two\r\n.\r\n..two dots\r\nÄÖÜ ✓\r\n");
  for (size_t i = 0; i < m.Data.size(); ++i)
    if (m.Data[i] == '\n') ASSERT_TRUE(i > 0 && m.Data[i - 1] == '\r') << "bare LF at " << i;
}

TEST_F(SendMailTest, CcShowsAndBccRecipientsReceiveWithoutAppearing) {
  SmtpSink sink(SmtpSink::Mode::Plain, dir_.path());
  Use(sink, false);
  std::string error;
  SendMail("a@x.test, Bee <b@x.test>", "c@x.test", "hidden@x.test,h2@x.test", "Plain subject", "Hello", error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(sink.Messages().size(), 1u);
  const SmtpSink::Message m = sink.Messages()[0];
  // The envelope lists To, then Cc, then Bcc, with the display name of Bee removed, while the To
  // header below keeps it.
  EXPECT_EQ(m.Rcpts, (std::vector<std::string>{"a@x.test", "b@x.test", "c@x.test", "hidden@x.test", "h2@x.test"}));
  EXPECT_NE(m.Data.find("To: a@x.test, Bee <b@x.test>\r\n"), std::string::npos);
  EXPECT_NE(m.Data.find("Cc: c@x.test\r\n"), std::string::npos);
  EXPECT_NE(m.Data.find("Subject: Plain subject\r\n"), std::string::npos);
  // These searches cover headers and body, and use fragments of the addresses so that a partial
  // trace is found as well.
  EXPECT_EQ(m.Data.find("hidden"), std::string::npos);
  EXPECT_EQ(m.Data.find("h2@"), std::string::npos);
  EXPECT_EQ(m.Data.find("Bcc"), std::string::npos);
}

// Besides control characters, the last three cases cover an empty recipient, text without an
// address and a trailing comma that leaves an empty entry.
TEST_F(SendMailTest, ControlCharactersInRecipientsOrSubjectAreRefusedBeforeAnyConnection) {
  SmtpSink sink(SmtpSink::Mode::Plain, dir_.path());
  Use(sink, false);
  struct Case {
    std::string to, cc, bcc, subject;
  } cases[] = {
      {"a@x.test\r\nBcc: evil@x.test", "", "", "Hi"},
      {"a@x.test\n", "", "", "Hi"},
      {"a@x.test", "c@x.test\rX: y", "", "Hi"},
      {"a@x.test", "", "e@x.test\n", "Hi"},
      {"a@x.test", "", "", "Hi\r\nBcc: evil@x.test"},
      {"a@x.test", "", "", std::string("Hi\0there", 8)},
      {"", "", "", "Hi"},
      {"not an address", "", "", "Hi"},
      {"a@x.test,", "", "", "Hi"},
  };
  for (const Case& c : cases) {
    std::string error;
    SendMail(c.to, c.cc, c.bcc, c.subject, "body", error);
    EXPECT_NE(error, "") << c.to << "|" << c.cc << "|" << c.bcc << "|" << c.subject;
  }
  // The sink was listening all along, so a zero here shows that the input was refused before
  // connecting and not that a connection failed.
  EXPECT_EQ(sink.Connections(), 0);
}

TEST_F(SendMailTest, ImplicitTlsAndStartTlsCarryTheMailEncrypted) {
  {
    SmtpSink sink(SmtpSink::Mode::ImplicitTls, dir_.path());
    // Makes SendMail accept the sink's certificate and has to be in place during the call. Without
    // it the same modes fail, as the next test shows.
    EnvGuard ca("CARDHALL_SMTP_CA_FILE", sink.CaFile());
    Use(sink, true);
    std::string error;
    SendMail("alice@example.test", "", "", "Secure", "over TLS", error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_TRUE(sink.Messages()[0].Tls);
  }
  {
    SmtpSink sink(SmtpSink::Mode::StartTls, dir_.path());
    EnvGuard ca("CARDHALL_SMTP_CA_FILE", sink.CaFile());
    Use(sink, false);
    std::string error;
    SendMail("alice@example.test", "", "", "Upgraded", "after STARTTLS", error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_TRUE(sink.Messages()[0].Tls) << "STARTTLS is used when the server offers it";
  }
}

TEST_F(SendMailTest, EveryFailureSetsAnErrorAndSendMailLogsNothingOfItsOwn) {
  CapturedLog log;
  std::string error;
  // TLS expected, plain server.
  {
    SmtpSink sink(SmtpSink::Mode::Plain, dir_.path());
    // A TLS handshake is begun against a server that speaks plain SMTP.
    Use(sink, true);
    SendMail("alice@example.test", "", "", "S", "B", error);
    EXPECT_NE(error, "");
    EXPECT_TRUE(sink.Messages().empty());
  }
  // A certificate nobody trusts: no mail, whether implicit TLS or STARTTLS.
  for (SmtpSink::Mode mode : {SmtpSink::Mode::ImplicitTls, SmtpSink::Mode::StartTls}) {
    SmtpSink sink(mode, dir_.path());
    // No EnvGuard here, so the certificate stays untrusted. In the STARTTLS case the empty message
    // list also shows that the mail does not fall back to plain text.
    Use(sink, mode == SmtpSink::Mode::ImplicitTls);
    // Cleared before each further call, or the text of the previous failure would satisfy the
    // check.
    error.clear();
    SendMail("alice@example.test", "", "", "S", "B", error);
    EXPECT_NE(error, "");
    EXPECT_TRUE(sink.Messages().empty());
  }
  // A refused recipient.
  {
    SmtpSink sink(SmtpSink::Mode::Plain, dir_.path());
    sink.RejectRecipient("nobody@example.test");
    Use(sink, false);
    error.clear();
    SendMail("nobody@example.test", "", "", "S", "B", error);
    EXPECT_NE(error, "");
    EXPECT_TRUE(sink.Messages().empty());
  }
  // Nobody listening, and no host at all.
  {
    int port;
    {
      // This sink lives only to obtain a port number; when the scope ends nothing listens there
      // any more.
      SmtpSink sink(SmtpSink::Mode::Plain, dir_.path());
      port = sink.Port();
    }
    SysVars::SMTPPort->SetiValue(port);
    SysVars::SMTPSecure->SetbValue(false);
    error.clear();
    SendMail("alice@example.test", "", "", "S", "B", error);
    EXPECT_NE(error, "");
    SysVars::SMTPHost->SetsValue("");
    error.clear();
    SendMail("alice@example.test", "", "", "S", "B", error);
    EXPECT_NE(error, "");
  }
  // Reporting is left to the caller through error, which by now holds only the text of the last
  // call.
  EXPECT_TRUE(log.Errors().empty());
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST_F(SendMailTest, OneMailTravelsAtATime) {
  SmtpSink sink(SmtpSink::Mode::Plain, dir_.path());
  Use(sink, false);
  // Keeps each mail under way long enough for the four senders to overlap if sending were not
  // serialised.
  sink.SetDataDelayMs(300);
  std::vector<std::thread> senders;
  std::vector<std::string> errors(4, "unset");
  // The index is captured by value because the loop changes it. Each thread writes its own element
  // of a vector that is already full size, so the strings need no lock and are read only after the
  // joins.
  for (int i = 0; i < 4; ++i)
    senders.emplace_back([&, i] { SendMail("p" + std::to_string(i) + "@x.test", "", "", "S", "B", errors[i]); });
  for (std::thread& t : senders) t.join();
  for (const std::string& e : errors) EXPECT_EQ(e, "");
  EXPECT_EQ(sink.Messages().size(), 4u);
  EXPECT_EQ(sink.MaxConcurrent(), 1);
}

TEST(MailHeaderText, EncodedWordsStayShortAndNeverSplitACharacter) {
  EXPECT_EQ(EncodeMailHeaderText("Account Validation"), "Account Validation");
  // "=?" in a plain subject would read as an encoded word.
  EXPECT_EQ(EncodeMailHeaderText("a =?b"), "=?UTF-8?B?YSA9P2I=?=");
  std::string longText;
  // One group is 2 + 3 + 4 = 9 bytes, so the text has 360 bytes with characters of three different
  // lengths.
  for (int i = 0; i < 40; ++i) longText += "ä€😀";
  const std::string encoded = EncodeMailHeaderText(longText);
  std::string joined;
  for (const std::string& word : [&] {
         std::vector<std::string> words;
         size_t at = 0;
         while (at < encoded.size()) {
           size_t end = encoded.find("\r\n ", at);
           // Words are separated by a fold of three characters, CR LF and a space. After the last
           // word, at moves past the end and the loop stops.
           if (end == std::string::npos) end = encoded.size();
           words.push_back(encoded.substr(at, end - at));
           at = end + 3;
         }
         return words;
       }()) {
    EXPECT_LE(word.size(), 75u);
    // Each word decodes on its own to whole characters.
    const std::string part = DecodeWords(word);
    // Stricter than whole characters: each word must hold whole groups. The frame takes 12 of the
    // 75 characters, which leaves room for 60 of base64, or 45 bytes, exactly five groups. A word
    // length that ends after the first character of a group would fail here though it splits
    // nothing.
    EXPECT_EQ(part.size() % 9, 0u) << "a word ends inside a character";
    joined += part;
  }
  // The folds are left out, as a mail reader ignores white space between neighbouring encoded
  // words.
  EXPECT_EQ(joined, longText);
}

TEST(MailAddresses, ListsSplitIntoAddresses) {
  std::vector<std::string> a;
  EXPECT_TRUE(SplitMailAddresses("x@y.test, Name <z@y.test>", a));
  EXPECT_EQ(a, (std::vector<std::string>{"x@y.test", "z@y.test"}));
  // One bad entry fails the whole list: empty entries, an unclosed or empty bracket, a missing
  // part on either side of the "@", a space inside an address and a trailing line break.
  for (const char* bad : {"", ",", "x@y.test,,z@y.test", "Name <z@y.test", "<>", "@y.test", "x@", "x y@z.test",
                          "x@y.test\r\n"})
    EXPECT_FALSE(SplitMailAddresses(bad, a)) << bad;
}
