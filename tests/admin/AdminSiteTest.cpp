// The console page as built for each request, and the files it links, in the test process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "admin/AdminSite.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

// Sets the socket ports and the proxy switch, builds the console page and searches its text for
// the port and SSL flag handed to the browser's script. One more page is checked for its first and
// last bytes and for file links that carry the checksum of the admin files.
TEST(AdminSite, PageNamesTheSocketThatTheBrowserMustUse) {
  SysVars::WSPort->SetsValue("8181");
  SysVars::WSSPort->SetsValue("8443");
  struct Case {
    bool UseSSL;
    const char* ProxyWSS;
    const char* Port;
    const char* SSL;
  };
  // An SSL page names 8443, except behind a proxy: with ProxyWSS at Yes it names the plain port
  // 8181 while useSSL stays Yes.
  const Case cases[] = {{false, "No", "8181", "No"}, {true, "No", "8443", "Yes"}, {true, "Yes", "8181", "Yes"}};
  for (const Case& c : cases) {
    SysVars::ProxyWSS->SetsValue(c.ProxyWSS);
    const std::string page = BuildAdminPage(c.UseSSL);
    EXPECT_NE(std::string::npos, page.find(std::string("      params.wsPort = ") + c.Port + ";\r\n")) << c.Port;
    EXPECT_NE(std::string::npos, page.find(std::string("      params.useSSL = \"") + c.SSL + "\";\r\n")) << c.SSL;
  }
  SysVars::ProxyWSS->SetsValue("No");
  const std::string page = BuildAdminPage(false);
  EXPECT_EQ(0u, page.find("<!DOCTYPE html>\r\n<html style=\"width: 100%; height: 100%; overflow: hidden;\">\r\n"));
  // The closing tag with its line break is 9 characters, so nothing may follow it.
  EXPECT_EQ(page.size() - 9, page.rfind("\r\n</html>"));
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08X", AdminFilesCrc());
  for (const char* name : {"AdminMinCss", "AJQueryMinJs", "AdminMinJs", "AdminHtm"})
    EXPECT_NE(std::string::npos, page.find(std::string("AdminSource?Name=") + name + "&amp;Ver=7.33&amp;Crc=" + crc))
        << name;
  EXPECT_EQ(5u, AdminFileCount());
  EXPECT_EQ(18u, AdminImageCount());
}

}  // namespace
