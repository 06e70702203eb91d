/*
 * Writes the start page as a list of lines, filled from top to bottom and joined once at the end.
 * Settings, language texts and the request's values flow into a script block as fields of two
 * objects, params and pset, while layout sizes and colours go into the style block. The order of
 * the lines matters: the objects are filled before the client's scripts are loaded, and jQuery is
 * loaded before the last inline script, which uses it to fetch the client's body and start it.
 */
#include "sessions/ClientPage.h"

#include <vector>

#include "base/Json.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "base/UrlCoding.h"
#include "base/XmlText.h"
#include "sessions/ClientFiles.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

namespace {

// Collects the page line by line; nothing is joined until Joined, which puts a CR LF between lines
// and none after the last.
class PageLines {
 public:
  void Add(const std::string& line) { lines_.push_back(line); }
  // Only the value is escaped; object and name go in as they stand and must be plain script
  // identifiers. Text("params", "guiMode", "touch") adds the line params.guiMode = "touch"; with
  // six spaces before it.
  void Text(const char* object, const char* name, const std::string& value) {
    lines_.push_back(std::string("      ") + object + "." + name + " = \"" + JsEscape(value) + "\";");
  }
  // Written without quotes, so the client gets a script number here and a string from Text.
  void Number(const char* object, const char* name, int value) {
    lines_.push_back(std::string("      ") + object + "." + name + " = " + IntText(value) + ";");
  }
  std::string Joined() const {
    std::string page;
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (i) page += "\r\n";
      page += lines_[i];
    }
    return page;
  }

 private:
  std::vector<std::string> lines_;
};

// In an HTML attribute the separator is written "&amp;" (the browser reads "&"); inside a script
// it is taken as written, so there it is "&".
std::string Link(const char* name, const std::string& crc, const char* amp = "&amp;") {
  // The checksum needs no encoding, being hexadecimal digits. With the name ClientHtm, the
  // checksum 0012ABCD and a plain separator, the link ends in &Crc=0012ABCD.
  return std::string("Source?Name=") + name + amp + "Ver=" + URLEncode(kClientVersion) + amp + "Crc=" + crc;
}

}  // namespace

std::string BuildClientPage(const std::string& LoginName, const std::string& LoginPassword,
                            const std::string& SessionKey, bool secureClient, int lang, const std::string& GUIMode,
                            const std::string& TableDelimiter, const std::string& TablePassword,
                            const std::string& TableType, const std::string& TableName) {
  using namespace SysVars;
  // Read once, so the links built from it in one page carry the same checksum even if the files
  // are loaded again meanwhile.
  const std::string crc = Hex8Text(ClientFilesCrc());
  // Only a secure client with ProxyWSS off gets the WSS port. A secure client with ProxyWSS on is
  // given the plain WS port, yet useSSL below still says it is secure, because that value follows
  // secureClient alone.
  const int packetPort = (!secureClient || ProxyWSS->bValue()) ? WSPort->iValue() : WSSPort->iValue();
  // The four edge sizes are used twice each or more: as a panel's own size and as the offset of
  // its neighbours. With a top of 50 and a left of 100, client_div starts 50 pixels down and 100
  // in, so the panels and the centre meet without overlapping.
  const std::string T = IntText(WebTopSize->iValue());
  const std::string L = IntText(WebLeftSize->iValue());
  const std::string R = IntText(WebRightSize->iValue());
  const std::string B = IntText(WebBottomSize->iValue());
  const std::string background = ClientColorBackground->sValue();

  PageLines p;
  p.Add("<!DOCTYPE html>");
  p.Add("<html style=\"width: 100%; height: 100%; overflow: hidden;\">");
  p.Add("  <head>");
  p.Add("    <title>" + XmlEscape(SiteName->sValue()) + "</title>");
  p.Add("    <meta charset=\"UTF-8\">");
  p.Add("    <meta id=\"viewport\" name=\"viewport\" content=\"width=960\">");
  p.Add("    <meta name=\"apple-mobile-web-app-capable\" content=\"yes\">");
  p.Add("    <link rel=\"apple-touch-icon\" sizes=\"128x128\" href=\"Image?Name=MobileIcon\">");
  p.Add("    <meta name=\"mobile-web-app-capable\" content=\"yes\">");
  p.Add("    <link rel=\"icon\" sizes=\"128x128\" href=\"Image?Name=MobileIcon\">");
  p.Add("    <link rel=\"manifest\" href=\"Source?Name=Manifest\">");
  p.Add("    <link href=\"" + Link("PokerMinCss", crc) + "\" rel=\"stylesheet\" type=\"text/css\" />");
  p.Add("    <style type=\"text/css\">");
  p.Add("      body { height: 100%; margin: 0; padding: 0; overflow: hidden; }");
  p.Add("      .edgepanel { display: none; position: absolute; overflow: hidden; background-color: " + background + "; }");
  p.Add("      .centerpanel { position: absolute; overflow: hidden; }");
  p.Add("      #top_div { top: 0px; left: 0px; right: 0px; height: " + T + "px; }");
  p.Add("      #left_div { top: " + T + "px; left: 0px; width: " + L + "px; bottom: " + B + "px; }");
  p.Add("      #right_div { top: " + T + "px; right: 0px; width: " + R + "px; bottom: " + B + "px; }");
  p.Add("      #bottom_div { bottom: 0px; left: 0px; right: 0px; height: " + B + "px; }");
  // The loader image carries the checksum of the images, not that of the client files, since the
  // two sets change separately.
  p.Add("      #client_div { top: " + T + "px; left: " + L + "px; right: " + R + "px; bottom: " + B + "px; background: " +
        background + " url(\"Image?Name=Loader&Crc=" + Hex8Text(GlobalVar->ImageCheckSum()) +
        "\") no-repeat center; }");
  p.Add("      #client_div button, #client_div input, #client_div select { font-family: inherit; font-size: inherit; }");
  p.Add("      #client_div div, #client_div table { position: absolute; }");
  p.Add("    </style>");
  // Inserted as written, so the setting has to hold valid head markup. It stands before the params
  // block: an inline script in it runs while params does not exist yet.
  const std::string head = WebHeadHTML->sValue();
  if (!head.empty()) p.Add("    " + head);
  p.Add("    <script>");
  p.Add("      var params = {};");
  p.Text("params", "siteID", GlobalVar->SerialNumber());
  p.Text("params", "sitePlatform", "Win32");
  p.Number("params", "packetPort", packetPort);
  p.Text("params", "sitePassword", SitePassword->sValue());
  p.Text("params", "useSSL", YesNoText(secureClient));
  p.Text("params", "rabbitHunt", RabbitHunt->sValue());
  p.Text("params", "sitAndGoTab", SitAndGoTab->sValue());
  p.Text("params", "bannerOfs", TableBannerOffset->sValue());
  p.Text("params", "fontFamily", FontFamily->sValue());
  p.Text("params", "fontSmall", FontSizeSmall->sValue());
  p.Text("params", "fontNormal", FontSizeNormal->sValue());
  p.Text("params", "fontLarge", FontSizeLarge->sValue());
  p.Text("params", "buttonRadius", ButtonRadius->sValue());
  p.Text("params", "gradients", ClientGradients->sValue());
  p.Number("params", "minWidth", WebMinWidth->iValue());
  p.Number("params", "minHeight", WebMinHeight->iValue());
  p.Number("params", "minPassword", MinPassword->iValue());
  p.Text("params", "connectFull", LangVars::LobbyButtonFull->Value(lang));
  p.Text("params", "connectReg", LangVars::LobbyButtonReg->Value(lang));
  p.Text("params", "connectRotate", LangVars::ConnectRotate->Value(lang));
  p.Text("params", "connectMsg", LangVars::ConnectMessage->Value(lang));
  p.Text("params", "connectError", LangVars::ConnectError->Value(lang));
  p.Text("params", "connectError4000", LangVars::ConnectError4000->Value(lang));
  p.Text("params", "connectError4001", LangVars::ConnectError4001->Value(lang));
  p.Text("params", "connectError4002", LangVars::ConnectError4002->Value(lang));
  p.Text("params", "connectError4003", LangVars::ConnectError4003->Value(lang));
  p.Text("params", "connectTextColor", ClientColorBackgroundText->sValue());
  p.Text("params", "showNetChips", ClientNetChips->sValue());
  // Lower-cased here, so the client sees one spelling whatever the request used; when empty,
  // params.guiMode stays undefined.
  if (!GUIMode.empty()) p.Text("params", "guiMode", LowerCase(GUIMode));
  p.Number("params", "language", lang);
  // Trim serves the test only: a link of nothing but blanks is left out, while any other is sent
  // with its outer blanks kept.
  const std::string errorLink = LoginErrorLink->sValue();
  if (!Trim(errorLink).empty()) p.Text("params", "loginErrorLink", errorLink);
  const std::string logoutLink = LogoutLink->sValue();
  if (!Trim(logoutLink).empty()) p.Text("params", "logoutLink", logoutLink);
  if (!LoginName.empty()) p.Text("params", "loginName", LoginName);
  if (!LoginPassword.empty()) p.Text("params", "loginPassword", LoginPassword);
  if (!SessionKey.empty()) p.Text("params", "sessionKey", SessionKey);
  // The table name decides for the whole group: without it, a type, password or delimiter in the
  // request is dropped. With it, tableType is written even when empty.
  if (!TableName.empty()) {
    p.Text("params", "tableName", TableName);
    p.Text("params", "tableType", TableType);
    if (!TablePassword.empty()) p.Text("params", "tablePassword", TablePassword);
    if (!TableDelimiter.empty()) p.Text("params", "tableDelimiter", TableDelimiter);
  }
  p.Add("      var pset = {};");
  // The pset fields are written unconditionally, so an empty setting reaches the client as an
  // empty string and not as a missing field.
  p.Text("pset", "DecimalUSA", PSDecimalUSA->sValue());
  p.Text("pset", "LobbyChatTime", PSLobbyChatTime->sValue());
  p.Text("pset", "TableChatTime", PSTableChatTime->sValue());
  p.Text("pset", "ChatBlockAsterisk", PSChatBlockAsterisk->sValue());
  p.Text("pset", "TimeFormat12", PSTimeFormat12->sValue());
  p.Text("pset", "BringToFront", PSBringToFront->sValue());
  p.Text("pset", "HandHelper", PSHandHelper->sValue());
  p.Text("pset", "AutoMuck", PSAutoMuck->sValue());
  p.Text("pset", "Deck", PSCardDeck->sValue());
  p.Text("pset", "DealFaceDown", PSDealFaceDown->sValue());
  p.Text("pset", "MuteDealer", PSMuteDealer->sValue());
  p.Text("pset", "Rules6Holdem", PSRules6Holdem->sValue());
  p.Text("pset", "PreFlopButton1", PSPreFlopButton1->sValue());
  p.Text("pset", "PreFlopButton2", PSPreFlopButton2->sValue());
  p.Text("pset", "PreFlopButton3", PSPreFlopButton3->sValue());
  p.Text("pset", "PreFlopButton4", PSPreFlopButton4->sValue());
  p.Text("pset", "PostFlopButton1", PSPostFlopButton1->sValue());
  p.Text("pset", "PostFlopButton2", PSPostFlopButton2->sValue());
  p.Text("pset", "PostFlopButton3", PSPostFlopButton3->sValue());
  p.Text("pset", "PostFlopButton4", PSPostFlopButton4->sValue());
  p.Add("    </script>");
  // Neither script tag is async or deferred, so the browser runs them in this order, after the
  // block above has filled params and pset.
  p.Add("    <script src=\"" + Link("JQueryMinJs", crc) + "\" type=\"text/javascript\"></script>");
  p.Add("    <script src=\"" + Link("PokerMinJs", crc) + "\" type=\"text/javascript\"></script>");
  p.Add("  </head>");
  p.Add("  <body>");
  // The panel settings go in as written and each must close its own tags. A div left open in the
  // top panel would take the panels after it, client_div included, inside top_div, which starts
  // hidden.
  p.Add("    <div id=\"top_div\" class=\"edgepanel\">" + WebTopHTML->sValue() + "</div>");
  p.Add("    <div id=\"left_div\" class=\"edgepanel\">" + WebLeftHTML->sValue() + "</div>");
  p.Add("    <div id=\"client_div\" class=\"centerpanel\"></div>");
  p.Add("    <div id=\"right_div\" class=\"edgepanel\">" + WebRightHTML->sValue() + "</div>");
  p.Add("    <div id=\"bottom_div\" class=\"edgepanel\">" + WebBottomHTML->sValue() + "</div>");
  // In JavaScript "in" binds tighter than "==", so this tests whether window lacks WebSocket. It
  // only shows a message; the rest of the page still loads.
  p.Add("    <script>if (\"WebSocket\" in window == false) alert(\"Error: this browser does not support WebSockets\");</script>");
  // Waits for the window's load event, fetches ClientHtm into client_div and passes poker as the
  // function jQuery calls when that request has finished. The link stands inside a script, hence
  // the plain separator.
  p.Add("    <script>$(window).on(\"load\", function(){$(\"#client_div\").load(\"" + Link("ClientHtm", crc, "&") +
        "\", poker);});</script>");
  p.Add("  </body>");
  p.Add("</html>");
  return p.Joined();
}
