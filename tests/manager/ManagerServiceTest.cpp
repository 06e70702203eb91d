// The manager against the real server: registered, started with "ManualStart" and stopped through
// the service layer in a machine root of the test's own; the status bar shows the server's status
// broadcasts and the Debug window its report of all threads; settings exported and imported reach
// the server at its next start.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>

#include "ManagerUiSupport.h"
#include "manager/ServiceControl.h"
#include "manager/TDebugForm.h"
#include "manager/TManagerForm.h"
#include "manager/TPipeClient.h"
#include "platform/ReadFile.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"

using namespace hallkeeper;

namespace {

// A loopback port that nobody listens on now.
int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// The first line of the server's answer to a plain GET on the port, empty when nobody answers.
std::string StatusLine(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const char request[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
    char buf[512];
    ssize_t n;
    while (reply.find("\r\n") == std::string::npos && (n = ::recv(fd, buf, sizeof buf, 0)) > 0)
      reply.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return reply.substr(0, reply.find("\r\n"));
}

// Clicks a service button. Its wait has no time limit of its own; should the state never come,
// Refresh Status ends it (as the operator would), so a broken start fails the test, not hangs it.
void Click(TManagerForm& form, QPushButton* button) {
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &form, [&form] { form.StatusRefreshBtnClick(); });
  guard.start(120000);
  button->click();
}

}  // namespace

TEST(ManagerService, DrivesTheRealServerThroughTheServiceLayer) {
  TempMachineRoot root;
  ServiceGuard guard;
  TempDir files;
  ScriptedDialogs dialogs;
  TManagerForm form(dialogs);
  form.SetServerPath(CARDHALL_BINARY);
  form.show();
  ASSERT_TRUE(WaitFor([&] { return form.Settings.size() == 15; }));
  const int http = FreePort(), ws = FreePort();
  form.Settings.Set("HTTPPort", std::to_string(http));
  form.Settings.Set("WSPort", std::to_string(ws));
  form.Settings.Set("HTTPSPort", std::to_string(FreePort()));
  form.Settings.Set("WSSPort", std::to_string(FreePort()));
  form.ShowSettings();

  Click(form, form.ServiceRegisterBtn);
  ASSERT_EQ(form.StatusPanels[0]->text(), "Poker service is not running") << dialogs.Last().toStdString();
  EXPECT_TRUE(form.ServiceStartBtn->isEnabled());
  EXPECT_TRUE(form.ServiceUnregisterBtn->isEnabled());
  EXPECT_FALSE(form.ServiceRegisterBtn->isEnabled());

  Click(form, form.ServiceStartBtn);
  ASSERT_EQ(form.StatusPanels[0]->text(), "Poker service is running") << dialogs.Last().toStdString();
  EXPECT_TRUE(dialogs.Messages.empty()) << dialogs.Last().toStdString();
  EXPECT_FALSE(form.PropertyListView->isEnabled());
  EXPECT_TRUE(form.ServiceStopBtn->isEnabled());
  EXPECT_TRUE(form.DebugBtn->isEnabled());
  EXPECT_FALSE(form.ServiceStartBtn->isEnabled());
  ASSERT_TRUE(form.NamedPipeClient->Connected());
  // The server sends its status to a manager that connects, and after each refresh.
  ASSERT_TRUE(WaitFor([&] { return form.StatusPanels[1]->text().startsWith("Thr: "); }));
  EXPECT_TRUE(form.StatusPanels[1]->text().contains(QRegularExpression("^Thr: \\d+, Cpu: \\d+\\.\\d%, Mem: \\d+ kb$")))
      << form.StatusPanels[1]->text().toStdString();
  // Started with ManualStart: the game server stays off, and the player site says so.
  EXPECT_EQ(form.StatusPanels[2]->text(), "Status: Offline");
  EXPECT_EQ(StatusLine(http), "HTTP/1.1 503 Service Unavailable");
  Screenshot(form, "manager_main.png");

  QString report;
  dialogs.OnModal = [&](QDialog& d) {
    EXPECT_EQ(&d, form.DebugForm);
    EXPECT_TRUE(WaitFor([&] { return form.DebugForm->Memo->toPlainText() != "Loading..."; }));
    report = form.DebugForm->Memo->toPlainText();
    form.DebugForm->resize(900, 560);
    form.DebugForm->show();
    WaitFor([&] { return form.DebugForm->isVisible(); }, 2000);
    Screenshot(*form.DebugForm, "manager_debug.png");
    form.DebugForm->hide();
    return int(QDialog::Accepted);
  };
  form.DebugBtn->click();
  EXPECT_TRUE(report.startsWith("dx version         : 7.33-64\n")) << report.left(200).toStdString();
  for (const char* thread : {"DX_Service", "DX_Log", "DX_GUI", "DX_AdminTimer"})
    EXPECT_TRUE(report.contains(thread)) << thread << "\n" << report.left(2000).toStdString();

  Click(form, form.ServiceStopBtn);
  ASSERT_EQ(form.StatusPanels[0]->text(), "Poker service is not running") << dialogs.Last().toStdString();
  EXPECT_EQ(form.StatusPanels[1]->text(), "Disconnected");
  EXPECT_EQ(form.StatusPanels[2]->text(), "Disconnected");
  EXPECT_FALSE(form.NamedPipeClient->Connected());
  EXPECT_EQ(StatusLine(http), "");
  EXPECT_TRUE(form.PropertyListView->isEnabled());

  // Export, change the file's ports, import it: the server listens where the file says at its
  // next start.
  const std::string file = files.Path("settings.txt");
  dialogs.Files = {QString::fromStdString(file)};
  form.ExportBtnClick();
  std::string text;
  ASSERT_EQ(platform::ReadWholeFile(file, text), 0);
  const int http2 = FreePort();
  size_t at = text.find("\"HTTPPort\":\"" + std::to_string(http) + "\"");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 12 + std::to_string(http).size() + 1, "\"HTTPPort\":\"" + std::to_string(http2) + "\"");
  WriteFileBytes(file, text);
  dialogs.Files = {QString::fromStdString(file)};
  form.ImportBtnClick();
  EXPECT_EQ(dialogs.Last(), "Information: Manager settings imported");

  Click(form, form.ServiceStartBtn);
  ASSERT_EQ(form.StatusPanels[0]->text(), "Poker service is running") << dialogs.Last().toStdString();
  EXPECT_EQ(StatusLine(http2), "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(StatusLine(http), "");
  Click(form, form.ServiceStopBtn);
  ASSERT_EQ(form.StatusPanels[0]->text(), "Poker service is not running");

  Click(form, form.ServiceUnregisterBtn);
  EXPECT_EQ(form.StatusPanels[0]->text(), "Poker service is not registered");
  EXPECT_TRUE(form.ServiceRegisterBtn->isEnabled());
}

TEST(ManagerService, AStartThatFailsEndsTheWaitWithTheServersReason) {
  TempMachineRoot root;
  ServiceGuard guard;
  ScriptedDialogs dialogs;
  TManagerForm form(dialogs);
  form.SetServerPath(CARDHALL_BINARY);
  form.show();
  ASSERT_TRUE(WaitFor([&] { return form.Settings.size() == 15; }));
  // A data folder that cannot be made: the server reports why and stops.
  form.Settings.Set("HTTPPort", std::to_string(FreePort()));
  form.Settings.Set("WSPort", std::to_string(FreePort()));
  form.Settings.Set("HTTPSPort", std::to_string(FreePort()));
  form.Settings.Set("WSSPort", std::to_string(FreePort()));
  SettingList::WriteSetting("DataFolder", "relative/folder");
  Click(form, form.ServiceRegisterBtn);
  Click(form, form.ServiceStartBtn);
  EXPECT_EQ(form.StatusPanels[0]->text(), "Poker service is not running");
  EXPECT_TRUE(dialogs.Last().startsWith("Error: Error starting service: ")) << dialogs.Last().toStdString();
  EXPECT_TRUE(dialogs.Last().contains("DataFolder")) << dialogs.Last().toStdString();
  Click(form, form.ServiceUnregisterBtn);
}
