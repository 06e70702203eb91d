// The game server's switch and the player site, from outside: the real server binary on loopback
// ports, its settings preset in System.db, its answers read over a socket.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/Crc32.h"
#include "base/TextHelpers.h"
#include "platform/HttpDate.h"
#include "support/LogFiles.h"
#include "support/ServerProcess.h"
#include "support/SystemSettingsFile.h"
#include "support/TempMachineRoot.h"
#include "support/TestNetClient.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// One server of the test's own, with its settings preset before the start.
class Site {
 public:
  Site() : server_(root_.path()) {}

  // The settings go into the data folder before the process is launched, because the server has to
  // find them there when it starts. They are taken by value, so the site name can be added without
  // touching a shared constant such as kOnline.
  bool Start(Settings settings, const std::vector<std::string>& args = {}) {
    // The game server does not start without a site name.
    bool named = false;
    // The |= keeps an earlier hit while the loop runs on, so a test that brings its own SiteName
    // keeps it and gets no second entry.
    for (const auto& [key, value] : settings) named |= key == "SiteName";
    if (!named) settings.emplace_back("SiteName", "Test room");
    PresetSystemSettings(DataFolder(), settings);
    return server_.Start(args);
  }
  std::string DataFolder() const { return server_.DefaultDataFolder(); }
  const std::string& Root() const { return root_.path(); }
  ServerProcess& Server() { return server_; }

  // Each request opens its own connection. When connecting fails the response comes back as it was
  // constructed, and the result of the exchange is not passed on, so callers have to check Status
  // before they draw conclusions from the body.
  TestHttpResponse Request(const std::string& method, const std::string& target, const std::string& headers = "",
                           const std::string& body = "") {
    TestHttpResponse r;
    TestNetClient c;
    if (!c.Connect(server_.Port("HTTPPort"))) return r;
    // The target goes into the request line exactly as given, which lets tests send backslashes,
    // broken escapes and raw bytes. The headers argument must consist of whole lines that each end
    // in CRLF, since the blank line that ends the head is appended straight after it.
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers;
    if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    c.Exchange(request, &r, 30000);
    return r;
  }
  TestHttpResponse Get(const std::string& target, const std::string& headers = "") {
    return Request("GET", target, headers);
  }
  std::string EventLog() const { return LogFilePath(DataFolder(), "EventLog", TodayText()); }
  std::string ErrorLog() const { return LogFilePath(DataFolder(), "ErrorLog", TodayText()); }

 private:
  // Must stay declared before server_: members are built in declaration order and the server needs
  // the root's path. Destruction runs the other way, so the server object goes before the folder
  // it works in.
  TempMachineRoot root_;
  ServerProcess server_;
};

// Holds no SiteName, since Site::Start adds one. Tests that need more settings extend a copy.
const Settings kOnline = {{"AutoStart", "Yes"}};

// Reads from the source tree named at compile time, so served bytes can be compared with the files
// they were built from.
std::string SourceFile(const std::string& relative) { return ReadFileBytes(std::string(CARDHALL_SOURCE_DIR) + "/" + relative); }

// The value of a "params.NAME = ...;" line of the client page (the text between its quotes, still
// escaped, or the bare number).
std::string PageParam(const std::string& page, const std::string& name) {
  // The indentation, the "params." prefix and the " = " are all part of the key, so a name matches
  // only as a whole and a change in the page's layout makes every lookup return "<absent>".
  const std::string key = "      params." + name + " = ";
  size_t at = page.find(key);
  // A missing line must differ from an empty value: one test expects tableType to be "" and
  // tablePassword to be absent.
  if (at == std::string::npos) return "<absent>";
  at += key.size();
  // The value ends at a semicolon followed by CRLF, not at the first semicolon, so one inside the
  // text is kept. A line break inside a value cannot end it early, because the page writes it as
  // \x0D\x0A.
  size_t end = page.find(";\r\n", at);
  std::string value = page.substr(at, end - at);
  // Cuts one quote from each end: "No" with its quotes is 4 characters, and substr(1, 2) leaves
  // No. The length check keeps a lone quote from making the count wrap, and a bare number passes
  // unchanged.
  if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

TEST(GameServerSite, OfflineEveryPathAnswers503) {
  // The first round leaves AutoStart unset, the second sets it but adds the argument. In both the
  // process itself starts and listens, which is why a 503 can be expected instead of a refused
  // connection.
  for (bool manualStart : {false, true}) {
    SCOPED_TRACE(manualStart);
    Site site;
    // The manager's start argument holds the game server back whatever AutoStart says.
    ASSERT_TRUE(manualStart ? site.Start(kOnline, {"ManualStart"}) : site.Start({}));
    // The list mixes real routes with a path that gets 404 once the game server runs, so a 503 for
    // it shows that the switch is tested before the route.
    for (const char* path : {"/", "/?SitePassword=x", "/api", "/Image?Name=Logo", "/Source?Name=PokerMinJs",
                             "/Sound?Name=bet.ogg", "/Avatar?Player=bob", "/nope/x", "/favicon.ico"}) {
      EXPECT_EQ(site.Get(path).Status, 503) << path;
    }
    EXPECT_EQ(site.Server().Stop(), 0);
    // Read after the stop, so the output of the whole run is searched.
    EXPECT_EQ(site.Server().Stderr().find("Game server started"), std::string::npos);
  }
}

TEST(GameServerSite, AutoStartServesThePageTheClientFilesAndTheMedia) {
  Site site;
  // LogResource is on for the "Cards1 served" line that is looked for further down.
  ASSERT_TRUE(site.Start({{"AutoStart", "Yes"}, {"LogResource", "Yes"}})) << site.Server().Stderr();
  EXPECT_TRUE(WaitForLogLine(site.EventLog(), "|System|Game server started"));

  TestHttpResponse page = site.Get("/");
  ASSERT_EQ(page.Status, 200);
  EXPECT_EQ(page.Header("Cache-Control"), "no-cache, no-store, must-revalidate");
  EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
  int64_t modified = 0;
  EXPECT_TRUE(platform::ParseHttpDate(page.Header("Last-Modified"), &modified)) << page.Header("Last-Modified");
  struct stat st {};
  ASSERT_EQ(::stat(CARDHALL_BINARY, &st), 0);
  // An HTTP date counts whole seconds, as st_mtime does, so the two can be compared for equality.
  EXPECT_EQ(modified, static_cast<int64_t>(st.st_mtime)) << "the server program's own date";
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with".
  // The file signatures below are tested the same way.
  EXPECT_EQ(page.Body.rfind("<!DOCTYPE html>\r\n<html style=", 0), 0u);
  EXPECT_EQ(PageParam(page.Body, "packetPort"), std::to_string(site.Server().Port("WSPort")));
  EXPECT_EQ(PageParam(page.Body, "useSSL"), "No");
  EXPECT_EQ(PageParam(page.Body, "sitePlatform"), "Win32");

  // The links carry the version and the sum of the five files' CRCs.
  const std::string jquery = ReadFileBytes("/usr/share/javascript/jquery/jquery.min.js");
  struct Source {
    const char* name;
    const char* mime;
  } sources[] = {{"ClientHtm", "text/html; charset=utf-8"},
                 {"JQueryMinJs", "application/javascript; charset=utf-8"},
                 {"PokerMinCss", "text/css; charset=utf-8"},
                 {"PokerMinJs", "application/javascript; charset=utf-8"},
                 {"Manifest", "application/manifest+json; charset=utf-8"}};
  // An unsigned 32-bit sum wraps around, for example 0xFFFFFFFF + 2 gives 1, and the order of the
  // files does not matter. The link in the page must carry this same wrapped sum.
  uint32_t crcSum = 0;
  std::string script;
  for (const Source& s : sources) {
    TestHttpResponse r = site.Get(std::string("/Source?Name=") + s.name);
    ASSERT_EQ(r.Status, 200) << s.name;
    EXPECT_EQ(r.Header("Content-Type"), s.mime) << s.name;
    EXPECT_FALSE(r.Body.empty());
    // The sum is taken over the bodies as served. These requests send no Accept-Encoding, so the
    // bytes are the plain text and not a gzip stream.
    crcSum += Crc32(r.Body);
    if (std::string(s.name) == "PokerMinJs") script = r.Body;
    // The comparison file comes from the system's jQuery package, so the machine that runs the
    // test needs it installed.
    if (std::string(s.name) == "JQueryMinJs") {
      EXPECT_EQ(r.Body, jquery) << "Debian's jQuery, as it is";
    }
  }
  EXPECT_NE(script.find("function poker()"), std::string::npos);
  EXPECT_LT(script.size(), SourceFile("resources/client/poker.js").size()) << "minified at build time";
  // The link is searched in its HTML form, with "&amp;" between the parameters. The checksum
  // covers all five files, so a change to one of them changes the links of the others too.
  EXPECT_NE(page.Body.find("Source?Name=PokerMinJs&amp;Ver=7.33&amp;Crc=" + Hex8Text(crcSum)), std::string::npos);
  EXPECT_EQ(site.Get("/source?name=pokerminjs").Body, script) << "routes and names in any case";

  TestHttpResponse cards = site.Get("/Image?Name=Cards1");
  ASSERT_EQ(cards.Status, 200);
  EXPECT_EQ(cards.Header("Content-Type"), "image/png");
  EXPECT_EQ(cards.Body, SourceFile("resources/media/images/Cards1.png"));
  TestHttpResponse loader = site.Get("/Image?Name=Loader");
  EXPECT_EQ(loader.Header("Content-Type"), "image/gif");
  EXPECT_EQ(loader.Body.rfind("GIF89a", 0), 0u);
  TestHttpResponse bet = site.Get("/Sound?Name=bet.ogg");
  ASSERT_EQ(bet.Status, 200);
  EXPECT_EQ(bet.Header("Content-Type"), "audio/ogg");
  EXPECT_EQ(bet.Body.rfind("OggS", 0), 0u);
  EXPECT_EQ(site.Get("/Sound?Name=pot.mp3").Header("Content-Type"), "audio/mpeg");
  // The table graphic is registered under its CRC.
  const std::string table = SourceFile("resources/media/images/DXTable.png");
  // The name is derived from the graphic's own bytes, so a changed picture gets a new name and no
  // fixed name can be written here.
  EXPECT_EQ(site.Get("/Image?Name=Table" + Hex8Text(Crc32(table))).Body, table);
  // An unregistered name, a missing Name, a wrong extension and a source file's name in place of
  // the registered one all end in a bare 404. An unknown path, tested below, gets a message as
  // well.
  for (const char* unknown : {"/Image?Name=Nope", "/Image", "/Sound?Name=bet.wav", "/Source?Name=poker.js"}) {
    TestHttpResponse r = site.Get(unknown);
    EXPECT_EQ(r.Status, 404) << unknown;
    EXPECT_EQ(r.Body, "") << unknown;
  }
  EXPECT_TRUE(WaitForLogLine(site.EventLog(), "|Resource|Cards1 served to 127.0.0.1 in "));

  // Conditional requests: the date sent back to the second gives 304 with no body, any other
  // date the file; HEAD gives the head alone.
  const std::string lastModified = cards.Header("Last-Modified");
  TestHttpResponse same = site.Get("/Image?Name=Cards1", "If-Modified-Since: " + lastModified + "\r\n");
  EXPECT_EQ(same.Status, 304);
  EXPECT_EQ(same.Body, "");
  int64_t seconds = 0;
  ASSERT_TRUE(platform::ParseHttpDate(lastModified, &seconds));
  // One second before the file's date means the client's copy is older, so the whole file is due.
  // With the header that cannot be parsed, the request is answered as if it had no condition.
  TestHttpResponse older =
      site.Get("/Image?Name=Cards1", "If-Modified-Since: " + platform::HttpDateText(seconds - 1) + "\r\n");
  EXPECT_EQ(older.Status, 200);
  EXPECT_EQ(older.Body.size(), cards.Body.size());
  EXPECT_EQ(site.Get("/Image?Name=Cards1", "If-Modified-Since: not a date\r\n").Status, 200);
  TestHttpResponse head = site.Request("HEAD", "/Image?Name=Cards1");
  EXPECT_EQ(head.Status, 200);
  // HEAD must announce the length that GET really delivers, although it sends no body.
  EXPECT_EQ(head.Header("Content-Length"), std::to_string(cards.Body.size()));

  TestHttpResponse unknown = site.Get("/nope/x");
  EXPECT_EQ(unknown.Status, 404);
  // The message shows the path with its slashes turned into backslashes. In the next check %3C and
  // %3E are first decoded to angle brackets and then escaped for HTML, so the echoed path cannot
  // become markup.
  EXPECT_EQ(unknown.Body, "Invalid command: \\nope\\x");
  EXPECT_EQ(site.Get("/a%3Cb%3E").Body, "Invalid command: \\a&lt;b&gt;");

  EXPECT_EQ(site.Server().Stop(), 0) << site.Server().Stderr();
  EXPECT_NE(site.Server().Stderr().find("|System|Game server stopped"), std::string::npos);
}

// The bytes of a gzip stream, or "<bad gzip>".
std::string Gunzip(const std::string& packed) {
  // Zeroed on purpose: inflateInit2 reads the allocator fields, and null there selects zlib's own
  // allocator.
  z_stream z{};
  // 15 is the largest window, and adding 16 makes zlib accept only a gzip header and trailer, so a
  // raw or zlib-wrapped stream fails here.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return "<bad gzip>";
  std::string out;
  char buffer[65536];
  // zlib declares its input pointer non-const but only reads through it, so the cast does not lead
  // to a write into the string.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  int rc = Z_OK;
  // Each round refills the buffer and appends what was written, sizeof buffer minus avail_out.
  // 150000 bytes of text take rounds of 65536, 65536 and 18928. A stream that is cut short ends
  // the loop as well, because inflate reports an error once it can make no progress.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  // Only Z_STREAM_END means that the stream is complete and that the checksum and length in its
  // trailer matched.
  return rc == Z_STREAM_END ? out : "<bad gzip>";
}

// Text goes gzipped to a client that takes it; a URL that carries the file's version (the links'
// checksum of the registry, or the file's own) may be kept a year, any other is asked again.
TEST(GameServerSite, TextGoesGzippedAndVersionedUrlsAreKeptAYear) {
  Site site;
  ASSERT_TRUE(site.Start(kOnline)) << site.Server().Stderr();
  const std::string gzip = "Accept-Encoding: gzip, deflate, br\r\n";
  const TestHttpResponse plainPage = site.Get("/");
  const TestHttpResponse packedPage = site.Get("/", gzip);
  EXPECT_EQ(plainPage.Header("Content-Encoding"), "");
  EXPECT_EQ(packedPage.Header("Content-Encoding"), "gzip");
  // Caches need Vary to keep the packed and the plain form apart. Without it a client that cannot
  // unpack could be handed the gzip copy.
  EXPECT_EQ(packedPage.Header("Vary"), "Accept-Encoding");
  EXPECT_EQ(Gunzip(packedPage.Body), plainPage.Body);
  EXPECT_LT(packedPage.Body.size(), plainPage.Body.size() / 2);
  EXPECT_EQ(packedPage.Header("Cache-Control"), "no-cache, no-store, must-revalidate") << "the page is built anew";

  // The links of the page, as the browser reads them ("&amp;" in attributes), and the loader.
  const std::string script = "Source?Name=PokerMinJs&amp;Ver=7.33&amp;Crc=";
  const size_t at = plainPage.Body.find(script);
  ASSERT_NE(at, std::string::npos);
  // The checksum is eight hex digits, cut out right behind the link's fixed part. It is the sum
  // for all the source files, so it also serves for the style sheet and ClientHtm below.
  const std::string crc = plainPage.Body.substr(at + script.size(), 8);
  EXPECT_EQ(plainPage.Body.find("ClientHtm&amp;"), std::string::npos) << "the script's link is not an attribute";
  const std::string year = "public, max-age=31536000, immutable";
  struct Case {
    // An empty encoding means that the body must arrive plain. The cache text is compared in full.
    std::string target, headers, encoding, cache;
  } cases[] = {
      {"/Source?Name=PokerMinJs&Ver=7.33&Crc=" + crc, gzip, "gzip", year},
      {"/Source?Name=PokerMinCss&Ver=7.33&Crc=" + crc, gzip, "gzip", year},
      {"/Source?Name=ClientHtm&Ver=7.33&Crc=" + crc, "Accept-Encoding: gzip;q=0.5\r\n", "gzip", year},
      {"/Source?Name=PokerMinJs&Ver=7.33&Crc=" + crc, "Accept-Encoding: gzip;q=0, *\r\n", "", year},
      {"/Source?Name=PokerMinJs&Ver=7.33&Crc=" + crc, "", "", year},
      {"/Source?Name=PokerMinJs&Ver=7.33&Crc=00000000", gzip, "gzip", "no-cache"},
      {"/Source?Name=Manifest", "Accept-Encoding: *\r\n", "gzip", "no-cache"},
      {"/Image?Name=Cards1", gzip, "", "no-cache"},
      {"/Image?Name=Cards1&Crc=12345678", gzip, "", "no-cache"},
  };
  // The rows cover the weights of Accept-Encoding: q=0.5 still takes gzip, q=0 refuses it even
  // beside a "*", and a lone "*" accepts it. A wrong checksum is no error: the current file is
  // served, but as "no-cache", so the client asks again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " " + c.headers);
    const TestHttpResponse r = site.Get(c.target, c.headers);
    ASSERT_EQ(r.Status, 200);
    EXPECT_EQ(r.Header("Content-Encoding"), c.encoding);
    EXPECT_EQ(r.Header("Cache-Control"), c.cache);
    const std::string bytes = c.encoding.empty() ? r.Body : Gunzip(r.Body);
    // The length counts the bytes on the wire, so for a gzipped answer it is the packed size.
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(r.Body.size()));
    if (c.target.find("PokerMinJs") != std::string::npos) {
      EXPECT_NE(bytes.find("function poker()"), std::string::npos);
    }
  }
  // Images and sounds: by their registry's checksum (the one the session tells the client), by
  // their own, and the table graphic by its name.
  const std::string table = SourceFile("resources/media/images/DXTable.png");
  const std::string cards = SourceFile("resources/media/images/Cards1.png");
  // The table graphic needs no Crc parameter because its name already holds the checksum. Cards1
  // with its real checksum may be kept, while the made-up one in the cases above may not.
  for (const std::string& target : {"/Image?Name=Table" + Hex8Text(Crc32(table)), "/Image?Name=Cards1&Crc=" + Hex8Text(Crc32(cards))}) {
    const TestHttpResponse r = site.Get(target, gzip);
    EXPECT_EQ(r.Header("Cache-Control"), year) << target;
    EXPECT_EQ(r.Header("Content-Encoding"), "") << "images are compressed already";
  }
  // A conditional request keeps the same rule.
  const TestHttpResponse first = site.Get("/Source?Name=PokerMinJs&Ver=7.33&Crc=" + crc, gzip);
  const TestHttpResponse again =
      site.Get("/Source?Name=PokerMinJs&Ver=7.33&Crc=" + crc, gzip + "If-Modified-Since: " + first.Header("Last-Modified") + "\r\n");
  EXPECT_EQ(again.Status, 304);
  // The headers of a 304 update the copy that the client has stored, so a plain "no-cache" here
  // would end the year's keeping at the first revalidation.
  EXPECT_EQ(again.Header("Cache-Control"), year);
  EXPECT_EQ(site.Server().Stop(), 0);
}

TEST(GameServerSite, TheApiPathAndTheAvatarRouteAnswerClearly) {
  Site site;
  ASSERT_TRUE(site.Start(kOnline));
  // The API is off until EnableAPI: a clear refusal, never an empty success.
  TestHttpResponse api = site.Get("/API?Command=SystemStats");
  // The refusal travels with status 200, so a caller has to read the Result field and not the
  // status.
  EXPECT_EQ(api.Status, 200);
  EXPECT_EQ(api.Header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(api.Body, "Result=Error\r\nError=API access is not enabled");
  // JSON=yes changes only the form of the answer, and the lower-case path reaches the same route.
  EXPECT_EQ(site.Get("/api?JSON=yes").Body, "{\"Result\":\"Error\",\"Error\":\"API access is not enabled\"}");
  TestHttpResponse below = site.Get("/api/x");
  // Only the exact path is the API. One level below it the request is handled like an unknown
  // path.
  EXPECT_EQ(below.Status, 404);
  EXPECT_EQ(below.Body, "Invalid command: \\api\\x");

  EXPECT_EQ(site.Get("/Avatar").Status, 404);
  // The player is named but has no account, so the client sees the same 404 as without a name. The
  // reason goes to the error log only.
  EXPECT_EQ(site.Get("/Avatar?Player=Bob&Crc=1234").Status, 404);
  EXPECT_TRUE(WaitForLogLine(site.ErrorLog(), "|Custom avatar error: account not found for Bob"));
}

TEST(GameServerSite, TheWebFolderServesItsFilesAndNoTraversalReachesOutside) {
  Site site;
  const std::string data = site.DataFolder();
  std::filesystem::create_directories(data + "WebRoot/docs");
  WriteFileBytes(data + "WebRoot/docs/hello.txt", "hello from the web folder");
  WriteFileBytes(data + "secret.txt", "SECRET-DATA");
  // Both links lie inside the web folder but lead out of it, one to a folder and one to a file.
  // They catch a check that looks only at the spelling of the path and not at where it leads.
  std::filesystem::create_directory_symlink(data, data + "WebRoot/up");
  std::filesystem::create_symlink(data + "secret.txt", data + "WebRoot/secret-link.txt");
  ASSERT_TRUE(site.Start(kOnline));

  TestHttpResponse hello = site.Get("/docs/hello.txt");
  EXPECT_EQ(hello.Status, 200);
  EXPECT_EQ(hello.Body, "hello from the web folder");
  EXPECT_EQ(hello.Header("Content-Type"), "text/plain; charset=utf-8");
  // "\" separates folders as "/" does, raw or escaped.
  EXPECT_EQ(site.Get("/docs\\hello.txt").Body, "hello from the web folder");
  EXPECT_EQ(site.Get("/docs%5Chello.txt").Body, "hello from the web folder");
  EXPECT_EQ(site.Get("/docs").Status, 404) << "folders are not listed";

  // Spellings that the HTTP reader refuses before any site sees them (400), and those that reach
  // the site and find nothing (404). None may show the secret.
  struct Case {
    const char* target;
    int status;
  } cases[] = {
      {"/../secret.txt", 400},          {"/docs/../../secret.txt", 400}, {"/%2e%2e/secret.txt", 400},
      {"/%2E%2E%2Fsecret.txt", 400},    {"/..%2fsecret.txt", 400},       {"/..%5csecret.txt", 400},
      {"/docs%5c..%5c..%5csecret.txt", 400}, {"/.%2e/secret.txt", 400},  {"/docs/hello.txt%00.png", 400},
      {"/%c0%ae%c0%ae/secret.txt", 400}, {"/%252e%252e/secret.txt", 404}, {"//secret.txt", 404},
      {"/up/secret.txt", 404},          {"/secret-link.txt", 404},       {"/C:%5csecret.txt", 404},
      {"/etc/passwd", 404},
  };
  // "SECRET" would betray the planted file and "root:" the system's password file. The doubly
  // escaped spelling is decoded once, to the literal text %2e%2e, which is an ordinary name and so
  // gets 404 instead of 400.
  for (const Case& c : cases) {
    TestHttpResponse r = site.Get(c.target);
    EXPECT_EQ(r.Status, c.status) << c.target;
    EXPECT_EQ(r.Body.find("SECRET"), std::string::npos) << c.target;
    EXPECT_EQ(r.Body.find("root:"), std::string::npos) << c.target;
    if (c.status == 404) {
      EXPECT_EQ(r.Body.rfind("Invalid command: ", 0), 0u) << c.target;
    }
  }
  std::string encoded = data;
  // A blank would end the target in the request line, so each one in the folder's path is escaped.
  // The search goes on from the replaced place, where "%20" holds no blank, so the loop ends.
  for (size_t p = encoded.find(' '); p != std::string::npos; p = encoded.find(' ', p)) encoded.replace(p, 1, "%20");
  TestHttpResponse absolute = site.Get("/" + encoded + "secret.txt");
  EXPECT_EQ(absolute.Status, 404) << "an absolute path stays inside the web folder";
  EXPECT_EQ(absolute.Body.find("SECRET"), std::string::npos);
}

TEST(GameServerSite, ALanguageChainGapRefusesTheStartAndTheSiteStaysOffline) {
  struct Case {
    Settings settings;
    const char* text;
  } cases[] = {
      {{{"Language2", "Yes"}}, "You cannot enable Language 2 unless Language 1 is also enabled."},
      // Tested from Language 5 down: the highest gap is the one named.
      {{{"Language5", "Yes"}, {"Language3", "Yes"}}, "You cannot enable Language 5 unless Language 4 is also enabled."},
  };
  // In the second case both 5 and 3 lack the language below them, and the message names 5. The
  // refusal concerns the game server only, so the process still starts and answers 503.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Site site;
    Settings settings = kOnline;
    settings.insert(settings.end(), c.settings.begin(), c.settings.end());
    ASSERT_TRUE(site.Start(settings));
    EXPECT_TRUE(WaitForLogLine(site.ErrorLog(), std::string("|Autostart error: ") + c.text));
    EXPECT_EQ(site.Get("/").Status, 503);
    EXPECT_EQ(site.Get("/Image?Name=Logo").Status, 503);
    EXPECT_EQ(site.Server().Stop(), 0);
    EXPECT_EQ(site.Server().Stderr().find("Game server started"), std::string::npos);
    // A game server that never came on must not report a stop either.
    EXPECT_EQ(site.Server().Stderr().find("Game server stopped"), std::string::npos);
  }
}

TEST(GameServerSite, SitePasswordFormAnswerAndPage) {
  Site site;
  // The name holds an apostrophe and angle brackets. The expected page escapes the brackets in
  // both the title and the heading and leaves the apostrophe as it is.
  ASSERT_TRUE(site.Start({{"AutoStart", "Yes"}, {"SitePassword", "open sesame"}, {"SiteName", "Dan's <Room>"},
                          {"BadPasswordMax", "3"}}));
  TestHttpResponse form = site.Get("/");
  ASSERT_EQ(form.Status, 200);
  // The file starts with a three-byte UTF-8 mark, followed by the 19 characters of the identifier
  // and a line end.
  const std::string serial = ReadFileBytes(site.DataFolder() + "SiteID.txt").substr(3, 19);
  const std::string expected =
      "<!DOCTYPE html>\r\n<html>\r\n  <head>\r\n"
      "    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n"
      "    <title>Dan's &lt;Room&gt;</title>\r\n"
      "    <!-- 7.33 " + serial + " -->\r\n"
      "  </head>\r\n  <body>\r\n"
      "    <form method=\"get\">\r\n"
      "      <h3>Welcome to Dan's &lt;Room&gt;</h3>\r\n"
      "      <p>This is a private server. Enter the site password to continue.</p>\r\n"
      "      Site password:<br>\r\n"
      "      <input type=\"text\" size=\"30\" name=\"SitePassword\" autofocus> \r\n"
      "      <input type=\"submit\" value=\"Send\">\r\n"
      "      <input type=\"hidden\" name=\"Language\" value=\"0\">\r\n"
      "    </form>\r\n  </body>\r\n</html>";
  EXPECT_EQ(form.Body, expected);
  // A language that is not in use reads the built-in texts.
  EXPECT_EQ(site.Get("/?Language=3").Body, expected);

  // A "+" in the query stands for a blank, so this is the right password short of its last letter.
  // It is the first of the three wrong attempts, and the upper-case one is the second.
  TestHttpResponse wrong = site.Get("/?SitePassword=open+sesam");
  EXPECT_EQ(wrong.Status, 200);
  EXPECT_EQ(wrong.Body, "Site Password is incorrect");
  EXPECT_EQ(site.Get("/?SitePassword=OPEN+SESAME").Body, "Site Password is incorrect") << "exact comparison";

  TestHttpResponse page = site.Get("/?SitePassword=open+sesame&LoginName=ann");
  ASSERT_EQ(page.Status, 200);
  EXPECT_EQ(PageParam(page.Body, "sitePassword"), "open sesame") << "for the client's first packet";
  EXPECT_EQ(PageParam(page.Body, "loginName"), "ann");
  EXPECT_EQ(PageParam(page.Body, "siteID"), serial);

  // The third wrong password blocks the address: even the right one is refused now.
  EXPECT_EQ(site.Get("/?SitePassword=guess").Body, "Site Password is incorrect");
  TestHttpResponse blocked = site.Get("/?SitePassword=open+sesame");
  EXPECT_EQ(blocked.Body, "Bad password maximum reached. Try again after 5 minutes.");
  EXPECT_TRUE(WaitForLogLine(site.EventLog(), "|Login|Site password denied due to bad password max from IP 127.0.0.1"));
  EXPECT_NE(site.Get("/").Body.find("name=\"SitePassword\""), std::string::npos) << "the form itself stays";
}

TEST(GameServerSite, SitePasswordByPost) {
  Site site;
  ASSERT_TRUE(site.Start({{"AutoStart", "Yes"}, {"SitePassword", "pw"}, {"SitePasswordPOST", "Yes"}}));
  EXPECT_NE(site.Get("/").Body.find("<form method=\"post\">"), std::string::npos);
  const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
  // The body has the fields of the form, including its hidden Language. The page must take the
  // password from there just as it does from the query in the other mode.
  TestHttpResponse page = site.Request("POST", "/", form, "SitePassword=pw&Language=0");
  ASSERT_EQ(page.Status, 200);
  EXPECT_EQ(PageParam(page.Body, "sitePassword"), "pw");
  EXPECT_EQ(site.Request("POST", "/", form, "SitePassword=nope&Language=0").Body, "Site Password is incorrect");
}

TEST(GameServerSite, TheSiteIdentifierIsMadeOnceAndKept) {
  Site site;
  ASSERT_TRUE(site.Start(kOnline));
  const std::string first = PageParam(site.Get("/").Body, "siteID");
  EXPECT_EQ(first.size(), 19u) << first;
  const std::string file = ReadFileBytes(site.DataFolder() + "SiteID.txt");
  // The mark, the 19 characters and the line end make 24 bytes. The password test cuts the
  // identifier out by these positions.
  EXPECT_EQ(file, "\xEF\xBB\xBF" + first + "\r\n");
  // The first server must be gone before the second one starts, since both use the same folder and
  // the same ports.
  ASSERT_EQ(site.Server().Stop(), 0);

  // A second Site would create a root of its own, so the process is built directly on the old one.
  // The settings stored there still hold AutoStart, which is why nothing is preset again.
  ServerProcess again(site.Root());
  for (const char* port : {"HTTPPort", "WSPort", "HTTPSPort", "WSSPort"})
    again.SetRegistryValue(port, std::to_string(site.Server().Port(port)));
  ASSERT_TRUE(again.Start()) << again.Stderr();
  TestNetClient c;
  ASSERT_TRUE(c.Connect(again.Port("HTTPPort")));
  TestHttpResponse r;
  ASSERT_TRUE(c.Exchange("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", &r, 30000));
  EXPECT_EQ(PageParam(r.Body, "siteID"), first);

  // Another data folder is another site.
  Site other;
  ASSERT_TRUE(other.Start(kOnline));
  EXPECT_NE(PageParam(other.Get("/").Body, "siteID"), first);
}

TEST(GameServerSite, RequestValuesNeverBreakThePageAndBadInputGetsAClearStatus) {
  Site site;
  ASSERT_TRUE(site.Start(kOnline));
  // Quotes, a backslash, a line break, U+2028 and the end of a script block, as a browser sends them.
  TestHttpResponse page =
      site.Get("/?LoginName=a%22b%27c%5Cd%0D%0Ae%E2%80%A8f%3C%2Fscript%3E%3Cscript%3Ealert(1)%3C%2Fscript%3E"
               "&TableName=T+1&LoginName=second&GUIMode=MOBILE");
  ASSERT_EQ(page.Status, 200);
  EXPECT_EQ(PageParam(page.Body, "loginName"),
            "a\\x22b\\x27c\\x5Cd\\x0D\\x0Ae\\u2028f\\x3C/script\\x3E\\x3Cscript\\x3Ealert(1)\\x3C/script\\x3E");
  EXPECT_EQ(PageParam(page.Body, "tableName"), "T 1");
  EXPECT_EQ(PageParam(page.Body, "tableType"), "") << "always with tableName";
  EXPECT_EQ(PageParam(page.Body, "guiMode"), "mobile");
  EXPECT_EQ(PageParam(page.Body, "tablePassword"), "<absent>");
  // Exactly the page's own script blocks end.
  size_t ends = 0;
  for (size_t p = page.Body.find("</script>"); p != std::string::npos; p = page.Body.find("</script>", p + 1)) ++ends;
  // The number belongs to the page's own script blocks and must change when one is added or
  // removed. If the login name's closing tag got through unescaped, the count would be 6.
  EXPECT_EQ(ends, 5u);

  // Invalid UTF-8 and broken escapes decode to replacement characters, never to raw bytes.
  TestHttpResponse odd = site.Get("/?LoginName=%FF%FE%zz");
  ASSERT_EQ(odd.Status, 200);
  // The two invalid bytes each become U+FFFD, three bytes in UTF-8, and the broken escape %zz
  // becomes a question mark.
  EXPECT_EQ(PageParam(odd.Body, "loginName"), "\xEF\xBF\xBD\xEF\xBF\xBD?");
  EXPECT_EQ(site.Get("/?LoginName=%4").Status, 200);

  // Far longer than the reader accepts. The target with 1500 parameters below is 2 + 1500 * 4 =
  // 6002 bytes and must pass, so the limit lies between the two.
  EXPECT_EQ(site.Get("/?LoginName=" + std::string(20000, 'x')).Status, 414);
  EXPECT_EQ(site.Get("/?LoginName=\xC3\xA9").Status, 400) << "raw bytes are no request target";
  // In the path an escaped invalid byte is refused, while the same byte in a query value above was
  // replaced and the page still served.
  EXPECT_EQ(site.Get("/%FF").Status, 400);
  std::string many = "/?";
  for (int i = 0; i < 1500; ++i) many += "a=" + std::to_string(i % 10) + "&";
  EXPECT_EQ(site.Get(many).Status, 200);
  EXPECT_EQ(site.Get("/").Status, 200) << "the server still answers";
}

}  // namespace
