// The main window without a server: its start, the settings editors, the status bar's reading of
// the pipe's messages, the hover help and the tool buttons.
#include <grp.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <QCheckBox>
#include <QDate>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "FakePipeServer.h"
#include "ManagerUiSupport.h"
#include "manager/SettingEdits.h"
#include "manager/TAddDXEntryForm.h"
#include "manager/TBoolForm.h"
#include "manager/TBrowseForm.h"
#include "manager/TDebugForm.h"
#include "manager/TErrorLogForm.h"
#include "manager/TFirewallForm.h"
#include "manager/TListForm.h"
#include "manager/TManagerForm.h"
#include "manager/TPickForm.h"
#include "manager/TPipeClient.h"
#include "manager/RunProgram.h"
#include "manager/TRouterForm.h"
#include "manager/UpnpRouter.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "platform/KeyValueFile.h"
#include "platform/Service.h"
#include "platform/ShellFolders.h"
#include "support/ChildMode.h"
#include "support/EnvGuard.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"

using namespace hallkeeper;

namespace {

// Reads the store itself, not form->Settings, so a test sees what was really written. A missing
// key and a missing value give different texts, and a stored blank comes back as an empty string.
std::string RegistryValue(const std::string& name) {
  platform::RegistryKey key;
  if (!key.Open(platform::RegistryHive::LocalMachine, kRegistryKey, false)) return "<no key>";
  return key.ReadString(name).value_or("<missing>");
}

class ManagerWindow : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test's body from running, so the tests may take the 15 settings
  // as loaded.
  void SetUp() override {
    form = std::make_unique<TManagerForm>(dialogs);
    // A fixed address from the documentation range, so the address picker and the text of "All" do
    // not depend on the machine's network.
    form->LocalAddresses = {"192.0.2.5"};
    form->show();
    ASSERT_TRUE(WaitFor([&] { return form->Settings.size() == 15; }));
  }
  void TearDown() override { form.reset(); }

  // Double-clicks the row of a setting.
  void Edit(const std::string& name) {
    // Record i and row i are the same setting, so the index found by name selects the row. The
    // double-click handler works on the current item, which is why that is set first.
    for (int i = 0; i < 15; ++i)
      if (form->Settings.Records()[i].Name == name) {
        form->PropertyListView->setCurrentItem(form->PropertyListView->topLevelItem(i));
        form->PropertyListViewDblClick();
        return;
      }
    // Ends only this helper: the test is marked failed but goes on after the call.
    FAIL() << name;
  }
  // The text in the list's second column, which may differ from the stored value: a password shows
  // as asterisks. An unknown name gives "?".
  QString Shown(const std::string& name) {
    for (int i = 0; i < 15; ++i)
      if (form->Settings.Records()[i].Name == name) return form->PropertyListView->topLevelItem(i)->text(1);
    return "?";
  }

  // The order matters: members are built from the top and destroyed from the bottom, so the
  // machine root and the dialogs are there before the window and outlast it.
  TempMachineRoot root;
  ScriptedDialogs dialogs;
  std::unique_ptr<TManagerForm> form;
};

// The window as a user other than root sees it on the real machine (the system root): what it says
// at start and for the service buttons that need root, one line each, then the firewall's captions
// and the hover help of the service registration.
int NonRootWindow(const std::vector<std::string>&) {
  // Groups and the group id go first, because a process that has given up the root user id may no
  // longer change them. Setting the real, effective and saved ids together leaves no way back to
  // root. A user other than root skips all this and runs as is.
  if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                           ::setresuid(65534, 65534, 65534) != 0)) {
    // The parent turns a first line that begins with SKIP into a skipped test, so the exit code
    // stays 0.
    std::printf("SKIP cannot leave root\n");
    return 0;
  }
  // Both replace values already in the environment. Qt picks its platform while QApplication is
  // constructed, so that variable must be set before it.
  setenv("CARDHALL_ROOT", "/", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QApplication keeps references to argc and argv, so these locals are declared before it and
  // live longer.
  int argc = 1;
  char name[] = "hallkeeper";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ScriptedDialogs dialogs;
  TManagerForm form(dialogs);
  form.show();
  // A FAIL line is no special signal to the parent: it simply matches none of the expected lines.
  if (!WaitFor([&] { return !dialogs.Messages.empty(); })) std::printf("FAIL no message at start\n");
  // The handlers are called directly, so they run whether or not their buttons are enabled.
  form.ServiceRegisterBtnClick();
  form.ServiceUnregisterBtnClick();
  // The parent compares the lines in order: one message from the start, one for each service
  // button, three firewall texts and two help texts, eight in all.
  for (const QString& m : dialogs.Messages) std::printf("%s\n", m.toStdString().c_str());
  std::printf("%s\n%s\n%s\n", form.FirewallBtn->text().toStdString().c_str(),
              form.FirewallBtn->toolTip().toStdString().c_str(), form.FirewallForm->windowTitle().toStdString().c_str());
  // sendEvent delivers the event at once to the button's handlers, so the help is there for the
  // next line without a mouse or an event loop.
  QEvent enter(QEvent::Enter);
  for (QPushButton* b : {form.ServiceRegisterBtn, form.ServiceUnregisterBtn}) {
    QApplication::sendEvent(b, &enter);
    std::printf("%s\n", form.ButtonHelp->toPlainText().toStdString().c_str());
  }
  // Output to a pipe is buffered in blocks; flushing here hands the lines over before the window
  // and the application are taken down.
  std::fflush(stdout);
  return 0;
}
// Registered while statics are initialised. The name must match the one given to StartChildMode
// below.
ChildModeRegistration nonRootMode("manager-non-root", &NonRootWindow);

}  // namespace

// The rights the window asks for and the firewall and service it speaks of are this system's.
TEST(ManagerRights, ANonRootUserIsToldToRunItAsRoot) {
  // This needs a process of its own: dropping root cannot be undone, and a program can have only
  // one QApplication at a time.
  ChildProcess child = StartChildMode("manager-non-root", {});
  std::vector<std::string> lines;
  // The output is collected before the exit is waited for, since a child blocked on a full pipe
  // would never end.
  for (std::string line; ReadChildLine(child, line, 60000);) lines.push_back(line);
  ASSERT_EQ(WaitChild(child, 60000), 0);
  ASSERT_FALSE(lines.empty());
  if (lines[0].rfind("SKIP ", 0) == 0) GTEST_SKIP() << lines[0];
  const std::vector<std::string> expected = {
      "Error: This program requires administrator rights. Relaunch it as root (with sudo).",
      "Error: This function requires administrator rights: run Hallkeeper as root (with sudo).",
      "Error: This function requires administrator rights: run Hallkeeper as root (with sudo).",
      "nftables Firewall",
      "Add an nftables rule that lets the poker server's ports through this machine's firewall",
      "nftables Firewall",
      "Register Service - This button registers the poker service in this machine's service database "
      "(etc/cardhall/services), allowing it to be started with the Start Service button. To start it when the "
      "computer boots up, enable the cardhall systemd unit (systemctl enable cardhall).",
      "Unregister Service - This button removes the poker service from this machine's service database "
      "(etc/cardhall/services). A start at boot up is the cardhall systemd unit's: systemctl disable cardhall ends "
      "it.",
  };
  // Comparing the whole list also catches extra, missing and reordered lines.
  EXPECT_EQ(lines, expected);
}

TEST_F(ManagerWindow, StartsWithTheSettingsAndTheServiceNotRegistered) {
  EXPECT_EQ(form->windowTitle(), "Drovix Service Manager 7.33");
  EXPECT_EQ(form->StatusPanels[0]->text(), "Poker service is not registered");
  EXPECT_TRUE(form->ServiceRegisterBtn->isEnabled());
  // With nothing registered there is no service to start, stop or remove, so these six stay off
  // and registering is the way forward.
  for (QPushButton* b : {form->ServiceStartBtn, form->LaunchBtn, form->DebugBtn, form->ServiceStopBtn,
                         form->ServiceForceCloseBtn, form->ServiceUnregisterBtn})
    EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
  EXPECT_TRUE(form->StatusRefreshBtn->isEnabled());
  EXPECT_TRUE(form->PropertyListView->isEnabled());
  ASSERT_EQ(form->PropertyListView->topLevelItemCount(), 15);
  EXPECT_EQ(form->PropertyListView->topLevelItem(0)->text(0), "Administrator password");
  // The first 27 characters are the name, the dash and two letters of the help. That is enough to
  // show that the first row's help appears without a click, and leaves the rest of the wording
  // free.
  EXPECT_EQ(form->PropertyHelp->toPlainText().left(27), "Administrator password - En");
  EXPECT_EQ(form->DataFolderPath, root.path() + "/var/lib/Quellby/Drovix 7/");
  EXPECT_TRUE(dialogs.Messages.empty());
  // Shown again: the settings are not loaded a second time.
  form->Settings.Records()[1].Value = "kept";
  form->hide();
  form->show();
  // A load put off to the event loop would overwrite "kept" only once the loop runs, so it gets 50
  // ms to do so before the check.
  QTest::qWait(50);
  EXPECT_EQ(form->Settings.Value("AdminPath"), "kept");
}

TEST_F(ManagerWindow, EditorsCheckAndStoreEachChangeAtOnce) {
  // One edit through the prompt: typed is the answer, with nullopt for Cancel, and stored is the
  // registry's value afterwards. The rows share one window and run in order, so a refused entry
  // must leave what was there: "abc" leaves the "7" that "007" became, while "65536" leaves
  // "<missing>" because no port had been stored yet.
  struct Step {
    const char* name;
    std::optional<QString> typed;
    const char* message;  // empty: none
    const char* stored;
  } steps[] = {
      {"AdminPath", "AdminImage",
       "Error: Admin path cannot be blank or a reserved string (adminimage, adminsource, admindownload)", "<missing>"},
      {"AdminPath", " console ", "", " console "},
      {"AdminTimeout", "007", "", "7"},
      {"AdminTimeout", "abc", "Error: Timeout must be a number from 0 to 10000", "7"},
      {"HTTPPort", "65536", "Error: Port must be a number from 1 to 65535", "<missing>"},
      {"HTTPPort", "8443", "", "8443"},
      {"SSLPassword", std::nullopt, "", "<missing>"},
      {"SSLPassword", "key pass", "", "key pass"},
  };
  for (const Step& s : steps) {
    // Without this, an accepted edit would still show the refusal of the row before as the last
    // message.
    dialogs.Messages.clear();
    dialogs.Prompts = {s.typed};
    Edit(s.name);
    EXPECT_EQ(dialogs.Last(), s.message) << s.name;
    EXPECT_EQ(RegistryValue(s.name), s.stored) << s.name;
  }
  // Ten asterisks for the eight characters of "key pass": the display does not give away the
  // length.
  EXPECT_EQ(Shown("SSLPassword"), "**********");
  EXPECT_EQ(dialogs.PromptTitles.back(), "SSL password");

  // The password: stored as the salted hash, never shown; a blank one disables the account.
  dialogs.Prompts = {QString("s3cret")};
  Edit("AdminHash");
  std::string hash = RegistryValue("AdminHash");
  // The first 8 of the 73 characters are the salt. Hashing the typed password again with them must
  // give the whole value, so the test need not know the salt beforehand.
  ASSERT_EQ(hash.size(), 73u);
  EXPECT_EQ(hash, AdminHashWithSalt("s3cret", hash.substr(0, 8)));
  EXPECT_EQ(Shown("AdminHash"), "**********");
  dialogs.Prompts = {QString("")};
  Edit("AdminHash");
  // An empty value is stored, which differs from "<missing>", and the list then shows no
  // asterisks, so a disabled account can be told from one with a password.
  EXPECT_EQ(RegistryValue("AdminHash"), "");
  EXPECT_EQ(Shown("AdminHash"), "");

  // Yes/No, the list, a file path and the address picker through their forms.
  dialogs.OnModal = [&](QDialog& d) {
    if (&d == form->BoolForm) {
      EXPECT_TRUE(form->BoolForm->NoRB->isChecked());
      form->BoolForm->YesRB->setChecked(true);
    } else if (&d == form->ListForm) {
      // One entry to a line, with stray blanks and an empty line. They are trimmed and dropped,
      // and the two entries left are stored joined by a comma and a blank.
      form->ListForm->ListBox->setPlainText(" 10.0.0.*\n\nexample.org \n");
    } else if (&d == form->BrowseForm) {
      form->BrowseForm->EditBox->setText("/etc/ssl/site.key");
    } else if (&d == form->PickForm) {
      QListWidget* list = form->PickForm->PickListBox;
      EXPECT_EQ(list->count(), 3);  // All, 127.0.0.1, 192.0.2.5
      EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
      list->item(1)->setCheckState(Qt::Unchecked);
      list->item(2)->setCheckState(Qt::Checked);
      // Shown only for the picture, since the scripted RunModal does not open the form itself.
      form->PickForm->show();
      WaitFor([&] { return form->PickForm->isVisible(); }, 2000);
      Screenshot(*form->PickForm, "manager_settings_pick.png");
      form->PickForm->hide();
    }
    return int(QDialog::Accepted);
  };
  Edit("SSL");
  EXPECT_EQ(RegistryValue("SSL"), "Yes");
  EXPECT_EQ(form->BoolForm->windowTitle(), "Enable SSL");
  Edit("AdminWhitelist");
  EXPECT_EQ(RegistryValue("AdminWhitelist"), "10.0.0.*, example.org");
  Edit("SSLKey");
  EXPECT_EQ(RegistryValue("SSLKey"), "/etc/ssl/site.key");
  Edit("LocalIP");
  EXPECT_EQ(RegistryValue("LocalIP"), "192.0.2.5");
  // Nothing checked: refused, the value stays.
  dialogs.OnModal = [&](QDialog&) {
    // Accepted with every box cleared, so it is the check after OK that has to refuse it.
    for (int i = 0; i < form->PickForm->PickListBox->count(); ++i)
      form->PickForm->PickListBox->item(i)->setCheckState(Qt::Unchecked);
    return int(QDialog::Accepted);
  };
  Edit("LocalIP");
  EXPECT_EQ(dialogs.Last(), "Error: You must check at least one box");
  EXPECT_EQ(RegistryValue("LocalIP"), "192.0.2.5");
  // "All" shows the addresses it binds.
  dialogs.OnModal = [&](QDialog&) {
    form->PickForm->PickListBox->item(0)->setCheckState(Qt::Checked);
    return int(QDialog::Accepted);
  };
  Edit("LocalIP");
  EXPECT_EQ(Shown("LocalIP"), "All (127.0.0.1, 192.0.2.5)");
  // A cancelled form changes nothing.
  dialogs.OnModal = nullptr;
  Edit("SSL");
  EXPECT_EQ(RegistryValue("SSL"), "Yes");

  form->PropertyListView->setCurrentItem(form->PropertyListView->topLevelItem(14));
  Screenshot(*form, "manager_settings.png");
}

TEST_F(ManagerWindow, StartRefusesPortsThatAreNotUnique) {
  form->Settings.Set("HTTPPort", "80");
  form->Settings.Set("WSPort", "80");
  // Called directly because the Start button is disabled while no service is registered, and a
  // click on a disabled button does nothing.
  form->ServiceStartBtnClick();
  EXPECT_EQ(dialogs.Last(), "Error: All 4 ports must have unique values");
  EXPECT_EQ(QueryServiceState(), ssNotRegistered);
}

TEST_F(ManagerWindow, StatusBarReadsThePipesMessages) {
  // A message as it arrives from the pipe and the texts it must give. Numbers are shown as they
  // were written: a CPU of 0.0 stays "0.0%".
  struct Case {
    const char* message;
    const char* panel1;
    const char* panel2;
  } cases[] = {
      {R"({"Command":"Status","Running":"Yes","Memory":51200,"Threads":23,"CPU":1.5,"UpTime":"1 day  2 hrs  3 mins"})",
       "Thr: 23, Cpu: 1.5%, Mem: 51200 kb", "Online: 1 day  2 hrs  3 mins"},
      // The command's case does not count, the running flag's does.
      {R"({"Command":"status","Running":"yes","Memory":1,"Threads":2,"CPU":0.0,"UpTime":"x"})",
       "Thr: 2, Cpu: 0.0%, Mem: 1 kb", "Status: Offline"},
      // Missing fields show as empty.
      {R"({"Command":"Status"})", "Thr: , Cpu: %, Mem:  kb", "Status: Offline"},
  };
  for (const Case& c : cases) {
    // The handler is given the bytes directly, so no pipe or server is needed here.
    form->NamedPipeClientPipeMessage(QByteArray(c.message));
    EXPECT_EQ(form->StatusPanels[1]->text(), c.panel1) << c.message;
    EXPECT_EQ(form->StatusPanels[2]->text(), c.panel2) << c.message;
  }
  // Running is "Yes" here, so a window that ignored the command's name would switch the panel to
  // Online.
  form->NamedPipeClientPipeMessage(QByteArray(R"({"Command":"Other","Running":"Yes"})"));
  EXPECT_EQ(form->StatusPanels[2]->text(), "Status: Offline");
  form->NamedPipeClientPipeMessage(QByteArray(R"({"Command":"Debug","Report":"line 1\r\nline 2\r\n"})"));
  EXPECT_EQ(form->DebugForm->Memo->toPlainText(), "line 1\nline 2\n");
  // Two lines make three blocks, because the line break at the end opens an empty last one.
  EXPECT_EQ(form->DebugForm->Memo->document()->blockCount(), 3);
  form->NamedPipeClientPipeDisconnect();
  EXPECT_EQ(form->StatusPanels[1]->text(), "Disconnected");
  EXPECT_EQ(form->StatusPanels[2]->text(), "Disconnected");
}

TEST_F(ManagerWindow, PipeClientShowsAWholeLongReportAndTheServersClose) {
  FakePipeServer server("Drovix7Pipe");
  // One thread can play both sides because the kernel completes a connection to a listening Unix
  // socket before it is accepted. The server must therefore be listening before Connect.
  ASSERT_TRUE(form->NamedPipeClient->Connect(1000));
  ASSERT_TRUE(server.Accept());
  EXPECT_TRUE(form->NamedPipeClient->Connect(1000));  // already connected
  std::string report;
  // The doubled backslashes put JSON escapes into the message, not real line breaks. The report
  // comes to 43,890 characters, 3000 times 11 fixed ones plus 10,890 digits, so the client cannot
  // count on one read to bring it whole.
  for (int i = 0; i < 3000; ++i) report += "thread " + std::to_string(i) + "\\r\\n";
  dialogs.OnModal = [&](QDialog& d) {
    EXPECT_EQ(&d, form->DebugForm);
    EXPECT_EQ(form->DebugForm->Memo->toPlainText(), "Loading...");
    std::string request;
    // Receive blocks without running the event loop, so the request must already have left the
    // client when the form opens.
    EXPECT_TRUE(server.Receive(request));
    EXPECT_EQ(request, "{\"Command\":\"Debug\"}");
    EXPECT_TRUE(server.Send("{\"Command\":\"Debug\",\"Report\":\"" + report + "\"}"));
    EXPECT_TRUE(WaitFor([&] { return form->DebugForm->Memo->toPlainText() != "Loading..."; }));
    return int(QDialog::Accepted);
  };
  form->DebugBtnClick();
  // The 3000 lines and the empty block after the last line break.
  EXPECT_EQ(form->DebugForm->Memo->document()->blockCount(), 3001);
  EXPECT_TRUE(form->DebugForm->Memo->toPlainText().startsWith("thread 0\nthread 1\n"));
  EXPECT_TRUE(form->DebugForm->Memo->toPlainText().endsWith("thread 2999\n"));
  // The server closes its end: no box, only "Disconnected".
  server.CloseClient();
  EXPECT_TRUE(WaitFor([&] { return form->StatusPanels[1]->text() == "Disconnected"; }));
  EXPECT_FALSE(form->NamedPipeClient->Connected());
  EXPECT_TRUE(dialogs.Messages.empty());
  // Not connected: Debug sends nothing and "Loading..." stays.
  dialogs.OnModal = nullptr;
  form->DebugBtnClick();
  // The first report was still in the memo, so this also shows that each press of Debug clears the
  // old text.
  EXPECT_EQ(form->DebugForm->Memo->toPlainText(), "Loading...");
  // A backslash is not allowed in a pipe's name, and the refusal is an exception, not a message
  // box.
  EXPECT_THROW(form->NamedPipeClient->SetPipeName("a\\b"), platform::EPipeException);
}

TEST_F(ManagerWindow, HoverHelpFollowsTheButtonsAndTheirPanels) {
  // The events are sent by hand, so no pointer has to move. The buttons used here are disabled, as
  // no service is registered, and their help must appear all the same.
  QEvent enter(QEvent::Enter), leave(QEvent::Leave);
  QApplication::sendEvent(form->ServiceStopBtn, &enter);
  EXPECT_EQ(form->ButtonHelp->toPlainText(),
            "Stop Service - This button stops the poker service, preventing both admin and player logins.");
  QApplication::sendEvent(form->ServiceStopBtn, &leave);
  EXPECT_EQ(form->ButtonHelp->toPlainText(), "");
  // Entering the panel around a button gives the button's own help.
  QApplication::sendEvent(form->DebugBtn->parentWidget(), &enter);
  EXPECT_TRUE(form->ButtonHelp->toPlainText().startsWith("Debug - Click this button"));
  QApplication::sendEvent(form->LaunchBtn, &enter);
  EXPECT_TRUE(form->ButtonHelp->toPlainText().startsWith(
      "Launch Admin Console - This button launches the Admin Console in your default browser"));
  EXPECT_EQ(form->ExportBtn->toolTip(), "Export manager settings to file");
}

TEST_F(ManagerWindow, ToolButtons) {
  // The console's address: the port unless it is 80.
  form->Settings.Set("HTTPPort", "8888");
  form->LaunchBtnClick();
  ASSERT_EQ(dialogs.Opened.size(), 1u);
  EXPECT_EQ(dialogs.Opened[0], "http://localhost:8888/admin");
  form->FolderBtnClick();
  EXPECT_EQ(dialogs.Opened.back().toStdString(), form->DataFolderPath);

  // The desktop shortcut, a launcher of the console's address: created in ~/Desktop, made when
  // missing, then updated; in the folder the user's folders file names; its Exec argument quoted
  // so that "$", "%", "\\" and a quote stand for themselves.
  TempDir home;
  // Both variables point into the temporary home, so the desktop of whoever runs the tests is left
  // alone. The .config folder does not exist yet, which is why the first launcher goes to the
  // default Desktop folder.
  EnvGuard homeEnv("HOME", home.path());
  EnvGuard config("XDG_CONFIG_HOME", home.Path(".config"));
  // The whole launcher file as expected; only the argument of Exec differs between the checks.
  const auto entry = [](const std::string& exec) {
    return "[Desktop Entry]\nType=Application\nVersion=1.0\nName=RO7 Vuriz\nComment=The administration console\n"
           "Icon=web-browser\nTerminal=false\nExec=xdg-open " + exec + "\n";
  };
  form->ShortcutBtnClick();
  EXPECT_EQ(dialogs.Last(), "Information: RO7 Vuriz shortcut created");
  // The same press again finds the file in place, and only the word in the message changes.
  form->ShortcutBtnClick();
  EXPECT_EQ(dialogs.Last(), "Information: RO7 Vuriz shortcut updated");
  const std::string launcher = home.Path("Desktop/RO7 Vuriz.desktop");
  EXPECT_EQ(ReadFileBytes(launcher), entry("\"http://localhost:8888/admin\""));
  struct stat st{};
  ASSERT_EQ(::stat(launcher.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  platform::MakeFolders(home.Path(".config"), 0700);
  // $HOME in this file stands for the temporary home. No launcher exists in the new folder, so the
  // next press says "created" again.
  WriteFileBytes(home.Path(".config/user-dirs.dirs"), "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  const std::string adminPath = form->Settings.Value("AdminPath");
  form->Settings.Set("AdminPath", "a$b%c\\d\"e");
  form->ShortcutBtnClick();
  EXPECT_EQ(dialogs.Last(), "Information: RO7 Vuriz shortcut created");
  // Two rounds of escaping apply. Quoting the argument puts a backslash before "$", a backslash
  // and a quote, and the file's own string rules then double every backslash. So "$" gets two in
  // front, a quote gets two, and one backslash becomes four. A "%" is doubled because a single one
  // starts a field code in Exec.
  EXPECT_EQ(ReadFileBytes(home.Path("Schreibtisch/RO7 Vuriz.desktop")),
            entry("\"http://localhost:8888/a\\\\$b%%c\\\\\\\\d\\\\\"e\""));
  form->Settings.Set("AdminPath", adminPath);
  // The question itself is noted among the messages, so a refusal leaves exactly one entry and no
  // "created" or "updated" after it.
  dialogs.ConfirmAnswer = false;
  dialogs.Messages.clear();
  form->ShortcutBtnClick();
  EXPECT_EQ(dialogs.Messages.size(), 1u);  // the question only

  // The error log: none for today, then today's shown whole.
  form->ErrorBtnClick();
  EXPECT_EQ(dialogs.Last(),
            "Information: No error log found for today. Use the Data Folder button to check the Logs folder for older files.");
  QString date = QDate::currentDate().toString("yyyy-MM-dd");
  platform::MakeFolders(form->DataFolderPath + "Logs", 0700);
  // The file has a byte order mark, CRLF line ends and a two-byte UTF-8 letter; the window must
  // drop the mark and show plain line breaks and the letter. The literal is split after \xBF
  // because a hex escape takes in all hex digits that follow and would swallow the year.
  WriteFileBytes(TManagerForm::ErrorLogPath(form->DataFolderPath, date.toStdString()),
                 "\xEF\xBB\xBF" "2026-01-01 10:00:00|first\r\n2026-01-01 10:00:01|second \xC3\xA9\r\n");
  QString shown;
  dialogs.OnModal = [&](QDialog& d) {
    EXPECT_EQ(&d, form->ErrorLogForm);
    shown = form->ErrorLogForm->Memo->toPlainText();
    return int(QDialog::Accepted);
  };
  form->ErrorBtnClick();
  EXPECT_EQ(form->ErrorLogForm->windowTitle(), "Error Log for " + date);
  EXPECT_EQ(shown, QString::fromUtf8("2026-01-01 10:00:00|first\n2026-01-01 10:00:01|second \xC3\xA9\n"));
}

TEST_F(ManagerWindow, ImportWaitsForAStoppedServiceAndExportWritesTheFile) {
  TempDir files;
  form->Settings.Set("HTTPPort", "8123");
  dialogs.Files = {QString::fromStdString(files.Path("out.txt"))};
  form->ExportBtnClick();
  EXPECT_EQ(dialogs.Last(), "Information: Manager settings exported to " + QString::fromStdString(files.Path("out.txt")));
  // Changed after the export, so that a later import of 8123 can be told from a value that never
  // moved.
  form->Settings.Set("HTTPPort", "8000");

  // The import goes by this list being enabled, so switching it off is enough and no service has
  // to run.
  form->PropertyListView->setEnabled(false);  // as while the service runs
  form->ImportBtnClick();
  EXPECT_EQ(dialogs.Last(), "Information: Poker service must be stopped before importing settings");
  form->PropertyListView->setEnabled(true);

  // The first line names the kind of file, and a wrong one rejects the whole file: port 1 from the
  // second line must not reach the registry.
  WriteFileBytes(files.Path("bad.txt"), "{\"FileType\":\"Other\"}\r\n{\"HTTPPort\":\"1\"}\r\n");
  dialogs.Files = {QString::fromStdString(files.Path("bad.txt"))};
  form->ImportBtnClick();
  EXPECT_EQ(dialogs.Last(), "Error: " + QString::fromStdString(files.Path("bad.txt")) + " is not a valid Manager Settings file");
  EXPECT_EQ(RegistryValue("HTTPPort"), "8000");

  dialogs.Files = {QString::fromStdString(files.Path("out.txt"))};
  form->ImportBtnClick();
  EXPECT_EQ(dialogs.Last(), "Information: Manager settings imported");
  EXPECT_EQ(RegistryValue("HTTPPort"), "8123");
  EXPECT_EQ(Shown("HTTPPort"), "8123");
}

TEST_F(ManagerWindow, RouterProposesTheServersPorts) {
  form->Settings.Set("HTTPPort", "8000");
  form->Settings.Set("WSPort", "8080");
  form->Settings.Set("SSL", "No");
  TAddDXEntryForm* proposal = form->RouterForm->AddDXEntryForm;
  // Runs twice, one call inside the other: the router form comes first, and pressing its add
  // button there opens the proposal, which arrives here again as the other form.
  dialogs.OnModal = [&](QDialog& d) {
    if (&d == form->RouterForm) {
      form->RouterForm->AddDXBtnClick();
      return int(QDialog::Accepted);
    }
    EXPECT_EQ(&d, proposal);
    EXPECT_EQ(proposal->DescEdit[0]->text(), "Drovix HTTP");
    EXPECT_EQ(proposal->PortLabel[1]->text(), "8080");
    EXPECT_TRUE(proposal->SelectCB[0]->isChecked());
    EXPECT_TRUE(proposal->SelectCB[1]->isChecked());
    EXPECT_FALSE(proposal->SelectCB[2]->isChecked());  // SSL is off
    EXPECT_FALSE(proposal->SelectCB[3]->isChecked());
    EXPECT_FALSE(proposal->DescEdit[3]->isEnabled());
    // Clearing every box first makes the add button fail for want of a selection; ticking one
    // again then leads on to the check of its description.
    for (QCheckBox* box : proposal->SelectCB) box->setChecked(false);
    proposal->AddBtnClick();
    EXPECT_EQ(dialogs.Last(), "Error: No items selected");
    proposal->SelectCB[2]->setChecked(true);
    EXPECT_TRUE(proposal->DescEdit[2]->isEnabled());
    // A description of blanks alone counts as blank.
    proposal->DescEdit[2]->setText(" ");
    proposal->AddBtnClick();
    EXPECT_EQ(dialogs.Last(), "Error: Description cannot be blank");
    // Both presses of Add were refused and the form is cancelled, so the test asks no router for
    // an entry.
    return int(QDialog::Rejected);
  };
  form->RouterBtnClick();
  form->RouterForm->RemoveBtnClick();
  EXPECT_EQ(dialogs.Last(), "Error: No entry selected");
}

TEST_F(ManagerWindow, RouterErrorSpeaksOfThisMachinesFirewall) {
  // No gateway answers on loopback: the list cannot be loaded.
  form->RouterForm->Router = UpnpRouter("127.0.0.1", 1000);
  // Called directly, since the form is never shown in this test. The refresh has finished on
  // return, so its error is already the last message.
  form->RouterForm->DeferredRefresh();
  const QString error = dialogs.Last();
  EXPECT_TRUE(error.startsWith("Error: Error accessing Universal Plug and Play interface.")) << error.toStdString();
  EXPECT_TRUE(error.contains("firewall (nftables or ufw)")) << error.toStdString();
  EXPECT_FALSE(error.contains("Windows")) << error.toStdString();
}

// Without rights to read the firewall, the check says so in a real message box (looked at in its
// screenshot), not that the rule is missing.
TEST_F(ManagerWindow, TheFirewallCheckSaysWhenItMayNotReadTheRules) {
  ASSERT_FALSE(FindProgram("nft").empty()) << "nft (nftables) is not installed";
  // The real dialogs, not the scripted ones: StatusBtnClick opens a true message box and does not
  // return until it is closed.
  ManagerDialogs real;
  TFirewallForm firewall(real, form.get());
  // Root could read the rules, so nft is run through setpriv as an unprivileged user without
  // groups. Any other user lacks the rights already and keeps the default command.
  if (::getuid() == 0) firewall.Rules = FirewallRules({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "nft"});
  QString shown, title;
  std::string picture;
  // The open box runs an event loop of its own, and this timer fires inside it to read and close
  // the box. It has to be started before the click, which blocks.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // No box yet, or one not yet on screen: try again at the next tick, as a picture taken now
    // would be of no use.
    if (!box || !box->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    shown = box->text();
    title = box->windowTitle();
    picture = Screenshot(*box, "manager_firewall_no_rights.png");
    // Ends the box's loop and lets StatusBtnClick return, so the texts are complete when they are
    // checked below.
    box->accept();
  });
  timer->start();
  firewall.StatusBtnClick();
  EXPECT_EQ(title, "Information");
  EXPECT_EQ(shown.toStdString(),
            "The firewall's rules cannot be read without administrator rights: run Hallkeeper as root (with sudo) to "
            "check for the Drovix 7 rule.");
  EXPECT_FALSE(picture.empty());
}

TEST_F(ManagerWindow, TheWindowSizeIsKeptForTheNextRun) {
  form->resize(900, 700);
  // Closing the window is what writes its size; the resize alone is not relied on.
  form->close();
  EXPECT_EQ(RegistryValue("ManagerWidth"), "900");
  EXPECT_EQ(RegistryValue("ManagerHeight"), "700");
  // A second window on the same machine root, as at the next run. It is never shown, so the size
  // must come from its construction.
  TManagerForm again(dialogs);
  EXPECT_EQ(again.width(), 900);
  EXPECT_EQ(again.height(), 700);
}

// A service stuck in its stop: Force Close is offered only then, and ends the process.
TEST_F(ManagerWindow, ForceCloseEndsAStuckStop) {
  // This test program plays the service (support/ChildMode: it reports itself running and waits).
  EnvGuard fake("CARDHALL_TEST_FAKE_SERVICE", "Drovix7");
  // Declared after the environment guard and so destroyed before it; should an assertion end the
  // test early, the service is closed first.
  ServiceGuard guard;
  platform::ServiceConfig config;
  config.Name = "Drovix7";
  config.DisplayName = "Drovix 7";
  // The program registered as the service is this test program itself.
  config.BinaryPath = platform::ExecutablePath();
  std::string error;
  ASSERT_TRUE(platform::InstallService(config, error)) << error;
  form->Settings.Set("HTTPSPort", "4444");  // the four ports differ
  form->ServiceStartBtnClick();
  ASSERT_EQ(form->StatusPanels[0]->text(), "Poker service is running");
  // The process id is needed to write a believable state file for the running process.
  int pid = GetServiceProcessId();
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(form->ServiceForceCloseBtn->isEnabled());
  // The service said it is stopping and went no further.
  platform::KeyValueFile(platform::ServiceStatePath("Drovix7")).Write({{"pid", std::to_string(pid)}, {"state", "stop-pending"}});
  // Only the state file has changed and the process still runs. The refresh reads "stop-pending"
  // from it and sets the buttons to match.
  form->StatusRefreshBtnClick();
  EXPECT_EQ(form->StatusPanels[0]->text(), "Poker service is stopping");
  EXPECT_TRUE(form->ServiceForceCloseBtn->isEnabled());
  EXPECT_FALSE(form->ServiceStopBtn->isEnabled());
  // A real click, not a call of the handler, so it works only because the button has been enabled.
  form->ServiceForceCloseBtn->click();
  EXPECT_EQ(form->StatusPanels[0]->text(), "Poker service is not running");
  // A process id of 0 means that no service process is left, so the forced close ended it and did
  // more than change the displayed state.
  EXPECT_EQ(GetServiceProcessId(), 0);
  EXPECT_TRUE(dialogs.Messages.empty()) << dialogs.Last().toStdString();
}
