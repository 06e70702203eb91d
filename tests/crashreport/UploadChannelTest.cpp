// The upload channels against the tests' own HTTP server on loopback (with TLS where the address
// asks for it): the form post, the three trackers' calls in their order, and the reply reading.
#include <gtest/gtest.h>

#include "crashreport/Base64.h"
#include "crashreport/BugReportFile.h"
#include "crashreport/TIZESettings.h"
#include "crashreport/TWinHttp.h"
#include "support/FormPostServer.h"
#include "support/TempDir.h"

namespace {

std::string Ok(const std::string& body) { return HttpReply(200, body); }

// Wraps the given members as the single struct of a successful XML-RPC reply. The caller passes
// finished member elements, so several can be joined with + before the call.
std::string RpcOk(const std::string& structBody) {
  return Ok("<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>" + structBody +
            "</struct></value></param></params></methodResponse>");
}
// The value is inserted as it stands, so callers write the type tag and any escaping themselves.
// The tests also use this text to search the requests, which therefore have to contain it byte for
// byte, with no blanks between the tags.
std::string Member(const std::string& name, const std::string& value) {
  return "<member><name>" + name + "</name><value>" + value + "</value></member>";
}
std::string Array(const std::vector<std::string>& values) {
  std::string out = "<array><data>";
  for (const std::string& v : values) out += "<value>" + v + "</value>";
  return out + "</data></array>";
}
// An entry with nothing but a name, the form in which the Bugzilla replies below list components,
// versions and field values.
std::string Named(const std::string& name) { return "<struct>" + Member("name", "<string>" + name + "</string>") + "</struct>"; }

// The return element carries a type attribute on purpose: the reader has to find it although its
// opening tag is more than the bare name.
std::string SoapOk(const std::string& ret) {
  return Ok("<?xml version=\"1.0\"?><SOAP-ENV:Envelope><SOAP-ENV:Body><ns1:r><return xsi:type=\"x\">" + ret +
            "</return></ns1:r></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}
// An id and name pair as the Mantis replies list them. The last argument goes inside the item
// after the name, which lets a project hold its subprojects.
std::string Item(const std::string& id, const std::string& name, const std::string& more = "") {
  return "<item><id xsi:type=\"xsd:integer\">" + id + "</id><name xsi:type=\"xsd:string\">" + name + "</name>" + more +
         "</item>";
}

}  // namespace

// The root of the test's own chain is named in TlsCaFile, so the certificate check can succeed
// without allowing self-signed ones. The port is passed separately because the address has none.
TEST(UploadPost, TheFormPostCarriesFieldsAndFilesOverVerifiedTls) {
  TempDir dir;
  const TestCertificate cert = TestCertificate::Chain(dir.path());
  FormPostServer server({Ok("thanks")}, &cert);
  TIZESettings settings(false);
  settings.SetPropStr("TlsCaFile", cert.RootFile);
  // The length is given because the bytes begin with a zero, at which a plain literal would end as
  // an empty string. The zero also shows that file contents pass through as binary.
  const std::string bytes = std::string("\0\x01\x02zip", 6);
  WriteFileBytes(dir.Path("r.zip"), bytes);
  TWinHttp http("https://127.0.0.1/scripts/upload.php", true, server.Port(), false, "", "", "", "", settings);
  EXPECT_EQ(http.Server(), "127.0.0.1");
  EXPECT_EQ(http.Path(), "/scripts/upload.php");
  ASSERT_TRUE(http.Post("Reporter <rep@example.test>",
                        {{"MailFrom", "Reporter <rep@example.test>"}, {"Note", "Grüße"}, {"Sign", "✓ ok"}},
                        {{dir.Path("r.zip"), "report.zip", "BugReport"}}))
      << http.LastErrorStr();
  // Reply and redirect target are read through free functions and not from the http object, so
  // they have to be checked before another post replaces them.
  EXPECT_EQ(LastPostReply(), "thanks");
  ASSERT_EQ(server.Requests().size(), 1u);
  const FormPostServer::Request r = server.Requests()[0];
  EXPECT_EQ(r.Line(), "POST /scripts/upload.php HTTP/1.1");
  // The header keeps the angle brackets and loses the display name, whereas the MailFrom field
  // further down holds the bare address.
  EXPECT_EQ(r.Header("From"), "<rep@example.test>");
  EXPECT_EQ(r.Header("User-Agent"), "zubExcept/4.0");
  // Asking for the token after the post has to give the one the post used; the checks of the body
  // below rely on that.
  const std::string token = MimeBoundaryToken();
  EXPECT_EQ(r.Header("Content-Type"), "multipart/form-data; boundary=" + token);
  const std::string& b = r.Body;
  EXPECT_EQ(b.rfind("\r\n--" + token + "\r\n", 0), 0u);
  // The sender reduced to its mailbox; Latin-1 text in Latin-1; other text raw UTF-8, no coding line.
  EXPECT_NE(b.find("name=\"MailFrom\"\r\nContent-Type: text/plain; charset=\"iso-8859-1\"\r\n\r\nrep@example.test\r\n"),
            std::string::npos);
  // ü and ß become the single bytes FC and DF. The literal is split after DF because the following
  // e would otherwise be read as a further hexadecimal digit.
  EXPECT_NE(b.find("name=\"Note\"\r\nContent-Type: text/plain; charset=\"iso-8859-1\"\r\n\r\nGr\xFC\xDF" "e\r\n"),
            std::string::npos);
  // The check mark has no place in Latin-1, so the whole field goes out as UTF-8, its plain
  // letters included.
  EXPECT_NE(b.find("name=\"Sign\"\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n\r\n✓ ok\r\n"), std::string::npos);
  EXPECT_EQ(b.find("Content-Transfer-Encoding"), std::string::npos);
  // The file is the last part: its unchanged bytes are followed directly by the closing boundary,
  // which is told from the others by its two trailing dashes.
  EXPECT_NE(b.find("Content-Disposition: form-data; name=\"BugReport\"; filename=\"report.zip\"\r\n"
                   "Content-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" + token + "--\r\n"),
            std::string::npos);
}

// The root is trusted here and only the name is wrong: the certificate is for other.test, the
// address says 127.0.0.1. Allowing self-signed certificates loosens the check of the root, not
// that of the name, so both rounds have to fail.
TEST(UploadPost, ACertificateForAnotherNameIsRefusedEvenWhenSelfSignedOnesAreAllowed) {
  TempDir dir;
  const TestCertificate cert = TestCertificate::ChainFor(dir.path(), "DNS:other.test");
  FormPostServer server({Ok("thanks")}, &cert);
  TIZESettings settings(false);
  settings.SetPropStr("TlsCaFile", cert.RootFile);
  for (bool allowSelfSigned : {false, true}) {
    settings.SetPropBool("TlsAllowSelfSigned", allowSelfSigned);
    TWinHttp http("https://127.0.0.1/up", true, server.Port(), false, "", "", "", "", settings);
    EXPECT_FALSE(http.Post("", {{"a", "b"}}, {}));
    EXPECT_FALSE(http.LastErrorStr().empty());
  }
  // The handshake may end on the server's side before the client refuses: nothing was sent.
  for (const FormPostServer::Request& r : server.Requests()) EXPECT_EQ(r.Head, "");
  // An untrusted root: refused by default, taken when self-signed certificates are allowed.
  TempDir otherDir;
  // This chain's root is not named in the settings used with it, so the name fits and the root is
  // the one thing that can be refused.
  const TestCertificate local = TestCertificate::Chain(otherDir.path());
  FormPostServer localServer({Ok("ok")}, &local);
  TIZESettings plain(false);
  TWinHttp refused("https://localhost/up", true, localServer.Port(), false, "", "", "", "", plain);
  EXPECT_FALSE(refused.Post("", {{"a", "b"}}, {}));
  plain.SetPropBool("TlsAllowSelfSigned", true);
  // A new object is built after the setting has changed, so the result doesn't depend on whether
  // settings are read at construction or at the post.
  TWinHttp taken("https://localhost/up", true, localServer.Port(), false, "", "", "", "", plain);
  EXPECT_TRUE(taken.Post("", {{"a", "b"}}, {})) << taken.LastErrorStr();
}

// The server hands out its replies in the order of the requests: the first post gets the 302, the
// second the 500. A redirect counts as a successful post whose target is merely remembered; a 500
// fails with its status as the error text.
TEST(UploadPost, RedirectsAreKeptNotFollowedAndFailuresReported) {
  TIZESettings settings(false);
  FormPostServer server({"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/thanks.html\r\nContent-Length: 0\r\n"
                         "Connection: close\r\n\r\n",
                         HttpReply(500, "broken")});
  TWinHttp http(server.Url() + "/up", false, 0, false, "", "", "", "", settings);
  EXPECT_TRUE(http.Post("", {{"a", "b"}}, {}));
  EXPECT_EQ(LastRedirectTarget(), "http://127.0.0.1/thanks.html");
  EXPECT_FALSE(http.Post("", {{"a", "b"}}, {}));
  EXPECT_EQ(http.LastErrorStr(), "HTTP status 500");
  // A retry after the 500 would show up here as a third request.
  EXPECT_EQ(server.Requests().size(), 2u);
}

// Runs the whole way from settings to request: the switch selects the channel, %exceptClass% in
// the subject is filled from the report's "exception class" line, and the report itself is
// attached under the name in BugRepSendAs.
TEST(UploadPost, TheDriverPostsWhenTheUploadChannelIsOn) {
  TempDir dir;
  FormPostServer server({Ok("ok")});
  TIZESettings settings(false);
  settings.SetPropBool("UploadViaHttp", true);
  settings.SetPropStr("HttpServer", server.Url() + "/upload.php");
  settings.SetPropStr("MailAddr", "ops@example.test");
  settings.SetPropStr("MailSubj", "crash: %exceptClass%");
  settings.SetPropBool("AttachBugRep", true);
  settings.SetPropStr("BugRepFile", dir.Path("bugreport.txt"));
  settings.SetPropStr("BugRepSendAs", "bugreport.txt");
  ASSERT_TRUE(DeliverBugReport("date/time : x\r\nexception class : EFault\r\n", settings, true));
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string b = server.Requests()[0].Body;
  EXPECT_NE(b.find("name=\"MailSubject\"\r\nContent-Type: text/plain; charset=\"iso-8859-1\"\r\n\r\ncrash: EFault\r\n"),
            std::string::npos);
  // The report names no sender, so the configured mail address stands in as MailFrom.
  EXPECT_NE(b.find("name=\"MailFrom\"\r\nContent-Type: text/plain; charset=\"iso-8859-1\"\r\n\r\nops@example.test\r\n"),
            std::string::npos);
  EXPECT_NE(b.find("name=\"BugReport\"; filename=\"bugreport.txt\""), std::string::npos);
  EXPECT_NE(b.find("exception class : EFault"), std::string::npos);
}

TEST(UploadReplies, XmlPathsListsAndEntities) {
  // The text is escaped twice: &amp;lt; first becomes &lt; and then <, so the ampersand has to be
  // replaced before the other entities.
  EXPECT_EQ(ReplaceReplyEntities("a &amp;lt; b &quot;c&quot;"), "a < b \"c\"");
  const std::string xml =
      "<r><project><ixProject>1</ixProject><sProject><![CDATA[Inbox]]></sProject></project>"
      "<project><sProject>Cardhall</sProject><project><sProject>inner</sProject></project></project></r>";
  // The last step of the path may occur several times, and each such project gives one entry.
  // CDATA is unwrapped, and the project nested in the second one is not listed, since it lies a
  // level deeper than the path.
  EXPECT_EQ(XmlList(xml, "<r>|<project>", "sProject"), (std::vector<std::string>{"Inbox", "Cardhall"}));
  EXPECT_EQ(XmlContent(xml, "<r>|<project>|<ixProject>"), "1");
  EXPECT_EQ(XmlContent(xml, "<r>|<nothing>"), "");
  EXPECT_EQ(XmlList("<x>" + Member("a", "") + "</x>", "<x>|<member>", "name", false), std::vector<std::string>{"a"});
  // Selects the member by the content of its name element and returns everything inside that
  // member, so the value beside the name can be read from it.
  EXPECT_EQ(XmlContentWhere("<s><member><name>v</name><value>7</value></member></s>", "<s>|<member>", "name", "v"),
            "<name>v</name><value>7</value>");

  // A match ignores case and takes over the list's spelling. Without one the result is false and
  // the value becomes an entry of the list, here its first; an empty list leaves the value alone.
  struct {
    std::string value;
    std::vector<std::string> list;
    bool result;
    std::string after;
  } const cases[] = {
      {"high", {"Low", "High"}, true, "High"},
      {"urgent", {"Low", "High"}, false, "Low"},
      {"x", {}, false, "x"},
  };
  for (const auto& c : cases) {
    std::string v = c.value;
    EXPECT_EQ(CheckListValue(v, c.list), c.result) << c.value;
    EXPECT_EQ(v, c.after);
  }
  std::string id = "High";
  const std::vector<std::string> ids{"10", "30"};
  // With a second list the value is replaced by the entry at the same index: "High" is at index 1,
  // which gives "30".
  EXPECT_TRUE(CheckListValue(id, {"Low", "High"}, &ids));
  EXPECT_EQ(id, "30");
  std::string area = "Engine";
  // The two lists run in parallel, the second naming the owner of each area. "Engine" exists but
  // belongs to A, so for B the value falls back to B's first area, "UI", and the result is false.
  EXPECT_FALSE(CheckDoubleListValue(area, {"Engine", "UI", "Net"}, "B", {"A", "B", "B"}));
  EXPECT_EQ(area, "UI");
  area = "net";
  EXPECT_TRUE(CheckDoubleListValue(area, {"Engine", "UI", "Net"}, "B", {"A", "B", "B"}));
  EXPECT_EQ(area, "Net");
}

// Seven calls in a fixed order: the version without a login, the version with it, the ids of the
// enterable products, their details, the field values, the new bug and one attachment. The replies
// are handed out in that order, so a call added or moved in the uploader needs the same change
// here.
TEST(UploadTrackers, BugzillaReadsItsListsThenCreatesTheBugAndAttachesTheFiles) {
  TempDir dir;
  WriteFileBytes(dir.Path("ten.bin"), "0123456789");
  WriteFileBytes(dir.Path("empty.bin"), "");
  const std::string products =
      Member("products", Array({"<struct>" + Member("name", "<string>Cardhall</string>") +
                                Member("components", Array({Named("Server"), Named("Client")})) +
                                Member("versions", Array({Named("7.0")})) + "</struct>"}));
  const std::string fields = Member(
      "fields", Array({"<struct>" + Member("name", "<string>priority</string>") +
                           Member("values", Array({Named("P1"), Named("P2")})) + "</struct>",
                       "<struct>" + Member("name", "<string>op_sys</string>") +
                           Member("values", Array({Named("Linux"), Named("other")})) + "</struct>"}));
  FormPostServer server({RpcOk(Member("version", "<string>5.0</string>")), RpcOk(Member("version", "<string>5.0</string>")),
                         RpcOk(Member("ids", Array({"<int>1</int>"}))), RpcOk(products), RpcOk(fields),
                         RpcOk(Member("id", "<int>42</int>")), RpcOk(Member("ids", Array({"<int>7</int>"})))});
  TIZESettings settings(false);
  TWinHttp http(server.Url(), false, 0, false, "", "", "bot@example.test", "pw", settings);
  // Several arguments differ from the server's lists on purpose: "client" in lower case, an empty
  // assignee, an unknown version and an unknown system. The checks of the create call show what
  // becomes of them.
  ASSERT_TRUE(http.UploadBugToBugZilla("crash", "details", "Cardhall", "client", "", "9.9", "Windows 11", "$1a, $2b",
                                       {{dir.Path("ten.bin"), "ten.bin", "f"}, {dir.Path("empty.bin"), "e.bin", "g"}}))
      << http.LastErrorStr();
  EXPECT_EQ(http.FVersion, "5.0");
  // The product's complete component list is kept in the object, not just the one chosen for the
  // bug.
  EXPECT_EQ(http.FAreas, (std::vector<std::string>{"Server", "Client"}));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 7u);  // the empty file is not sent
  EXPECT_EQ(requests[0].Line(), "POST /xmlrpc.cgi HTTP/1.1");
  EXPECT_EQ(requests[0].Header("Content-Type"), "text/xml");
  EXPECT_EQ(requests[0].Body.find("Bugzilla_login"), std::string::npos);
  EXPECT_NE(requests[1].Body.find(Member("Bugzilla_login", "<string>bot@example.test</string>")), std::string::npos);
  // Product.get gets the enterable products' struct as its parameters.
  EXPECT_NE(requests[3].Body.find("<methodName>Product.get</methodName>"), std::string::npos);
  EXPECT_NE(requests[3].Body.find(Member("ids", Array({"<int>1</int>"}))), std::string::npos);
  const std::string& create = requests[5].Body;
  EXPECT_NE(create.find(Member("component", "<string>Client</string>")), std::string::npos);
  EXPECT_NE(create.find(Member("version", "<string>7.0</string>")), std::string::npos);  // the product's own
  EXPECT_NE(create.find(Member("op_sys", "<string>other</string>")), std::string::npos);
  // No priority is passed in; the uploader picks one from the values the server listed for that
  // field.
  EXPECT_NE(create.find(Member("priority", "<string>P2</string>")), std::string::npos);
  // The alias is made from the two checksums with the comma and the blank between them removed.
  EXPECT_NE(create.find(Member("alias", "<string>$1a$2b</string>")), std::string::npos);
  EXPECT_EQ(create.find("assigned_to"), std::string::npos);  // empty values are left out
  const std::string& attach = requests[6].Body;
  // The id 42 comes from the reply to the create call, so an attachment can only be sent once the
  // bug exists.
  EXPECT_NE(attach.find(Member("ids", Array({"<int>42</int>"}))), std::string::npos);
  // Asks the server to leave the file's content out of its reply, which would otherwise send the
  // upload back.
  EXPECT_NE(attach.find(Member("exclude_fields", Array({"<string>data</string>"}))), std::string::npos);
  EXPECT_NE(attach.find(Member("content_type", "<string>application/octet-stream</string>")), std::string::npos);
  EXPECT_NE(attach.find("<base64>" + Base64EncodeStr("0123456789") + "</base64>"), std::string::npos);
}

// The fault arrives with HTTP status 200, so the status alone would pass for success. One reply is
// enough because the first call already fails and ends the upload.
TEST(UploadTrackers, ABugzillaFaultIsTheErrorText) {
  FormPostServer server({Ok("<methodResponse><fault><value><struct>" + Member("faultString", "<string>no way</string>") +
                            "</struct></value></fault></methodResponse>")});
  TIZESettings settings(false);
  TWinHttp http(server.Url(), false, 0, false, "", "", "u", "p", settings);
  EXPECT_FALSE(http.UploadBugToBugZilla("t", "d", "p", "a", "", "v", "os", "c", {}));
  EXPECT_EQ(http.LastErrorStr(), "no way");
}

// Names are turned into ids from the lists read before the issue is added. The order of replies
// matters: after the access levels come categories, versions and users for Cardhall, then the same
// three for its subproject, then priorities and severities.
TEST(UploadTrackers, MantisMapsNamesToIdsAndCutsTheSystemName) {
  TempDir dir;
  WriteFileBytes(dir.Path("r.txt"), "report");
  FormPostServer server({
      SoapOk("1.2.3"),                                                                          // mc_version
      SoapOk(Item("3", "Cardhall", "<subprojects>" + Item("4", "Client") + "</subprojects>")),  // projects
      SoapOk(Item("25", "reporter") + Item("55", "Developer")),                                 // access levels
      SoapOk("<item>General</item><item>Crash</item>"), SoapOk(Item("1", "7.0")), SoapOk(Item("9", "alice")),
      SoapOk("<item>UI</item>"), SoapOk(""), SoapOk(""),                                         // Cardhall/Client
      SoapOk(Item("30", "normal") + Item("40", "high")),                                        // priorities
      SoapOk(Item("50", "minor") + Item("70", "crash")),                                        // severities
      SoapOk("77"),                                                                             // mc_issue_add
      SoapOk("5"),                                                                              // attachment
  });
  TIZESettings settings(false);
  TWinHttp http(server.Url(), false, 0, false, "", "", "bot", "pw", settings);
  ASSERT_TRUE(http.UploadBugToMantis("crash", "a \"quoted\" <b> & c", "Cardhall", "crash", "alice", "7.0",
                                     "Windows Server 2019 build 17763", {{dir.Path("r.txt"), "bugreport.txt", "f"}}))
      << http.LastErrorStr();
  // A subproject is listed with its parent's name and a slash in front, right after the parent.
  EXPECT_EQ(http.FProjects, (std::vector<std::string>{"Cardhall", "Cardhall/Client"}));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 13u);
  EXPECT_EQ(requests[0].Line(), "POST /api/soap/mantisconnect.php HTTP/1.1");
  EXPECT_NE(requests[1].Body.find("<username xsi:type=\"xsd:string\">bot</username>"), std::string::npos);
  // The level 55 is not fixed by the test's call: it is the id of the "Developer" item in the
  // third reply, used here to ask for the project's users.
  EXPECT_NE(requests[5].Body.find("<access xsi:type=\"xsd:integer\">55</access>"), std::string::npos);
  const std::string& add = requests[11].Body;
  EXPECT_NE(add.find("<ns1:mc_issue_add xmlns:ns1=\"ns1\">"), std::string::npos);
  // The system name loses everything from "build" on.
  EXPECT_NE(add.find("<os xsi:type=\"xsd:string\">Windows Server 2019</os>"), std::string::npos);
  // Quotes, angle brackets and the ampersand are dropped, not escaped. The two blanks before the c
  // are those that stood on either side of the ampersand.
  EXPECT_NE(add.find("<description xsi:type=\"xsd:string\">a quoted b  c</description>"), std::string::npos);
  EXPECT_NE(add.find("<category xsi:type=\"xsd:string\">Crash</category>"), std::string::npos);
  // The id attribute on the tag merely numbers the elements within the request (2 to 5 here); the
  // tracker's own id is in the inner element, 3 for Cardhall.
  EXPECT_NE(add.find("<ns2:project id=\"2\" xsi:type=\"ns2:ObjectRef\"><id xsi:type=\"xsd:long\">3</id>"),
            std::string::npos);
  EXPECT_NE(add.find("<ns2:handler id=\"3\" xsi:type=\"ns2:AccountData\"><id xsi:type=\"xsd:long\">9</id>"),
            std::string::npos);
  EXPECT_NE(add.find("<ns2:priority id=\"4\" xsi:type=\"ns2:ObjectRef\"><id xsi:type=\"xsd:long\">30</id>"),
            std::string::npos);
  // The severity is that of "crash", 70, although "minor" comes first in the server's list.
  EXPECT_NE(add.find("<ns2:severity id=\"5\" xsi:type=\"ns2:ObjectRef\"><id xsi:type=\"xsd:long\">70</id>"),
            std::string::npos);
  // The issue id 77 is taken from the reply to mc_issue_add, and the .txt name gives the file type
  // text/plain.
  const std::string& attach = requests[12].Body;
  EXPECT_NE(attach.find("<issue_id xsi:type=\"xsd:long\">77</issue_id><name xsi:type=\"xsd:string\">bugreport.txt"
                        "</name><file_type xsi:type=\"xsd:string\">text/plain</file_type><content "
                        "xsi:type=\"xsd:base64Binary\">" + Base64EncodeStr("report") +
                        "</content></ns1:mc_issue_attachment_add></SOAP-ENV:Body>"),
            std::string::npos);
}

// The lists are read under the first token. A second logon then gives another token, under which
// the case is posted and the session closed, so mixing up the two would show in the checks of the
// last requests.
TEST(UploadTrackers, FogBugzChecksProjectAndAreaThenPostsTheCase) {
  TempDir dir;
  WriteFileBytes(dir.Path("r.txt"), "report");
  // Builds a fresh set of replies for each case, since each one runs against a server of its own.
  auto fogBugzServer = [] {
    return std::vector<std::string>{
        Ok("<response><version>8</version><minversion>1</minversion><url>api.asp?</url></response>"),
        Ok("<response><token>tok1</token></response>"),
        Ok("<response><projects><project><sProject>Cardhall</sProject></project></projects></response>"),
        Ok("<response><areas><area><sArea>Server</sArea><sProject>Cardhall</sProject></area>"
           "<area><sArea>not spam</sArea><sProject>Cardhall</sProject></area>"
           "<area><sArea>Web</sArea><sProject>Other</sProject></area></areas></response>"),
        Ok("<response><categories><category><sCategory>Bug</sCategory></category></categories></response>"),
        Ok("<response><priorities><priority><sPriority>1</sPriority></priority></priorities></response>"),
        Ok("<response><people><person><sFullName>Ann Lee</sFullName></person></people></response>"),
        Ok("<response></response>"),
        Ok("<response><token>tok2</token></response>"),
        Ok("<response><case ixBug=\"12\"></case></response>"),
        Ok("<response></response>")};
  };
  // The third and fourth texts are what has to arrive. For "Web", which belongs to another
  // project, the fallback is the area "not spam", not "Server", the first of Cardhall.
  struct {
    const char* project;
    const char* area;
    const char* wantProject;
    const char* wantArea;
  } const cases[] = {
      {"Cardhall", "Server", "Cardhall", "Server"},
      {"Cardhall", "Web", "Cardhall", "not spam"},  // an area of another project
      {"Nowhere", "Server", "", ""},                // an unknown project empties both
  };
  for (const auto& c : cases) {
    FormPostServer server(fogBugzServer());
    TIZESettings settings(false);
    TWinHttp http(server.Url() + "/fb", false, 0, false, "", "", "me@example.test", "p w", settings);
    ASSERT_TRUE(http.UploadBugToFogBugz("crash", "desc", c.project, c.area, "Ann Lee", "7.0", "HOST", "me@example.test",
                                        "$1, $2", {}, {{dir.Path("r.txt"), "bugreport.txt", "BugReport"}}))
        << http.LastErrorStr();
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 11u);
    // The address is a folder on the server. The first request asks for api.xml there, and its
    // reply names api.asp, which the later calls use in the same folder.
    EXPECT_EQ(requests[0].Line(), "GET /fb/api.xml HTTP/1.1");
    // Values in the query are percent-encoded down to the dot, and a blank becomes %20, not a plus
    // sign.
    EXPECT_EQ(requests[1].Line(), "GET /fb/api.asp?cmd=logon&email=me%40example%2Etest&password=p%20w HTTP/1.1");
    EXPECT_EQ(requests[2].Line(), "GET /fb/api.asp?cmd=listProjects&fWrite=1&token=tok1 HTTP/1.1");
    EXPECT_EQ(requests[10].Line(), "GET /fb/api.asp?cmd=logoff&token=tok2 HTTP/1.1");
    const std::string& post = requests[9].Body;
    EXPECT_EQ(requests[9].Line(), "POST /fb/api.asp HTTP/1.1");
    // Compares a complete part, including the line break after the value, so an expected empty
    // value matches only a field that is really empty. Unlike the plain form post, these parts
    // carry a transfer encoding line.
    auto field = [&](const std::string& name, const std::string& value) {
      return post.find("name=\"" + name + "\"\r\nContent-Type: text/plain; charset=\"iso-8859-1\"\r\n"
                       "Content-Transfer-Encoding: 8bit\r\n\r\n" + value + "\r\n") != std::string::npos;
    };
    EXPECT_TRUE(field("token", "tok2"));
    EXPECT_TRUE(field("sProject", c.wantProject)) << c.project << "/" << c.area;
    EXPECT_TRUE(field("sArea", c.wantArea)) << c.project << "/" << c.area;
    EXPECT_TRUE(field("sCategory", "Bug"));
    EXPECT_TRUE(field("sPersonAssignedTo", "Ann Lee"));
    // The checksums keep their comma and blank here, unlike in the Bugzilla alias.
    EXPECT_TRUE(field("sScoutDescription", "$1, $2"));
    EXPECT_TRUE(field("nFileCount", "1"));
    // Files are sent as File1 and so on, matching nFileCount; the field name "BugReport" given by
    // the caller is not used for this part.
    EXPECT_NE(post.find("name=\"File1\"; filename=\"bugreport.txt\""), std::string::npos);
  }
}
