/*
 * Posts form fields and files over HTTP with libcurl and opens bugs in FogBugz, Bugzilla and
 * Mantis through their web interfaces. Tracker calls build a query or an XML body, pass it on for
 * transfer and read the reply with a small text-based XML search. Each tracker's upload first runs
 * its Init method, which logs on and fills the object's lists of projects, areas, versions and so
 * on; the wanted values are then matched against those lists before the bug is sent. The last
 * reply, redirect target and error text are also kept process-wide behind one mutex, so they are
 * shared by every object and thread.
 */
#include "crashreport/TWinHttp.h"

#include <curl/curl.h>

#include <fstream>
#include <memory>
#include <mutex>

#include "crashreport/Base64.h"
#include "crashreport/TIProgressAlert.h"
#include "crashreport/TIZESettings.h"
#include "crashreport/TextTools.h"

namespace {

// The mutex and the three slots below are function-local statics, built at first use, so they work
// whatever order the static objects of other files start in. The slot functions hand out bare
// references: reading or writing through them needs this lock.
std::mutex& LastValuesLock() {
  static std::mutex lock;
  return lock;
}
std::string& LastReply() {
  static std::string value;
  return value;
}
std::string& LastRedirect() {
  static std::string value;
  return value;
}
std::string& LastError() {
  static std::string value;
  return value;
}

// The slot's reference is taken before the lock, but its text is touched only under it. The mutex
// is not recursive, so a caller that already holds it would block here.
void StoreLast(std::string& slot, const std::string& value) {
  std::lock_guard<std::mutex> g(LastValuesLock());
  slot = value;
}

// Tells a tag from a longer one that starts alike: after "<area" comes '>' in "<area>" but 's' in
// "<areas>".
bool IsTagEnd(char c) { return c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\r' || c == '\n'; }

// Half-open offsets into the text that was searched, so a span has a meaning only together with
// that same string. An empty element has begin equal to end.
struct XmlSpan {
  size_t begin, end;  // the content
};

// The element opening part ("<name ...") found at its own level in [from, to): its content and the
// position after its closing tag; false when none.
bool NextElement(const std::string& data, size_t from, size_t to, const std::string& part, XmlSpan& content,
                 size_t& after) {
  // The part starts with '<', which the name leaves out.
  std::string name = part.substr(1);
  const size_t cut = name.find_first_of(" >");
  // A part with a blank or '>' must occur exactly as written: "<project>" does not match "<project
  // id=...>". A part without them, such as "<item", matches the tag with or without attributes.
  const bool exactTag = cut != std::string::npos;
  if (exactTag) name = name.substr(0, cut);
  size_t at = from;
  for (;;) {
    // The first occurrence in text order is taken, also when it stands inside an element of
    // another name. Paths can therefore leave out levels in between.
    at = data.find(part, at);
    if (at == std::string::npos || at >= to) return false;
    // For an open-ended part the character after the name decides: "<item" found in "<items>" is
    // passed over and the search goes on one character later.
    if (exactTag || (at + 1 + name.size() < data.size() && IsTagEnd(data[at + 1 + name.size()]))) break;
    ++at;
  }
  const size_t openEnd = data.find('>', at);
  if (openEnd == std::string::npos || openEnd >= to) return false;
  if (data[openEnd - 1] == '/') {  // <name/>: empty
    content = {openEnd + 1, openEnd + 1};
    after = openEnd + 1;
    return true;
  }
  // Elements of the same name may be nested, so opening and closing tags are counted. In
  // "<item><item>a</item></item>" the scan starts at 6 with depth 1, the inner tag raises it to 2,
  // the closing tag at 13 lowers it to 1 and the one at 20 to 0: the content is [6, 20) and after
  // is 27.
  const std::string open = "<" + name, close = "</" + name + ">";
  int depth = 1;
  size_t scan = openEnd + 1;
  while (depth > 0) {
    const size_t nextClose = data.find(close, scan);
    // An element that is not closed inside the range counts as not found, which also ends the
    // caller's search of that range.
    if (nextClose == std::string::npos || nextClose >= to) return false;
    size_t nextOpen = data.find(open, scan);
    // Passes over tags that merely begin with the same name, such as "<values>" while counting
    // "<value".
    while (nextOpen != std::string::npos && nextOpen < nextClose &&
           !(nextOpen + open.size() < data.size() && IsTagEnd(data[nextOpen + open.size()])))
      nextOpen = data.find(open, nextOpen + 1);
    if (nextOpen != std::string::npos && nextOpen < nextClose) {
      const size_t end = data.find('>', nextOpen);
      // A nested "<name/>" has no closing tag, so it must not raise the depth.
      if (end != std::string::npos && data[end - 1] != '/') ++depth;
      scan = nextOpen + open.size();
    } else {
      if (--depth == 0) {
        content = {openEnd + 1, nextClose};
        after = nextClose + close.size();
        return true;
      }
      scan = nextClose + close.size();
    }
  }
  return false;
}

// Gives at least one part: an empty path yields one empty part, which FindXmlElements skips, so
// such a path stands for the whole text.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = path.find('|', start);
    parts.push_back(path.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return parts;
}

// Every element at the end of the path, each level searched inside the previous level's matches.
std::vector<XmlSpan> FindXmlElements(const std::string& data, const std::string& path) {
  // Each round replaces the spans with the matches found inside them, as offsets into the same
  // data. When one level matches nothing, the later rounds have nothing to search and the result
  // is empty.
  std::vector<XmlSpan> level{{0, data.size()}};
  for (const std::string& part : SplitPath(path)) {
    if (part.empty()) continue;
    std::vector<XmlSpan> next;
    for (const XmlSpan& span : level) {
      size_t at = span.begin, after = 0;
      XmlSpan found{};
      while (NextElement(data, at, span.end, part, found, after)) {
        next.push_back(found);
        // Going on behind the closing tag finds the siblings. An element of the same name nested
        // inside a match is not reported on its own; ReadMantisProjects descends into those
        // itself.
        at = after;
      }
    }
    level.swap(next);
  }
  return level;
}

// Blanks are trimmed outside a CDATA section, while those inside it stay.
std::string XmlElementText(const std::string& data, const XmlSpan& span) {
  std::string text = TrimBlanks(data.substr(span.begin, span.end - span.begin));
  // 9 characters open the section and 3 close it, hence 12: "<![CDATA[ab]]>" has 14 characters, so
  // 2 are taken from position 9. The size test keeps the subtraction from wrapping around.
  if (StartsWith(text, "<![CDATA[") && text.size() >= 12) text = text.substr(9, text.size() - 12);
  return text;
}

// Lets callers give a bare name: "sProject" becomes "<sProject", which also matches a tag with
// attributes. Text that already starts with '<' keeps its stricter form.
std::string Tag(const std::string& name) { return name.empty() || name[0] == '<' ? name : "<" + name; }

// Works on the bytes of the text and leaves only ASCII letters and digits as they are: a space
// gives "%20", '-' gives "%2D". The loop variable is unsigned so that bytes above 127 index the
// hex digits within 0 to 15.
std::string PercentAll(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The flag tells whether the file could be opened. An empty file gives true with an empty result,
// so callers that don't want empty files must test for that too.
std::string FileBytes(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// XML-RPC: a struct member's value, its string, the values of an array.
std::string MemberValue(const std::string& structText, const std::string& member) {
  // Members of a struct nested in a value are not considered, because the search takes the outer
  // <member> whole, and its own name comes first in it. A missing member and one with an empty
  // value both give an empty string.
  return XmlContentWhere(structText, "<member>", "name", member).empty()
             ? std::string()
             : XmlContent(XmlContentWhere(structText, "<member>", "name", member), "<value>");
}
// XML-RPC lets a string stand in <value> without a type element, so content without any tag is
// returned as it is. "<int>7</int>" gives "7"; a type that is not in the list gives an empty
// string.
std::string ValueText(const std::string& value) {
  for (const char* type : {"<string>", "<int>", "<i4>"}) {
    const std::string t = XmlContent(value, type);
    if (!t.empty()) return t;
  }
  return value.find('<') == std::string::npos ? value : std::string();
}
std::vector<std::string> ArrayValues(const std::string& value) {
  std::vector<std::string> out;
  // A value that holds an array itself comes back whole, as one entry, since the search continues
  // behind its closing tag.
  for (const XmlSpan& s : FindXmlElements(value, "<array>|<data>|<value>")) out.push_back(XmlElementText(value, s));
  return out;
}

}  // namespace

// Like the two functions below, this returns a copy made under the lock; another thread may
// replace the slot right afterwards.
std::string LastPostReply() {
  std::lock_guard<std::mutex> g(LastValuesLock());
  return LastReply();
}
// Holds the target of the latest redirect; a later request that is answered without one leaves it
// in place.
std::string LastRedirectTarget() {
  std::lock_guard<std::mutex> g(LastValuesLock());
  return LastRedirect();
}
std::string LastHttpErrorStr() {
  std::lock_guard<std::mutex> g(LastValuesLock());
  return LastError();
}

// The first match in text order wins. An element that is missing and one that is empty look the
// same to the caller.
std::string XmlContent(const std::string& data, const std::string& path) {
  const std::vector<XmlSpan> found = FindXmlElements(data, path);
  return found.empty() ? std::string() : XmlElementText(data, found.front());
}

// Returns the content of the first element whose first nameElement inside equals name. The
// comparison is exact, including case.
std::string XmlContentWhere(const std::string& data, const std::string& path, const std::string& nameElement,
                            const std::string& name) {
  for (const XmlSpan& span : FindXmlElements(data, path)) {
    const std::string element = XmlElementText(data, span);
    if (XmlContent(element, Tag(nameElement)) == name) return element;
  }
  return {};
}

// Without nameElement the content of each match is listed, otherwise the text of that element
// inside the match. A match that lacks it adds no entry, so the result can be shorter than the
// number of matches.
std::vector<std::string> XmlList(const std::string& data, const std::string& path, const std::string& nameElement,
                                 bool resolveName) {
  std::vector<std::string> out;
  for (const XmlSpan& span : FindXmlElements(data, path)) {
    const std::string element = XmlElementText(data, span);
    if (nameElement.empty()) {
      out.push_back(element);
      continue;
    }
    std::vector<XmlSpan> names = FindXmlElements(element, Tag(nameElement));
    if (names.empty()) continue;
    if (resolveName) {
      // The span ends where "</name>" begins, so the next '>' closes that tag. The <string> is
      // searched behind it: "<name>id</name><value><string>x</string></value>" gives "x".
      const size_t afterName = element.find('>', names.front().end);
      out.push_back(XmlContent(element.substr(afterName == std::string::npos ? element.size() : afterName + 1),
                               "<string>"));
    } else {
      out.push_back(XmlElementText(element, names.front()));
    }
  }
  return out;
}

// Covers the five entities that XML predefines; numeric references such as "&#39;" stay as they
// are.
std::string ReplaceReplyEntities(std::string text) {
  ReplaceText(text, "&quot;", "\"", false);
  ReplaceText(text, "&amp;", "&", false);
  ReplaceText(text, "&apos;", "'", false);
  ReplaceText(text, "&lt;", "<", false);
  ReplaceText(text, "&gt;", ">", false);
  return text;
}

// A match is replaced by the list's own spelling, or by its id. Without a match the value still
// changes, to the first entry, and only the false result tells so; an empty list leaves it alone.
// With the list {"P1", "P2"}, "p2" becomes "P2" and gives true, while "high" becomes "P1" and
// gives false.
bool CheckListValue(std::string& value, const std::vector<std::string>& list, const std::vector<std::string>* ids) {
  if (list.empty()) return false;
  for (size_t i = 0; i < list.size(); ++i)
    if (TextEqualsCI(value, list[i])) {
      value = ids && i < ids->size() ? (*ids)[i] : list[i];
      return true;
    }
  value = ids && !ids->empty() ? ids->front() : list.front();
  return false;
}

// The lists run in parallel: entry i of list1 belongs to entry i of list2. Without a full match,
// value1 becomes the first entry that belongs to value2, and the result is false. With {"UI",
// "Core", "Log"} and {"A", "A", "B"}, the value "Net" under "B" becomes "Log". When value2 is
// unknown, value1 stays unchanged.
bool CheckDoubleListValue(std::string& value1, const std::vector<std::string>& list1, const std::string& value2,
                          const std::vector<std::string>& list2, const std::vector<std::string>* ids) {
  const size_t n = std::min(list1.size(), list2.size());
  for (size_t i = 0; i < n; ++i)
    if (TextEqualsCI(list1[i], value1) && TextEqualsCI(list2[i], value2)) {
      value1 = ids && i < ids->size() ? (*ids)[i] : list1[i];
      return true;
    }
  for (size_t i = 0; i < n; ++i)
    if (TextEqualsCI(list2[i], value2)) {
      value1 = ids && i < ids->size() ? (*ids)[i] : list1[i];
      return false;
    }
  return false;
}

// ---------------------------------------------------------------------------------------------

TWinHttp::TWinHttp(const std::string& url, bool ssl, int port, bool ignoreRedirect, const std::string& httpAuthUser,
                   const std::string& httpAuthPassword, const std::string& bugTrackerUser,
                   const std::string& bugTrackerPassword, const TIZESettings& settings, TIProgressAlert* pa)
    : FSsl(ssl), FPort(port), FIgnoreRedirect(ignoreRedirect), FBugTrackerUser(bugTrackerUser),
      FBugTrackerPassword(bugTrackerPassword), FHttpAuthUser(httpAuthUser), FHttpAuthPassword(httpAuthPassword),
      tlsPolicy_(TTlsPolicy::FromSettings(settings)), FPA(pa) {
  std::string rest = url;
  if (const size_t scheme = rest.find("://"); scheme != std::string::npos) rest = rest.substr(scheme + 3);
  const size_t slash = rest.find('/');
  // Without a slash the position is npos, and substr then takes the whole rest as the server.
  FServer = rest.substr(0, slash);
  FUrl = slash == std::string::npos ? std::string() : rest.substr(slash);
}

// The object's own copy serves the checks in its methods; the shared one is what LastHttpErrorStr
// returns.
void TWinHttp::SetLastErrorStr(const std::string& text) {
  FLastErrorStr = text;
  StoreLast(LastError(), text);
}

// Makes one blocking transfer. True means status 200 or a redirect of type 301, 302 or 303; on
// failure the reply is empty and the error text is set. The body is sent for "POST" only.
bool TWinHttp::Request(const std::string& verb, const std::string& path, const std::string& contentType,
                       const std::string& headers, const std::string& body, std::string& reply) {
  reply.clear();
  // The host part may carry a port ("host:8080"); the address must not change the URL's meaning.
  std::string host = FServer;
  // A blank or control byte in the path would break the HTTP request line, so it is refused before
  // anything is sent. Values put into a query must be percent-encoded first, as FogBugzCall does.
  if (!CurlHostOk(host) || HasControlBytes(path) || path.find(' ') != std::string::npos) {
    SetLastErrorStr("invalid upload address");
    return false;
  }
  // The port is appended when FPort is above 0, so an address that already carries one in its host
  // part needs FPort 0.
  const std::string url = std::string(FSsl ? "https://" : "http://") + host +
                          (FPort > 0 ? ":" + std::to_string(FPort) : std::string()) + path;
  CurlHandle curl;
  if (!curl) {
    SetLastErrorStr("the HTTP client could not be created");
    return false;
  }
  CURL* c = curl.get();
  CurlCommonOptions(c, url, tlsPolicy_, 20);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_USERAGENT, "zubExcept/4.0");
  // Redirects are not followed, so that their status reaches the code below, which stores the
  // target.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  if (!FHttpAuthUser.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, FHttpAuthUser.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, FHttpAuthPassword.c_str());
    // With CURLAUTH_ANY libcurl first asks the server which schemes it offers, which can cost an
    // extra round trip. The option is read as a long from a variadic call, hence the cast.
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
  }
  // Appending returns the head of the list, so ownership is released for the call and taken back
  // from its result; a reset without the release would free the list it was just given. libcurl
  // does not copy the list, which must live until the transfer is over.
  std::unique_ptr<curl_slist, CurlListDeleter> list;
  if (!contentType.empty()) list.reset(curl_slist_append(list.release(), ("Content-Type: " + contentType).c_str()));
  if (!headers.empty()) list.reset(curl_slist_append(list.release(), headers.c_str()));
  // No "Expect: 100-continue" round: small bodies go at once.
  list.reset(curl_slist_append(list.release(), "Expect:"));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  if (verb == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl reads the body in place, so the caller's string must stay unchanged during the
    // transfer. The size is given explicitly because attachments may contain zero bytes, where a
    // string length would stop.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  std::string received;
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, CurlWriteText);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &received);
  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    SetLastErrorStr(curl.ErrorText(rc));
    return false;
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status == 301 || status == 302 || status == 303) {
    char* location = nullptr;
    // The pointer belongs to the curl handle and ends with it; StoreLast makes the copy that
    // remains.
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
    if (!location) {
      SetLastErrorStr("redirect without a target");
      return false;
    }
    // A server has no browser to open the target in: it is kept for the caller.
    StoreLast(LastRedirect(), location);
  } else if (status != 200) {
    SetLastErrorStr("HTTP status " + std::to_string(status));
    return false;
  }
  // Entities are decoded once for the whole reply, before any XML search, so the callers do no
  // decoding of their own.
  reply = ReplaceReplyEntities(received);
  return true;
}

// The stored reply is replaced on failure too, by an empty one. Progress advances once per
// attached file in InternalPost and once more here.
bool TWinHttp::Post(const std::string& mailFrom, const TFormFields& fields, const std::vector<TMailFile>& files) {
  std::string reply;
  // An address without a path still needs "/" in the request line.
  const bool ok = InternalPost(FUrl.empty() ? "/" : FUrl, mailFrom, files, fields, reply, true, true);
  StoreLast(LastReply(), reply);
  if (FPA) FPA->AreaDone();
  return ok;
}

// Builds the whole multipart body in memory, fields first and then files, and sends it in one
// request. maybeBlockBase64 leaves out the transfer encoding header and sends text beyond the
// single-byte set as plain UTF-8; without it such text goes as base64.
bool TWinHttp::InternalPost(const std::string& path, const std::string& mailFrom, const std::vector<TMailFile>& files,
                            const TFormFields& fields, std::string& reply, bool cleanEmail, bool maybeBlockBase64) {
  const std::string& token = MimeBoundaryToken();
  std::string body;
  // The pair is copied, so cleaning the address does not change the caller's fields.
  for (auto [name, value] : fields) {
    if (cleanEmail && (name == "MailFrom" || name == "MailAddr")) value = BareMailbox(value);
    const bool single = FitsSingleByte(value);
    const std::string fieldName = FitsSingleByte(name) ? ToSingleByte(name) : Utf8EncodedWord(name);
    // The line break in front of the dashes belongs to the boundary, not to the part before it, so
    // file contents arrive without added bytes.
    body += "\r\n--" + token + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + fieldName + "\"\r\n";
    body += std::string("Content-Type: text/plain; charset=\"") + (single ? "iso-8859-1" : "utf-8") + "\"\r\n";
    if (!maybeBlockBase64) body += std::string("Content-Transfer-Encoding: ") + (single ? "8bit" : "base64") + "\r\n";
    body += "\r\n";
    body += single ? ToSingleByte(value) : maybeBlockBase64 ? value : Base64EncodeStr(value);
  }
  for (const TMailFile& f : files) {
    bool ok = false;
    // One unreadable attachment stops the post before anything is sent.
    const std::string data = FileBytes(f.path, ok);
    if (!ok) {
      SetLastErrorStr("attachment not readable: " + f.sendAsName);
      return false;
    }
    body += "\r\n--" + token + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + f.fieldName + "\"; filename=\"" + f.sendAsName + "\"\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += data;
    if (FPA) FPA->AreaDone();
  }
  // The two dashes after the token mark the end of the last part.
  body += "\r\n--" + token + "--\r\n";
  // The result is passed to Request as one header line. A line break inside it would start another
  // header, hence the test for control bytes; an empty sender adds no header.
  const std::string from = mailFrom.empty() ? std::string() : "From: <" + BareMailbox(mailFrom) + ">";
  if (HasControlBytes(from)) {
    SetLastErrorStr("invalid sender address");
    return false;
  }
  return Request("POST", path, "multipart/form-data; boundary=" + token, from, body, reply);
}

// --------------------------------------------------------------------------------- FogBugz

bool TWinHttp::FogBugzCall(const std::string& command, std::string& reply, const TFormFields& params) {
  // FScript must have been set by InitFogBugz. Parameter names go in as given, and only the values
  // are encoded.
  std::string path = FUrl + FScript + "?cmd=" + command;
  for (const auto& [name, value] : params) path += "&" + name + "=" + PercentAll(value);
  if (!Get(path, reply)) return false;
  // The tracker reports failures inside a reply with status 200, so an <error> element decides
  // here, not the HTTP status.
  if (reply.find("<error") != std::string::npos) {
    SetLastErrorStr(XmlContent(reply, "<error"));
    return false;
  }
  // The reply is narrowed to the content of <response>, so the callers' paths start at the
  // elements inside it.
  reply = XmlContent(reply, "<response>");
  return true;
}

bool TWinHttp::InitFogBugz() {
  // Once the server has been accepted, later calls return the logon result without any traffic and
  // keep the lists. A server that was not reached or not accepted is asked again.
  if (FServerOk) return FLogonOk;
  std::string reply;
  if (!Get(FUrl + "/api.xml", reply)) return false;
  const std::string minVersion = XmlContent(reply, "<minversion>");
  // The lowest interface version the server accepts must be below 9; a reply without that element
  // is not accepted.
  FServerOk = !minVersion.empty() && ParseInt(false, minVersion) < 9;
  FVersion = XmlContent(reply, "<version>");
  std::string url = XmlContent(reply, "<url>");
  // The last character of the script address is dropped because FogBugzCall adds its own "?":
  // "api.asp?" becomes "/api.asp" and then "/api.asp?cmd=...".
  if (!url.empty()) url.pop_back();
  FScript = "/" + url;
  if (!FServerOk) {
    SetLastErrorStr("the tracker's interface version is not supported");
    return false;
  }
  if (FPA) FPA->SetPosition(111);
  if (!FogBugzCall("logon", reply, {{"email", FBugTrackerUser}, {"password", FBugTrackerPassword}})) return false;
  const std::string token = XmlContent(reply, "<token>");
  FLogonOk = !token.empty();
  if (!FLogonOk) return false;
  // A list that cannot be read stays empty and does not fail the call. Without projects the other
  // lists are not requested.
  if (FogBugzCall("listProjects", reply, {{"fWrite", "1"}, {"token", token}}))
    FProjects = XmlList(reply, "<projects>|<project>", "sProject");
  if (!FProjects.empty()) {
    if (FogBugzCall("listAreas", reply, {{"fWrite", "1"}, {"token", token}})) {
      // Both lists come from the same elements, so entry i of one belongs to entry i of the other
      // as long as each <area> carries both names.
      FAreas = XmlList(reply, "<areas>|<area>", "sArea");
      FAreaProjects = XmlList(reply, "<areas>|<area>", "sProject");
    }
    if (FogBugzCall("listCategories", reply, {{"token", token}}))
      FCategories = XmlList(reply, "<categories>|<category>", "sCategory");
    if (FogBugzCall("listPriorities", reply, {{"token", token}}))
      FPriorities = XmlList(reply, "<priorities>|<priority>", "sPriority");
    if (FogBugzCall("listPeople", reply, {{"token", token}})) FUsers = XmlList(reply, "<people>|<person>", "sFullName");
  }
  // This ends the session, so an upload has to log on again for a token of its own.
  FogBugzCall("logoff", reply, {{"token", token}});
  if (FPA) FPA->SetPosition(888);
  return FServerOk && FLogonOk;
}

bool TWinHttp::UploadBugToFogBugz(const std::string& title, const std::string& description, std::string project,
                                  std::string area, std::string assignTo, const std::string& version,
                                  const std::string& computer, const std::string& email, const std::string& crc,
                                  const TFormFields& fields, const std::vector<TMailFile>& files) {
  if (!InitFogBugz()) return false;
  std::string reply;
  if (!FogBugzCall("logon", reply, {{"email", FBugTrackerUser}, {"password", FBugTrackerPassword}})) return false;
  const std::string token = XmlContent(reply, "<token>");
  // A copy takes the field names File1, File2 and so on, in step with the nFileCount field below;
  // the caller's list stays as it was.
  std::vector<TMailFile> numbered = files;
  for (size_t i = 0; i < numbered.size(); ++i) numbered[i].fieldName = "File" + std::to_string(i + 1);
  std::string category = "bug";
  bool projectKnown = false;
  for (const std::string& p : FProjects) projectKnown = projectKnown || TextEqualsCI(p, project);
  // An area has a meaning only within its project, so an unknown project clears both.
  if (!projectKnown) {
    project.clear();
    area.clear();
  } else if (!CheckDoubleListValue(area, FAreas, project, FAreaProjects)) {
    // The failed lookup has put the project's first area into area, which is not wanted here. With
    // the areas "UI" and "Not Spam" and the wanted area "Net", the second lookup picks "Not Spam";
    // a project without that one gets an empty area.
    std::string notSpam = "not spam";
    area = CheckDoubleListValue(notSpam, FAreas, project, FAreaProjects) ? notSpam : std::string();
  }
  // Takes the tracker's spelling of "bug", or its first category when there is none of that name.
  // With no categories read, "bug" is sent as it stands.
  CheckListValue(category, FCategories);
  bool userKnown = false;
  for (const std::string& u : FUsers) userKnown = userKnown || TextEqualsCI(u, assignTo);
  if (!userKnown) assignTo.clear();
  TFormFields all = fields;
  for (const auto& field : TFormFields{{"cmd", "new"},
                                       {"token", token},
                                       {"sTitle", title},
                                       {"sEvent", description},
                                       {"sProject", project},
                                       {"sArea", area},
                                       {"sCategory", category},
                                       {"sPersonAssignedTo", assignTo},
                                       {"sVersion", version},
                                       {"sComputer", computer},
                                       {"sCustomerEmail", email},
                                       {"ixMailbox", email},
                                       {"sScoutDescription", crc},
                                       {"nFileCount", std::to_string(numbered.size())}})
    all.push_back(field);
  // A successful transfer alone proves nothing: the reply must also contain the new case.
  const bool ok = InternalPost(FUrl + FScript, std::string(), numbered, all, reply, false, false) &&
                  reply.find("<case ixBug=") != std::string::npos;
  if (!ok && FLastErrorStr.empty()) SetLastErrorStr("the tracker did not open a case");
  std::string ignored;
  // The session is closed whether or not the case was opened, with a separate string for the
  // reply.
  FogBugzCall("logoff", ignored, {{"token", token}});
  return ok;
}

// --------------------------------------------------------------------------------- Bugzilla

std::string TWinHttp::EncodeBugZillaParams(const std::vector<XmlParam>& params) {
  std::string out;
  for (const XmlParam& p : params) {
    // An empty value is left out altogether instead of being sent as an empty string, for example
    // assigned_to when nobody is named.
    if (p.value.empty()) continue;
    out += "<member><name>" + p.name + "</name><value>";
    // The flag wraps the value as an array of one: "ids" of type int with the value 7 gives
    // <array><data><value><int>7</int></value></data></array> inside the member's value.
    if (p.array) out += "<array><data><value>";
    out += "<" + p.type + ">" + p.value + "</" + p.type + ">";
    if (p.array) out += "</value></data></array>";
    out += "</value></member>";
  }
  return out;
}

std::string TWinHttp::XmlRpcCall(const std::string& command, bool logon, const std::string& params,
                                 const std::string* fileData) const {
  std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodCall><methodName>" + command +
                     "</methodName><params><param><value><struct>";
  // The credentials travel as members of the same struct as the parameters, with each call that
  // needs them, so there is no session to close.
  if (logon)
    body += "<member><name>Bugzilla_login</name><value><string>" + FBugTrackerUser +
            "</string></value></member><member><name>Bugzilla_password</name><value><string>" +
            FBugTrackerPassword + "</string></value></member>";
  body += params;
  if (fileData) body += "<member><name>data</name><value><base64>" + Base64EncodeStr(*fileData) + "</base64></value></member>";
  return body + "</struct></value></param></params></methodCall>";
}

bool TWinHttp::BugZillaCall(const std::string& command, std::string& reply, bool logon, const std::string& params,
                            const std::string* fileData) {
  if (!Request("POST", FUrl + FScript, "text/xml", "", XmlRpcCall(command, logon, params, fileData), reply))
    return false;
  // An XML-RPC fault also arrives with status 200, so a call counts as done only when <params>
  // holds a value that is not empty. The reply stays whole, and callers start their paths at
  // <methodResponse>.
  if (!XmlContent(reply, "<methodResponse>|<params>|<value>").empty()) return true;
  SetLastErrorStr(ValueText(MemberValue(XmlContent(reply, "<methodResponse>|<fault>|<value>|<struct>"), "faultString")));
  if (FLastErrorStr.empty()) SetLastErrorStr("the tracker refused " + command);
  return false;
}

bool TWinHttp::InitBugZilla() {
  // After the version call has succeeded once, later calls return the logon result without asking
  // the server again.
  if (FServerOk) return FLogonOk;
  FScript = "/xmlrpc.cgi";
  std::string reply;
  if (!BugZillaCall("Bugzilla.version", reply, false, "")) return false;
  const std::string response = XmlContent(reply, "<methodResponse>|<params>|<param>|<value>|<struct>");
  FVersion = ValueText(MemberValue(response, "version"));
  FServerOk = true;
  if (FPA) FPA->SetPosition(167);
  if (FBugTrackerUser.empty() && FBugTrackerPassword.empty()) return false;
  // The same call is sent again, now with the login members, and its success is taken as the
  // logon.
  FLogonOk = BugZillaCall("Bugzilla.version", reply, true, "");
  if (!FLogonOk) return false;
  if (FPA) FPA->SetPosition(333);
  if (!BugZillaCall("Product.get_enterable_products", reply, true, "")) return false;
  // The content of the returned struct is itself a member with the list of ids, so it is passed on
  // unchanged as the parameters of Product.get.
  const std::string ids = XmlContent(reply, "<methodResponse>|<params>|<param>|<value>|<struct>");
  if (FPA) FPA->SetPosition(500);
  if (!BugZillaCall("Product.get", reply, true, ids)) return false;
  if (FPA) FPA->SetPosition(667);
  const std::string products =
      MemberValue(XmlContent(reply, "<methodResponse>|<params>|<param>|<value>|<struct>"), "products");
  for (const std::string& value : ArrayValues(products)) {
    const std::string product = XmlContent(value, "<struct>");
    const std::string name = ValueText(MemberValue(product, "name"));
    FProjects.push_back(name);
    // The product's name is repeated for each component, so that the two lists stay parallel:
    // product "A" with the components "x" and "y" adds {"x", "y"} and {"A", "A"}. The versions
    // work the same way.
    for (const std::string& component : ArrayValues(MemberValue(product, "components"))) {
      FAreas.push_back(ValueText(MemberValue(XmlContent(component, "<struct>"), "name")));
      FAreaProjects.push_back(name);
    }
    for (const std::string& version : ArrayValues(MemberValue(product, "versions"))) {
      FVersions.push_back(ValueText(MemberValue(XmlContent(version, "<struct>"), "name")));
      FVersionProjects.push_back(name);
    }
  }
  // Failure is tolerated here: the lists stay empty, and CheckListValue then leaves the upload's
  // default values unchanged.
  if (BugZillaCall("Bug.fields", reply, true, "")) {
    const std::string fields = MemberValue(XmlContent(reply, "<methodResponse>|<params>|<param>|<value>|<struct>"), "fields");
    // Collects the names of the permitted values of one field by going through the whole field
    // list at each call; an unknown field gives an empty list, which triggers the second names
    // tried below.
    auto valuesOf = [&](const std::string& field) {
      std::vector<std::string> out;
      for (const std::string& value : ArrayValues(fields)) {
        const std::string f = XmlContent(value, "<struct>");
        if (ValueText(MemberValue(f, "name")) != field) continue;
        for (const std::string& v : ArrayValues(MemberValue(f, "values")))
          out.push_back(ValueText(MemberValue(XmlContent(v, "<struct>"), "name")));
      }
      return out;
    };
    FPriorities = valuesOf("priority");
    FSeverities = valuesOf("bug_severity");
    if (FSeverities.empty()) FSeverities = valuesOf("severity");
    FOss = valuesOf("op_sys");
    FPlatforms = valuesOf("rep_platform");
    if (FPlatforms.empty()) FPlatforms = valuesOf("platform");
  }
  if (FPA) FPA->SetPosition(833);
  return true;
}

// The user exists when the returned array holds an entry. The call uses FScript without setting
// it, so InitBugZilla has to run first.
bool TWinHttp::VerifyBugZillaUser(const std::string& user) {
  std::string reply;
  return BugZillaCall("User.get", reply, true, EncodeBugZillaParams({{"names", "string", user, true}})) &&
         !XmlContent(reply, "<array>|<value>").empty();
}

bool TWinHttp::UploadBugToBugZilla(const std::string& title, const std::string& description, std::string project,
                                   std::string area, std::string assignTo, std::string version, std::string os,
                                   std::string crc, const std::vector<TMailFile>& files) {
  if (!InitBugZilla()) return false;
  std::string priority = "P2", severity = "normal", platform = "PC";
  // The project comes first because areas and versions are looked up under its final name. An
  // unknown project becomes the tracker's first one, and the fallbacks below then come from that
  // project.
  CheckListValue(project, FProjects);
  CheckDoubleListValue(area, FAreas, project, FAreaProjects);
  CheckDoubleListValue(version, FVersions, project, FVersionProjects);
  if (!CheckListValue(os, FOss)) {
    // The failed lookup has already set os to the first entry; "other" is preferred if the tracker
    // has it. With {"All", "Linux", "Other"}, an unknown system first becomes "All" and then
    // "Other".
    std::string other = "other";
    if (CheckListValue(other, FOss)) os = other;
  }
  CheckListValue(priority, FPriorities);
  CheckListValue(severity, FSeverities);
  CheckListValue(platform, FPlatforms);
  // A Bugzilla alias must not contain blanks or commas.
  DeleteChar(crc, ' ');
  DeleteChar(crc, ',');
  std::string reply;
  const bool created = BugZillaCall("Bug.create", reply, true,
                                    EncodeBugZillaParams({{"product", "string", project},
                                                          {"component", "string", area},
                                                          {"summary", "string", title},
                                                          {"version", "string", version},
                                                          {"description", "string", description},
                                                          {"op_sys", "string", os},
                                                          {"alias", "string", crc},
                                                          {"priority", "string", priority},
                                                          {"severity", "string", severity},
                                                          {"platform", "string", platform},
                                                          {"assigned_to", "string", assignTo}}));
  if (FPA) FPA->AreaDone();
  if (!created) return false;
  const std::string id = XmlContent(
      MemberValue(XmlContent(reply, "<methodResponse>|<params>|<param>|<value>|<struct>"), "id"), "<int>");
  if (id.empty()) {
    SetLastErrorStr("the tracker gave no bug id");
    return false;
  }
  for (const TMailFile& f : files) {
    bool ok = false;
    const std::string data = FileBytes(f.path, ok);
    // The bug exists by now, so a file that is unreadable or empty is skipped rather than failing
    // the upload.
    if (!ok || data.empty()) continue;
    // Excluding the data field keeps the attachment's content out of the tracker's reply.
    const std::string params = EncodeBugZillaParams({{"exclude_fields", "string", "data", true},
                                                     {"ids", "int", id, true},
                                                     {"file_name", "string", f.sendAsName},
                                                     {"summary", "string", f.sendAsName},
                                                     {"content_type", "string", MimeTypeOfFile(f.sendAsName)}});
    // False at this point means that an attachment was refused; the bug itself has already been
    // created.
    if (!BugZillaCall("Bug.add_attachment", reply, true, params, &data)) return false;
    if (FPA) FPA->AreaDone();
  }
  return true;
}

// --------------------------------------------------------------------------------- Mantis

bool TWinHttp::MantisCall(const std::string& command, std::string& reply, bool logon, const std::string& paramsNs1,
                          const std::string& paramsNs2, const std::string* fileData) {
  // paramsNs1 goes inside the call's element, paramsNs2 behind it as siblings, which the call
  // refers to by href and id.
  std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "<SOAP-ENV:Body><ns1:" + command + " xmlns:ns1=\"ns1\">";
  if (logon)
    body += "<username xsi:type=\"xsd:string\">" + FBugTrackerUser + "</username><password xsi:type=\"xsd:string\">" +
            FBugTrackerPassword + "</password>";
  body += paramsNs1;
  if (!fileData) {
    body += "</ns1:" + command + ">" + paramsNs2;
  } else {
    // The closing tag is fixed, so file data can go with mc_issue_attachment_add only, and
    // paramsNs2 is not sent in this case.
    body += "<content xsi:type=\"xsd:base64Binary\">" + Base64EncodeStr(*fileData) +
            "</content></ns1:mc_issue_attachment_add>";
  }
  body += "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
  if (!Request("POST", FUrl + FScript, "text/xml", "", body, reply)) return false;
  if (reply.find("<return") != std::string::npos) return true;
  SetLastErrorStr(XmlContent(reply, "<faultstring"));
  if (FLastErrorStr.empty()) SetLastErrorStr("the tracker refused " + command);
  return false;
}

namespace {
// Projects and their sub-projects ("parent/child") with their ids.
void ReadMantisProjects(const std::string& data, const std::string& prefix, std::vector<std::string>& names,
                        std::vector<std::string>& ids) {
  // The list holds the items of one level, as nested ones stay inside their parent's text; the
  // recursion reads them with the parent's name in front. Project "A" with the sub-project "B"
  // gives "A" and "A/B". Names and ids grow together, so equal positions belong together.
  for (const std::string& item : XmlList(data, "<item", "")) {
    const std::string name = prefix + XmlContent(item, "<name");
    names.push_back(name);
    ids.push_back(XmlContent(item, "<id"));
    const std::string sub = XmlContent(item, "<subprojects");
    if (!sub.empty()) ReadMantisProjects(sub, name + "/", names, ids);
  }
}
}  // namespace

bool TWinHttp::InitMantis() {
  if (FServerOk) return FLogonOk;
  FScript = "/api/soap/mantisconnect.php";
  std::string reply;
  if (!MantisCall("mc_version", reply, false, "", "")) return false;
  FVersion = XmlContent(reply, "<return");
  FServerOk = true;
  if (FPA) FPA->SetPosition(50);
  // The project list needs the login, so this call also serves as the logon test.
  FLogonOk = MantisCall("mc_projects_get_user_accessible", reply, true, "", "");
  if (!FLogonOk) return false;
  ReadMantisProjects(XmlContent(reply, "<return"), "", FProjects, FProjectIds);
  // Finds the id of the access level "developer", which the user query for each project sends;
  // when it is not found, mantisAccess_ keeps its value.
  if (MantisCall("mc_enum_access_levels", reply, true, "", ""))
    for (const std::string& item : XmlList(XmlContent(reply, "<return"), "<item", ""))
      if (TextEqualsCI(XmlContent(item, "<name"), "developer")) mantisAccess_ = XmlContent(item, "<id");
  if (FPA) FPA->SetPosition(150);
  // Each project takes three calls. One that fails leaves only its own entries out, and the
  // parallel lists still match because each value is added together with its project.
  for (size_t i = 0; i < FProjects.size(); ++i) {
    const std::string project = "<project_id xsi:type=\"xsd:integer\">" + FProjectIds[i] + "</project_id>";
    if (MantisCall("mc_project_get_categories", reply, true, project, ""))
      for (const std::string& c : XmlList(XmlContent(reply, "<return"), "<item", "")) {
        FAreas.push_back(c);
        FAreaProjects.push_back(FProjects[i]);
      }
    if (MantisCall("mc_project_get_versions", reply, true, project, ""))
      for (const std::string& item : XmlList(XmlContent(reply, "<return"), "<item", "")) {
        FVersions.push_back(XmlContent(item, "<name"));
        FVersionProjects.push_back(FProjects[i]);
      }
    if (MantisCall("mc_project_get_users", reply, true,
                   project + "<access xsi:type=\"xsd:integer\">" + mantisAccess_ + "</access>", ""))
      for (const std::string& item : XmlList(XmlContent(reply, "<return"), "<item", "")) {
        FUsers.push_back(XmlContent(item, "<name"));
        FUserIds.push_back(XmlContent(item, "<id"));
        FUserProjects.push_back(FProjects[i]);
      }
    // All divisions are integer divisions. With two projects the factor is 700 / 2 / 3 = 116,
    // which gives 498 after the first and 846 after the second; from 234 projects on it is 0 and
    // the position stays at 150.
    if (FPA) FPA->SetPosition(static_cast<int>(150 + 700 / FProjects.size() / 3 * (3 * i + 3)));
  }
  if (MantisCall("mc_enum_priorities", reply, true, "", ""))
    for (const std::string& item : XmlList(XmlContent(reply, "<return"), "<item", "")) {
      FPriorities.push_back(XmlContent(item, "<name"));
      FPriorityIds.push_back(XmlContent(item, "<id"));
    }
  if (FPA) FPA->SetPosition(900);
  if (MantisCall("mc_enum_severities", reply, true, "", ""))
    for (const std::string& item : XmlList(XmlContent(reply, "<return"), "<item", "")) {
      FSeverities.push_back(XmlContent(item, "<name"));
      FSeverityIds.push_back(XmlContent(item, "<id"));
    }
  if (FPA) FPA->SetPosition(950);
  return true;
}

bool TWinHttp::UploadBugToMantis(const std::string& title, std::string description, std::string project,
                                 std::string area, std::string assignTo, std::string version, std::string os,
                                 const std::vector<TMailFile>& files) {
  if (!InitMantis()) return false;
  std::string priority = "normal", severity = "crash";
  // The description is placed in the envelope without escaping, so the characters that XML would
  // read as markup are removed from it.
  for (char c : {'"', '&', '<', '>'}) DeleteChar(description, c);
  // Where nothing matches, the lookups leave a fallback behind. For the version, user, priority
  // and severity it is cleared, so that the element is left out instead of naming a wrong one.
  if (!CheckDoubleListValue(version, FVersions, project, FVersionProjects)) version.clear();
  if (!CheckDoubleListValue(assignTo, FUsers, project, FUserProjects, &FUserIds)) assignTo.clear();
  if (!CheckListValue(priority, FPriorities, &FPriorityIds)) priority.clear();
  if (!CheckListValue(severity, FSeverities, &FSeverityIds)) severity.clear();
  CheckDoubleListValue(area, FAreas, project, FAreaProjects);
  // This has to come last: it turns the project's name into an id, while the lookups above compare
  // with names.
  CheckListValue(project, FProjects, &FProjectIds);
  // Cuts the text from "build" on: "Linux 6.1 build 5" becomes "Linux 6.1". The test for a
  // position above 0 also keeps the length from wrapping around.
  if (const int build = FindTextCI("build", os); build > 0) os = TrimBlanks(os.substr(0, build - 1));
  if (os.size() > 31) os.resize(31);
  // The issue refers to the other objects by number: 2 project, 3 handler, 4 priority, 5 severity.
  // Each optional reference and the object it points to are written under the same condition, and
  // these pairs must stay in step.
  std::string data = "<ns2:IssueData id=\"1\" xsi:type=\"ns2:IssueData\" xmlns:ns2=\"ns2\"><project href=\"#2\"/>";
  if (!version.empty()) data += "<version xsi:type=\"xsd:string\">" + version + "</version>";
  if (!assignTo.empty()) data += "<handler href=\"#3\"/>";
  if (!priority.empty()) data += "<priority href=\"#4\"/>";
  if (!severity.empty()) data += "<severity href=\"#5\"/>";
  data += "<summary xsi:type=\"xsd:string\">" + title + "</summary><category xsi:type=\"xsd:string\">" + area +
          "</category><os xsi:type=\"xsd:string\">" + os + "</os><description xsi:type=\"xsd:string\">" +
          description + "</description></ns2:IssueData>";
  data += "<ns2:project id=\"2\" xsi:type=\"ns2:ObjectRef\"><id xsi:type=\"xsd:long\">" + project + "</id></ns2:project>";
  if (!assignTo.empty())
    data += "<ns2:handler id=\"3\" xsi:type=\"ns2:AccountData\"><id xsi:type=\"xsd:long\">" + assignTo +
            "</id></ns2:handler>";
  if (!priority.empty())
    data += "<ns2:priority id=\"4\" xsi:type=\"ns2:ObjectRef\"><id xsi:type=\"xsd:long\">" + priority +
            "</id></ns2:priority>";
  if (!severity.empty())
    data += "<ns2:severity id=\"5\" xsi:type=\"ns2:ObjectRef\"><id xsi:type=\"xsd:long\">" + severity +
            "</id></ns2:severity>";
  std::string reply;
  // The call itself carries only the reference "#1"; the issue and its objects follow behind it in
  // the SOAP body.
  if (!MantisCall("mc_issue_add", reply, true, "<issue href=\"#1\"/>", data)) return false;
  const std::string id = XmlContent(reply, "<return");
  if (FPA) FPA->AreaDone();
  if (id.empty()) {
    SetLastErrorStr("the tracker gave no issue id");
    return false;
  }
  for (const TMailFile& f : files) {
    bool ok = false;
    const std::string content = FileBytes(f.path, ok);
    // As the issue already exists, files that are unreadable or empty are passed over.
    if (!ok || content.empty()) continue;
    const std::string params = "<issue_id xsi:type=\"xsd:long\">" + id + "</issue_id><name xsi:type=\"xsd:string\">" +
                               f.sendAsName + "</name><file_type xsi:type=\"xsd:string\">" +
                               MimeTypeOfFile(f.sendAsName) + "</file_type>";
    if (!MantisCall("mc_issue_attachment_add", reply, true, params, "", &content)) return false;
    if (FPA) FPA->AreaDone();
  }
  return true;
}
