// The player site's parts in this process: the client page text, the request parameters, the
// built-in client files and media, and the checks that keep the web folder and the avatar
// files inside their folders.
#include "sessions/PlayerSite.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/Resources.h"
#include "base/TextHelpers.h"
#include "sessions/ClientFiles.h"
#include "sessions/ClientPage.h"
#include "sessions/MediaFiles.h"
#include "sessions/RequestParams.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "support/TempDir.h"

namespace {

std::string Page(const std::string& loginName = "", bool secure = false, const std::string& tableName = "",
                 const std::string& tableType = "") {
  // BuildClientPage takes the table type before the table name, the reverse of this helper's
  // order.
  return BuildClientPage(loginName, "", "", secure, 0, "", "", "", tableType, tableName);
}

// Matches a whole line, indentation included, between two line breaks. The first and the last line
// of a page lack one of these breaks, so tests check them in another way.
bool HasLine(const std::string& page, const std::string& line) {
  return page.find("\r\n" + line + "\r\n") != std::string::npos;
}

TEST(ClientFiles, TheFiveBuiltInFilesAndTheSumOfTheirCrcs) {
  LoadClientFiles();
  EXPECT_EQ(ClientFileCount(), 5u);
  std::string html;
  // The lower case name shows that the lookup ignores case. The callback runs only when the file
  // is found, and the return value says whether it was.
  EXPECT_TRUE(WithClientFile("clienthtm", [&](const TMemFile& f) {
    EXPECT_EQ(f.Mime(), "text/html");
    EXPECT_EQ(f.Source(), "Resource");
    // Copies the bytes so that they can be examined after the callback has returned.
    html = std::string(f.Bytes());
  }));
  EXPECT_NE(html.find("id=\"lobby\""), std::string::npos);
  const char* mimes[][2] = {{"JQueryMinJs", "application/javascript"},
                            {"PokerMinCss", "text/css"},
                            {"PokerMinJs", "application/javascript"},
                            {"Manifest", "application/manifest+json"}};
  // The sum is meant to wrap at 32 bits, as ClientFilesCrc is compared with it exactly. Addition
  // makes the order of the files irrelevant.
  uint32_t sum = 0;
  for (const char* name : {"ClientHtm", "JQueryMinJs", "PokerMinCss", "PokerMinJs", "Manifest"})
    WithClientFile(name, [&](const TMemFile& f) { sum += f.Crc(); });
  for (auto& m : mimes) WithClientFile(m[0], [&](const TMemFile& f) { EXPECT_EQ(f.Mime(), m[1]) << m[0]; });
  EXPECT_EQ(ClientFilesCrc(), sum);
  FreeClientFiles();
  EXPECT_EQ(ClientFileCount(), 0u);
  EXPECT_EQ(ClientFilesCrc(), 0u);
  // After the files are freed the callback must not run at all, so running it is itself a failure.
  EXPECT_FALSE(WithClientFile("ClientHtm", [](const TMemFile&) { ADD_FAILURE(); }));
}

TEST(BuiltInMedia, TheImagesAndSoundsAreTheCommittedFiles) {
  LoadImageFiles();
  LoadAudioFiles();
  const std::string dir = std::string(CARDHALL_SOURCE_DIR) + "/resources/media/";
  for (const char* name : {"Cards1", "Cards4", "Avatars", "Chips", "Logo", "MobileIcon", "TableIcons", "Unchecked"}) {
    // Two checks in one: the outer one fails when the name is unknown, the inner one when the
    // bytes differ from the file in the source tree.
    EXPECT_TRUE(WithImageFile(name, [&](const TMemFile& f) {
      EXPECT_EQ(f.Bytes(), ReadFileBytes(dir + "images/" + name + ".png")) << name;
    })) << name;
  }
  // The sound is asked for by one name, login.mp3, and stored in the source tree under another,
  // LoginMp3.mp3.
  EXPECT_TRUE(WithAudioFile("login.mp3", [&](const TMemFile& f) {
    EXPECT_EQ(f.Bytes(), ReadFileBytes(dir + "sounds/LoginMp3.mp3"));
  }));
  EXPECT_EQ(GlobalVar->AvatarCount(), 64);
  FreeImageFiles();
  FreeAudioFiles();
}

TEST(ClientPage, LinksPanelsAndTheOrderOfItsLines) {
  LoadClientFiles();
  // Appears in the page as Crc=000000AB, padded to eight digits.
  GlobalVar->SetImageCheckSum(0xAB);
  GlobalVar->SetSerialNumber("0123-4567-89AB-CDEF");
  // One setting moves three panels: top_div becomes 90px high, and left_div and client_div start
  // 90px from the top.
  SysVars::WebTopSize->SetiValue(90);
  // The panel and head settings are HTML and go into the page unchanged, whereas the site name
  // below is plain text and must be escaped.
  SysVars::WebTopHTML->SetsValue("<b>News</b>");
  SysVars::WebHeadHTML->SetsValue("<meta name=\"x\" content=\"y\">");
  SysVars::SiteName->SetsValue("A & B <Poker>");
  const std::string page = Page();
  // The files must be loaded before this is read. The sum is part of the links, so changed client
  // files get new URLs.
  const std::string crc = Hex8Text(ClientFilesCrc());

  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\r\n<html style=\"width: 100%; height: 100%; overflow: hidden;\">\r\n  <head>\r\n", 0), 0u);
  EXPECT_TRUE(HasLine(page, "    <title>A &amp; B &lt;Poker&gt;</title>"));
  EXPECT_TRUE(HasLine(page, "    <link href=\"Source?Name=PokerMinCss&amp;Ver=7.33&amp;Crc=" + crc +
                                "\" rel=\"stylesheet\" type=\"text/css\" />"));
  EXPECT_TRUE(HasLine(page, "      #top_div { top: 0px; left: 0px; right: 0px; height: 90px; }"));
  EXPECT_TRUE(HasLine(page, "      #left_div { top: 90px; left: 0px; width: 0px; bottom: 0px; }"));
  EXPECT_TRUE(HasLine(page, "      #client_div { top: 90px; left: 0px; right: 0px; bottom: 0px; background: #C9BBA1 "
                            "url(\"Image?Name=Loader&Crc=000000AB\") no-repeat center; }"));
  EXPECT_TRUE(HasLine(page, "    <meta name=\"x\" content=\"y\">"));
  EXPECT_TRUE(HasLine(page, "    <div id=\"top_div\" class=\"edgepanel\"><b>News</b></div>"));
  EXPECT_TRUE(HasLine(page, "      params.siteID = \"0123-4567-89AB-CDEF\";"));
  EXPECT_TRUE(HasLine(page, "      params.minWidth = 800;"));
  EXPECT_TRUE(HasLine(page, "      params.connectMsg = \"Connecting ...\";"));
  EXPECT_TRUE(HasLine(page, "      pset.Deck = \"1\";"));
  // Inside a script "&amp;" would stay in the URL: there the separator is "&".
  EXPECT_TRUE(HasLine(page, "    <script>$(window).on(\"load\", function(){$(\"#client_div\").load(\"Source?Name=ClientHtm&Ver=7.33&Crc=" +
                                crc + "\", poker);});</script>"));
  // The expected ending is 9 + 2 + 7 = 18 characters long, so the page has no line break after the
  // closing tag.
  EXPECT_EQ(page.substr(page.size() - 18), "  </body>\r\n</html>");
  // params before pset, jQuery before the client script, the script block before them.
  EXPECT_LT(page.find("params.siteID"), page.find("params.sitePlatform"));
  EXPECT_LT(page.find("params.showNetChips"), page.find("params.language"));
  EXPECT_LT(page.find("var pset"), page.find("pset.DecimalUSA"));
  EXPECT_LT(page.find("pset.PostFlopButton4"), page.find("Name=JQueryMinJs"));
  EXPECT_LT(page.find("Name=JQueryMinJs"), page.find("<script src=\"Source?Name=PokerMinJs"));
  EXPECT_EQ(page, Page()) << "the same request gives the same page";
  FreeClientFiles();
}

// Changes shared settings between pages and compares the script lines that result, so each page
// must be built after the settings it depends on.
TEST(ClientPage, OptionalValuesAndThePortForSecureClients) {
  SysVars::WSPort->SetiValue(8080);
  SysVars::WSSPort->SetiValue(8443);
  struct Case {
    bool secure;
    bool proxyWSS;
    const char* port;
    const char* ssl;
  } cases[] = {{false, false, "8080", "No"}, {true, false, "8443", "Yes"}, {true, true, "8080", "Yes"}};
  // Plain clients get the WS port, 8080, and secure ones the WSS port, 8443. With ProxyWSS on, a
  // secure client is sent to 8080 but is still told to use SSL.
  for (const Case& c : cases) {
    SysVars::ProxyWSS->SetbValue(c.proxyWSS);
    const std::string page = Page("", c.secure);
    EXPECT_TRUE(HasLine(page, std::string("      params.packetPort = ") + c.port + ";")) << c.port;
    EXPECT_TRUE(HasLine(page, std::string("      params.useSSL = \"") + c.ssl + "\";"));
  }
  // Settings outlive the loop, and the last case left this one on.
  SysVars::ProxyWSS->SetbValue(false);

  std::string page = Page();
  // An option without a value leaves its line out altogether; no empty assignment is written.
  for (const char* absent : {"params.loginName", "params.tableName", "params.tableType", "params.guiMode",
                             "params.loginErrorLink", "params.logoutLink"})
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  page = Page("Zoë \"Z\"", false, "Table 1");
  // The name sits inside a quoted script string, so its quotes become \x22, while the non-ASCII
  // letter stays as it is.
  EXPECT_TRUE(HasLine(page, "      params.loginName = \"Zoë \\x22Z\\x22\";"));
  EXPECT_TRUE(HasLine(page, "      params.tableName = \"Table 1\";"));
  EXPECT_TRUE(HasLine(page, "      params.tableType = \"\";")) << "tableType always comes with tableName";
  SysVars::LogoutLink->SetsValue("   ");
  EXPECT_EQ(Page().find("params.logoutLink"), std::string::npos) << "blank after trimming";
  SysVars::LogoutLink->SetsValue("https://example.invalid/bye");
  EXPECT_TRUE(HasLine(Page(), "      params.logoutLink = \"https://example.invalid/bye\";"));
  // Calls the builder directly because Page always passes an empty GUI mode. The mode is written
  // in lower case.
  EXPECT_TRUE(HasLine(BuildClientPage("", "", "", false, 0, "Mobile", "", "", "", ""), "      params.guiMode = \"mobile\";"));
}

TEST(RequestParams, DecodingLookupAndRepeats) {
  // One query with the awkward forms together: a repeated name, a plus sign in a name and in a
  // value, an empty value, a name without "=", an empty piece between two "&", and bad escapes.
  TRequestParams p("Name=Cards1&name=Other&Login+Name=J%C3%BCrgen+M&Empty=&Flag&a=b=c&&Bad=%FF%zz");
  EXPECT_EQ(p.Value("NAME"), "Cards1") << "the first of a repeated name";
  EXPECT_EQ(p.Value("login name"), "Jürgen M");
  EXPECT_EQ(p.Value("Empty"), "");
  EXPECT_TRUE(p.Has("Flag"));
  EXPECT_FALSE(p.Has("Missing"));
  // Only the first "=" separates name from value.
  EXPECT_EQ(p.Value("a"), "b=c");
  // The byte FF cannot occur in UTF-8 and becomes the replacement character, EF BF BD; the escape
  // with no hex digits becomes a question mark.
  EXPECT_EQ(p.Value("Bad"), "\xEF\xBF\xBD?");
  EXPECT_EQ(p.Lines().front(), "Name=Cards1");
  EXPECT_TRUE(TRequestParams("").Items().empty());
}

TEST(WebFolder, PathsThatCouldLeaveTheFolderAreRefused) {
  struct Case {
    const char* path;
    // Both slashes separate parts. A part that ends in two dots is refused, so "a.." and "..."
    // fail as well as "..", while "..a" and a single dot pass. A colon or a control character also
    // refuses the path.
    bool safe;
  } cases[] = {{"\\index.html", true},  {"\\a\\b.css", true},     {"\\..\\x", false},   {"\\a\\..", false},
               {"/../x", false},        {"\\a/..\\b", false},     {"\\..a\\b", true},   {"\\a..\\b", false},
               {"\\C:\\x", false},      {"\\x\x01y", false},      {"\\...\\x", false},   {"\\a\\.\\b", true}};
  for (const Case& c : cases) EXPECT_EQ(IsSafeWebPath(c.path), c.safe) << c.path;

  TempDir dir;
  const std::string root = dir.Path("WebRoot");
  std::filesystem::create_directories(root + "/sub");
  WriteFileBytes(root + "/sub/page.html", "<p>");
  WriteFileBytes(dir.Path("outside.txt"), "secret");
  // The path \escape.txt has nothing suspicious in its text, so only following the link can show
  // that it leads outside. The link named parent does the same with a whole folder.
  std::filesystem::create_symlink(dir.Path("outside.txt"), root + "/escape.txt");
  std::filesystem::create_symlink(root + "/sub/page.html", root + "/inside.html");
  std::filesystem::create_directory_symlink(dir.path(), root + "/parent");
  // Results come back with links resolved, so the expected paths must start from the resolved
  // root; the temporary folder may itself be reached through a link.
  const std::string real = std::filesystem::canonical(root).string();

  EXPECT_EQ(ResolveWebFile(root, "\\sub\\page.html"), real + "/sub/page.html");
  EXPECT_EQ(ResolveWebFile(root, "/sub/page.html"), real + "/sub/page.html");
  EXPECT_EQ(ResolveWebFile(root, "\\inside.html"), real + "/sub/page.html") << "a link that stays inside";
  // An empty result means refused or not found; the caller cannot tell the two apart.
  EXPECT_EQ(ResolveWebFile(root, "\\escape.txt"), "");
  EXPECT_EQ(ResolveWebFile(root, "\\parent\\outside.txt"), "");
  EXPECT_EQ(ResolveWebFile(root, "\\sub"), "") << "a folder is no file";
  EXPECT_EQ(ResolveWebFile(root, "\\sub\\..\\..\\outside.txt"), "");
  EXPECT_EQ(ResolveWebFile(root, "\\missing.html"), "");
  EXPECT_EQ(ResolveWebFile(dir.Path("none"), "\\x"), "");
}

TEST(Avatars, OnlyImagesInsideTheAvatarFolderWithinTheSizeLimit) {
  TempDir dir;
  // The folder is passed with its closing slash.
  const std::string folder = dir.Path("Avatars") + "/";
  std::filesystem::create_directories(folder + "team");
  WriteFileBytes(folder + "ann.png", std::string("\x89PNG\r\n\x1A\n", 8) + "rest");
  WriteFileBytes(folder + "team/bob.jpg", "\xFF\xD8\xFF\xE0jpeg");
  WriteFileBytes(folder + "cat.gif", "GIF89a....");
  // The name says PNG but the contents do not, so the extension alone must not be enough.
  WriteFileBytes(folder + "fake.png", "<html>not an image</html>");
  // Has a valid signature and is eight bytes over the limit, so its size is the only reason to
  // refuse it.
  WriteFileBytes(folder + "big.png", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(kMaxAvatarBytes, 'x'));
  WriteFileBytes(dir.Path("outside.png"), std::string("\x89PNG\r\n\x1A\n", 8));
  // The target is a proper PNG signature, so the refusal can come only from where the link leads.
  std::filesystem::create_symlink(dir.Path("outside.png"), folder + "link.png");

  struct Case {
    const char* setting;
    const char* mime;  // nullptr: refused
  } cases[] = {{"ann.png", "image/png"},      {"team/bob.jpg", "image/jpeg"}, {"team\\bob.jpg", "image/jpeg"},
               {"cat.gif", "image/gif"},      {"fake.png", nullptr},         {"big.png", nullptr},
               {"../outside.png", nullptr},   {"link.png", nullptr},         {"", nullptr},
               {"missing.png", nullptr},      {"team", nullptr}};
  // The type is compared only for accepted files. Backslashes in a setting work like slashes, so
  // team\bob.jpg finds the same file as team/bob.jpg.
  for (const Case& c : cases) {
    std::string bytes, mime;
    EXPECT_EQ(ReadAvatarFile(folder, c.setting, bytes, mime), c.mime != nullptr) << c.setting;
    if (c.mime) {
      EXPECT_EQ(mime, c.mime) << c.setting;
    }
  }
  std::string bytes, mime;
  // The file exists and starts like a PNG, so what is tested is that a full path cannot replace
  // the avatar folder.
  EXPECT_FALSE(ReadAvatarFile(folder, dir.Path("outside.png"), bytes, mime)) << "an absolute path";
}

}  // namespace
