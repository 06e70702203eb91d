/*
 * Builds the site's address from the settings and publishes it through GlobalVar, plain and coded.
 * The lookup only stores the InternetURL setting; it does not call BuildInternetURL itself.
 */
#include "net/InternetURL.h"

#include "base/Crc32.h"
#include "base/LogSink.h"
#include "base/NetHelpers.h"
#include "base/Random.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

void BuildInternetURL() {
  std::string url = SysVars::InternetURL->sValue();
  const bool ssl = SysVars::SSL->bValue();
  const bool appendPort = SysVars::AppendPort->bValue();
  if (!StartsText("http", url)) url.insert(0, ssl ? "https://" : "http://");
  const int port = ssl ? SysVars::HTTPSPort->iValue() : SysVars::HTTPPort->iValue();
  // The scheme's default port is left out: with SSL on, 443 adds nothing, while 8443 appends
  // ":8443".
  if (appendPort && port != (ssl ? 443 : 80)) url.append(":").append(std::to_string(port));
  const std::string password = SysVars::SitePassword->sValue();
  std::string crc, salt, enc;
  if (!password.empty()) {
    // Taken over the finished address, scheme and port included. Without a password all three stay
    // empty, and the setters below still run, replacing earlier values.
    crc = Hex8Text(Crc32OfText(url));
    salt = RandomHex(4);
    enc = EncodeInternetURL(url, password, salt);
  }
  GlobalVar->SetURLDec(url);
  GlobalVar->SetURLCRC(crc);
  GlobalVar->SetURLSalt(salt);
  GlobalVar->SetURLEnc(enc);
}

std::string LookupAndStoreInternetURL() {
  TPublicIPResult r = LookupPublicIPResult();
  if (r.Ok) {
    SysVars::InternetURL->SetsValue(r.Address);
    return std::string();
  }
  std::string error = "Public address lookup failed: " + r.Error;
  LogError(error);
  return error;
}
