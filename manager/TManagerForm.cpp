/*
 * Runs the manager's main window, which controls the poker service, edits its settings and offers
 * tools such as import, shortcut and firewall. RefreshServiceStatus is the centre: it reads the
 * service state, enables the matching buttons and connects or drops the pipe. Service commands
 * start an action and then poll through WaitWhile until the state changes. Edits go from a list
 * row to a dialog, into Settings and back to the list. The dialogs are made once and reused, so
 * each handler fills its dialog before running it.
 */
#include "manager/TManagerForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "manager/ManagerDialogs.h"
#include "manager/ManagerJson.h"
#include "manager/SettingEdits.h"
#include "manager/SettingsFile.h"
#include "manager/TBoolForm.h"
#include "manager/TBrowseForm.h"
#include "manager/TDebugForm.h"
#include "manager/TErrorLogForm.h"
#include "manager/TFirewallForm.h"
#include "manager/TListForm.h"
#include "manager/TPickForm.h"
#include "manager/TPipeClient.h"
#include "manager/TRouterForm.h"
#include "platform/LocalAddresses.h"
#include "platform/ReadFile.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"

namespace hallkeeper {

const char* const kManagerVersion = "7.33";
const char* const kHelpUrl = "https://www.quellby.com/drovix7/help/";

namespace {

// Indexed by the Tag that ServicePanel gives each button, so the order must match serviceButtons
// in the constructor: entry 0 is Register Service and entry 7 is Refresh Status.
const char* const kButtonHelp[8] = {
    "Register Service - This button registers the poker service in this machine's service database "
    "(etc/cardhall/services), allowing it to be started with the Start Service button. To start it when the computer "
    "boots up, enable the cardhall systemd unit (systemctl enable cardhall).",
    "Start Service - This button starts the poker service, allowing you to access the Admin Console. The property "
    "editor on the right is disabled while the service is running.",
    "Launch Admin Console - This button launches the Admin Console in your default browser. The URL is the admin "
    "path on the local machine (http://localhost + the HTTP port when it is not 80 + / + the admin path). Log in with "
    "user name Administrator and the Administrator password. If the launch fails, click the Error Log button to see "
    "why.",
    "Debug - Click this button in case of site crash to retrieve stack trace of all running threads.",
    "Stop Service - This button stops the poker service, preventing both admin and player logins.",
    "Force Close Service - This button terminates the poker service in the event where a normal stop fails due to an "
    "internal error.",
    "Unregister Service - This button removes the poker service from this machine's service database "
    "(etc/cardhall/services). A start at boot up is the cardhall systemd unit's: systemctl disable cardhall ends it.",
    "Refresh Status - This button fetches the current status of the poker service and reports it on the status line "
    "at the bottom of the window.",
};

// The window size used when no usable size is stored.
const int kDesignWidth = 820;
const int kDesignHeight = 600;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The window size values, which only the manager reads and writes.
int ReadSize(const char* name, int fallback) {
  platform::RegistryKey key;
  // The key is opened for reading with a fallback at every step, so a missing key or value still
  // gives a window of normal size.
  if (!key.Open(platform::RegistryHive::LocalMachine, kRegistryKey, false)) return fallback;
  try {
    auto v = key.ReadInteger(name);
    // Accepts 1 to 99999. A stored 0 or 100000 gives the fallback, while 300 passes here and is
    // raised to the window's minimum width by Qt when the constructor resizes.
    return v && *v > 0 && *v < 100000 ? static_cast<int>(*v) : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

}  // namespace

// Builds the whole window but loads no settings; that waits for the first showEvent. The local
// addresses are read once here, so an address that appears later is not offered until the manager
// is started again.
TManagerForm::TManagerForm(ManagerDialogs& dialogs, QWidget* parent)
    : QWidget(parent), LocalAddresses(platform::LocalIPv4Addresses()), dialogs_(dialogs), serverPath_(DefaultServerPath()) {
  // FormCreate.
  setWindowTitle(QStringLiteral("Drovix Service Manager ") + kManagerVersion);
  setMinimumSize(680, 578);

  auto* serviceGroup = new QGroupBox(QStringLiteral("Service Module"), this);
  auto* serviceLayout = new QVBoxLayout(serviceGroup);
  ServiceRegisterBtn = new QPushButton(QStringLiteral("Register Service"));
  ServiceStartBtn = new QPushButton(QStringLiteral("Start Service"));
  LaunchBtn = new QPushButton(QStringLiteral("Launch Admin Console"));
  DebugBtn = new QPushButton(QStringLiteral("Debug"));
  ServiceStopBtn = new QPushButton(QStringLiteral("Stop Service"));
  ServiceForceCloseBtn = new QPushButton(QStringLiteral("Force Close Service"));
  ServiceUnregisterBtn = new QPushButton(QStringLiteral("Unregister Service"));
  StatusRefreshBtn = new QPushButton(QStringLiteral("Refresh Status"));
  QPushButton* serviceButtons[8] = {ServiceRegisterBtn, ServiceStartBtn, LaunchBtn, DebugBtn,
                                    ServiceStopBtn, ServiceForceCloseBtn, ServiceUnregisterBtn, StatusRefreshBtn};
  // The array position becomes the tag that picks the help text, so a button moved in the array
  // needs its text moved in kButtonHelp too.
  for (int tag = 0; tag < 8; ++tag) serviceLayout->addWidget(ServicePanel(serviceButtons[tag], tag));
  ButtonHelp = new QPlainTextEdit(serviceGroup);
  ButtonHelp->setReadOnly(true);
  serviceLayout->addWidget(ButtonHelp, 1);

  auto* settingsGroup = new QGroupBox(QStringLiteral("Manager Settings (double-click to edit)"), this);
  auto* settingsLayout = new QVBoxLayout(settingsGroup);
  PropertyListView = new QTreeWidget(settingsGroup);
  PropertyListView->setRootIsDecorated(false);
  PropertyListView->setUniformRowHeights(true);
  PropertyListView->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
  PropertyListView->setColumnWidth(0, 200);
  PropertyListView->setColumnWidth(1, 160);
  PropertyListView->header()->setStretchLastSection(true);
  PropertyHelp = new QPlainTextEdit(settingsGroup);
  PropertyHelp->setReadOnly(true);
  PropertyHelp->setMaximumHeight(110);
  settingsLayout->addWidget(PropertyListView, 1);
  settingsLayout->addWidget(PropertyHelp);

  ShortcutBtn = new QPushButton(QStringLiteral("Admin Shortcut"));
  FirewallBtn = new QPushButton(QStringLiteral("nftables Firewall"));
  RouterBtn = new QPushButton(QStringLiteral("Router Firewall"));
  FolderBtn = new QPushButton(QStringLiteral("Data Folder"));
  HelpBtn = new QPushButton(QStringLiteral("Help"));
  ErrorBtn = new QPushButton(QStringLiteral("Error Log"));
  ImportBtn = new QPushButton(QStringLiteral("Import"));
  ExportBtn = new QPushButton(QStringLiteral("Export"));
  struct Tool {
    QPushButton* Button;
    const char* Hint;
  };
  const Tool tools[8] = {
      {ShortcutBtn, "Create or update shortcut icon on desktop to launch admin console"},
      {FirewallBtn, "Add an nftables rule that lets the poker server's ports through this machine's firewall"},
      {RouterBtn, "Open HTTP and WS ports in local router"},
      {FolderBtn, "Display data folder"},
      {HelpBtn, "Display help file"},
      {ErrorBtn, "Show today's error log"},
      {ImportBtn, "Import manager settings from file"},
      {ExportBtn, "Export manager settings to file"},
  };
  auto* toolRow = new QHBoxLayout;
  for (const Tool& t : tools) {
    t.Button->setToolTip(QString::fromUtf8(t.Hint));
    toolRow->addWidget(t.Button);
  }

  auto* statusBar = new QHBoxLayout;
  statusBar->setSpacing(2);
  const int panelWidths[3] = {190, 250, 50};
  // The panels hold the service state, the server's load and its online time, in that order. The
  // last one has the stretch factor and takes the spare width; the others keep to their own sizes.
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel(this);
    StatusPanels[i]->setAlignment(Qt::AlignCenter);
    StatusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusPanels[i]->setMinimumWidth(panelWidths[i]);
    statusBar->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
  }

  auto* columns = new QHBoxLayout;
  columns->addWidget(serviceGroup, 0);
  columns->addWidget(settingsGroup, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns, 1);
  layout->addLayout(toolRow);
  layout->addLayout(statusBar);

  connect(ServiceRegisterBtn, &QPushButton::clicked, this, [this] { ServiceRegisterBtnClick(); });
  connect(ServiceStartBtn, &QPushButton::clicked, this, [this] { ServiceStartBtnClick(); });
  connect(LaunchBtn, &QPushButton::clicked, this, [this] { LaunchBtnClick(); });
  connect(DebugBtn, &QPushButton::clicked, this, [this] { DebugBtnClick(); });
  connect(ServiceStopBtn, &QPushButton::clicked, this, [this] { ServiceStopBtnClick(); });
  connect(ServiceForceCloseBtn, &QPushButton::clicked, this, [this] { ServiceForceCloseBtnClick(); });
  connect(ServiceUnregisterBtn, &QPushButton::clicked, this, [this] { ServiceUnregisterBtnClick(); });
  connect(StatusRefreshBtn, &QPushButton::clicked, this, [this] { StatusRefreshBtnClick(); });
  connect(ShortcutBtn, &QPushButton::clicked, this, [this] { ShortcutBtnClick(); });
  connect(FirewallBtn, &QPushButton::clicked, this, [this] { FirewallBtnClick(); });
  connect(RouterBtn, &QPushButton::clicked, this, [this] { RouterBtnClick(); });
  connect(FolderBtn, &QPushButton::clicked, this, [this] { FolderBtnClick(); });
  connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
  connect(ErrorBtn, &QPushButton::clicked, this, [this] { ErrorBtnClick(); });
  connect(ImportBtn, &QPushButton::clicked, this, [this] { ImportBtnClick(); });
  connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportBtnClick(); });
  connect(PropertyListView, &QTreeWidget::itemSelectionChanged, this, [this] { PropertyListViewSelectItem(); });
  connect(PropertyListView, &QTreeWidget::itemDoubleClicked, this, [this] { PropertyListViewDblClick(); });

  // The dialogs are children of this window, so Qt deletes them with it. They keep their contents
  // between runs, which is why the handlers set title and values each time.
  DebugForm = new TDebugForm(dialogs_, this);
  ErrorLogForm = new TErrorLogForm(this);
  ListForm = new TListForm(this);
  BoolForm = new TBoolForm(this);
  BrowseForm = new TBrowseForm(dialogs_, this);
  PickForm = new TPickForm(this);
  FirewallForm = new TFirewallForm(dialogs_, this);
  RouterForm = new TRouterForm(dialogs_, this);

  // Both sizes are applied before the move, since centring uses the window's rectangle as it
  // stands after the resize.
  resize(ReadSize("ManagerWidth", kDesignWidth), ReadSize("ManagerHeight", kDesignHeight));
  if (QScreen* screen = QApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());

  // Nothing connects yet: RefreshServiceStatus opens the pipe when it finds the service running.
  // The handlers write to the status panels and the debug form, both of which exist by now.
  NamedPipeClient = new TPipeClient(this);
  NamedPipeClient->SetPipeName(QString::fromUtf8(kPipeName));
  connect(NamedPipeClient, &TPipeClient::PipeMessage, this, [this](const QByteArray& m) { NamedPipeClientPipeMessage(m); });
  connect(NamedPipeClient, &TPipeClient::PipeDisconnect, this, [this] { NamedPipeClientPipeDisconnect(); });
}

TManagerForm::~TManagerForm() = default;

// Wraps a service button in a frame and puts the same tag and event filter on both, so that
// pointing at the narrow margin around the button shows its help as well. The frame gets its
// parent when the caller adds it to the layout.
QWidget* TManagerForm::ServicePanel(QPushButton* button, int tag) {
  auto* panel = new QFrame;
  panel->setProperty("Tag", tag);
  button->setProperty("Tag", tag);
  auto* l = new QHBoxLayout(panel);
  l->setContentsMargins(2, 2, 2, 2);
  l->addWidget(button);
  panel->installEventFilter(this);
  button->installEventFilter(this);
  return panel;
}

bool TManagerForm::eventFilter(QObject* watched, QEvent* event) {
  // An object without the property gives an invalid QVariant. Testing for that matters, because
  // toInt would turn it into 0, the tag of Register Service.
  QVariant tag = watched->property("Tag");
  if (tag.isValid()) {
    switch (event->type()) {
      case QEvent::Enter:
      case QEvent::FocusIn: ShowButtonHelp(tag.toInt()); break;
      case QEvent::Leave:
      case QEvent::FocusOut: ButtonHelp->clear(); break;
      default: break;
    }
  }
  // The event is passed on after the help is updated, so hover and focus still work as usual on
  // the button.
  return QWidget::eventFilter(watched, event);
}

void TManagerForm::ShowButtonHelp(int tag) {
  // The range test keeps a wrong tag from reading outside the eight help texts.
  if (tag >= 0 && tag < 8) ButtonHelp->setPlainText(QString::fromUtf8(kButtonHelp[tag]));
}

void TManagerForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window can be shown more than once, for example after being hidden. The flag makes the
  // settings load on the first showing, while the status is refreshed on each one.
  if (!shown_) {
    shown_ = true;
    // The settings load once the window is on the screen.
    QTimer::singleShot(0, this, [this] { DeferredStartup(); });
  }
  RefreshServiceStatus();
}

void TManagerForm::closeEvent(QCloseEvent* event) {
  // The size is stored among the manager's machine-wide settings, so it is written just when the
  // program has administrator rights.
  if (IsUserAnAdmin()) {
    SettingList::WriteSetting("ManagerWidth", std::to_string(width()));
    SettingList::WriteSetting("ManagerHeight", std::to_string(height()));
    // Clearing the flag ends a WaitWhile loop that is still polling when the window closes.
    ServiceBusy = false;
  }
  event->accept();
}

void TManagerForm::DeferredStartup() {
  // Without administrator rights LoadSettings is not called, so the property list stays empty and
  // the user is told how to start the program again.
  if (IsUserAnAdmin()) {
    LoadSettings();
  } else {
    dialogs_.Error(this, QStringLiteral("This program requires administrator rights. Relaunch it as root (with sudo)."));
  }
}

// ---- Service module ----

TServiceState TManagerForm::RefreshServiceStatus() {
  // Each call sets all the state-dependent buttons from one reading of the state. A state with no
  // match, such as ssUnknown, leaves the service buttons disabled except Refresh Status.
  TServiceState state = QueryServiceState();
  // The list's enabled flag also serves as a lock: PropertyListViewDblClick and ImportBtnClick
  // test it and refuse to change settings while the service runs.
  PropertyListView->setEnabled(state != ssRunning);
  PropertyHelp->setEnabled(state != ssRunning);
  ServiceRegisterBtn->setEnabled(state == ssNotRegistered);
  ServiceStartBtn->setEnabled(state == ssNotRunning);
  ServiceUnregisterBtn->setEnabled(state == ssNotRunning);
  LaunchBtn->setEnabled(state == ssRunning);
  DebugBtn->setEnabled(state == ssRunning);
  ServiceStopBtn->setEnabled(state == ssRunning);
  ServiceForceCloseBtn->setEnabled(state == ssStopping);
  StatusRefreshBtn->setEnabled(true);
  StatusPanels[0]->setText(QStringLiteral("Poker service is ") + QString::fromUtf8(ServiceStatusText(state)));
  // The pipe follows the service. It is dropped once the service has stopped and opened once it
  // runs; in the states between, such as ssStopping, it is left as it is. The Connected tests keep
  // repeated polls from connecting again.
  if (state == ssNotRunning && NamedPipeClient->Connected()) NamedPipeClient->Disconnect(true);
  if (state == ssRunning && !NamedPipeClient->Connected()) NamedPipeClient->Connect(1000);
  return state;
}

// Polls the service until the predicate returns false or something clears ServiceBusy, and returns
// the last state seen. The body runs before the first test, so there is at least one pause and one
// refresh.
TServiceState TManagerForm::WaitWhile(const std::function<bool(TServiceState)>& more) {
  ServiceBusy = true;
  TServiceState state;
  do {
    // A local event loop makes the 100 millisecond pause, so the window keeps painting and taking
    // clicks. Handlers can therefore run in the middle of a wait, and that is how a click can
    // cancel it.
    QEventLoop pause;
    QTimer::singleShot(100, &pause, &QEventLoop::quit);
    pause.exec();
    state = RefreshServiceStatus();
  } while (more(state) && ServiceBusy);
  ServiceBusy = false;
  return state;
}

void TManagerForm::ServiceRegisterBtnClick() {
  // A click while a wait is running ends that wait and does nothing else. What was already asked
  // of the service is not undone.
  if (ServiceBusy) {
    ServiceBusy = false;
    return;
  }
  if (!IsUserAnAdmin()) {
    dialogs_.Error(this, QStringLiteral("This function requires administrator rights: run Hallkeeper as root (with sudo)."));
    return;
  }
  std::string error;
  // The second argument chooses the action: true registers the server here, and false unregisters
  // it in ServiceUnregisterBtnClick.
  if (!RunServerSwitch(serverPath_, true, error)) {
    dialogs_.Error(this, QStringLiteral("Error registering service: ") + Q(serverPath_) +
                             (error.empty() ? QString() : QStringLiteral("\n") + Q(error)));
    RefreshServiceStatus();
    return;
  }
  // Any state other than ssNotRegistered ends the wait, since it shows that the service is now
  // known.
  WaitWhile([](TServiceState s) { return s == ssNotRegistered; });
  // Written once the service exists: its description is a field of the service's file.
  WriteServiceDescription(error);
  RefreshServiceStatus();
}

void TManagerForm::ServiceStartBtnClick() {
  if (ServiceBusy) {
    ServiceBusy = false;
    return;
  }
  // Checked before the service is touched: two listeners cannot share a port, so a clash is
  // reported here and no start is tried.
  if (!PortsUnique(Settings)) {
    dialogs_.Error(this, QStringLiteral("All 4 ports must have unique values"));
    return;
  }
  std::string error;
  // These two states get their own messages and return before a start is attempted; the others go
  // on to StartServiceManual.
  switch (QueryServiceState()) {
    case ssUnknown: dialogs_.Error(this, QStringLiteral("Error opening service manager")); return;
    case ssNotRegistered: dialogs_.Error(this, QStringLiteral("Service not found: Drovix7")); return;
    default: break;
  }
  if (!StartServiceManual(error)) {
    dialogs_.Error(this, QStringLiteral("Error starting service") + (error.empty() ? QString() : ": " + Q(error)));
    RefreshServiceStatus();
    return;
  }
  // A start that fails ends with the service stopped and its reason reported: the wait ends there
  // too, and the reason is shown, rather than waiting for a running state that cannot come.
  std::string failure;
  // The predicate has a side effect: it stores the failure reason for use after the wait. A poll
  // that finds the service stopped with an empty reason keeps waiting, as the service may not have
  // left its old state yet. With a reason present the predicate returns false and the loop ends.
  WaitWhile([&failure](TServiceState s) {
    if (s == ssNotRunning) failure = ServiceStartFailure();
    return s != ssRunning && failure.empty();
  });
  if (!failure.empty()) dialogs_.Error(this, QStringLiteral("Error starting service: ") + Q(failure));
  RefreshServiceStatus();
}

void TManagerForm::ServiceStopBtnClick() {
  if (ServiceBusy) {
    ServiceBusy = false;
    return;
  }
  // The state is read afresh, because the buttons reflect the last refresh and the service may
  // have changed since then.
  switch (QueryServiceState()) {
    case ssUnknown: dialogs_.Error(this, QStringLiteral("Error opening service manager")); return;
    case ssNotRegistered: dialogs_.Error(this, QStringLiteral("Service not found: Drovix7")); return;
    default: break;
  }
  std::string error;
  if (!RequestServiceStop(error)) {
    dialogs_.Error(this, QStringLiteral("Error stopping service") + (error.empty() ? QString() : ": " + Q(error)));
    RefreshServiceStatus();
    return;
  }
  // Passing through ssStopping keeps the wait going, and that refresh also enables Force Close
  // Service. If the service never reaches ssNotRunning, Refresh Status ends the wait.
  WaitWhile([](TServiceState s) { return s != ssNotRunning; });
  RefreshServiceStatus();
}

void TManagerForm::ServiceForceCloseBtnClick() {
  // A process id of 0 means there is no process to end. ServiceBusy is not tested here, so the
  // button also works during the wait of ServiceStopBtnClick. The wait started below then runs
  // inside that one and leaves ServiceBusy false, which ends the outer wait after its next poll.
  if (GetServiceProcessId() == 0) return;
  std::string error;
  if (TerminateServiceProcess(error)) WaitWhile([](TServiceState s) { return s == ssStopping; });
}

void TManagerForm::ServiceUnregisterBtnClick() {
  if (ServiceBusy) {
    ServiceBusy = false;
    return;
  }
  if (!IsUserAnAdmin()) {
    dialogs_.Error(this, QStringLiteral("This function requires administrator rights: run Hallkeeper as root (with sudo)."));
    return;
  }
  std::string error;
  if (!RunServerSwitch(serverPath_, false, error)) {
    dialogs_.Error(this, QStringLiteral("Error unregistering service") +
                             (error.empty() ? QString() : QStringLiteral("\n") + Q(error)));
    RefreshServiceStatus();
    return;
  }
  // A registered, stopped service reports ssNotRunning, so the wait lasts until that state is
  // gone.
  WaitWhile([](TServiceState s) { return s == ssNotRunning; });
  RefreshServiceStatus();
}

void TManagerForm::StatusRefreshBtnClick() {
  // This button stays enabled in every state, which makes it the general way out of a wait that
  // does not end by itself.
  ServiceBusy = false;
  RefreshServiceStatus();
}

void TManagerForm::LaunchBtnClick() {
  // The address is built from the settings in memory, so an edited port or admin path is used at
  // once.
  QString url = Q(AdminConsoleUrl(Settings));
  if (!dialogs_.OpenUrl(url)) dialogs_.Error(this, QStringLiteral("Error launching default web browser for URL: ") + url);
}

void TManagerForm::DebugBtnClick() {
  // The request goes out first and the answer comes back later as a PipeMessage signal. Its
  // handler replaces "Loading..." while the dialog is open; without an answer that text stays.
  NamedPipeClient->Write("{\"Command\":\"Debug\"}");
  DebugForm->Memo->setPlainText(QStringLiteral("Loading..."));
  dialogs_.RunModal(*DebugForm);
}

// ---- The pipe ----

void TManagerForm::NamedPipeClientPipeMessage(const QByteArray& message) {
  // Handles one message as one JSON object. Its Command chooses between a debug report and a
  // status line, compared without regard to case; other commands are ignored.
  NameValues pairs = ParseJsonObject(std::string_view(message.constData(), static_cast<size_t>(message.size())), false);
  QString command = Q(ValueOf(pairs, "Command"));
  if (command.compare(QStringLiteral("Debug"), Qt::CaseInsensitive) == 0) {
    QString report = Q(ValueOf(pairs, "Report"));
    // The pairs are replaced before the single carriage returns. In the other order "a\r\nb" would
    // become "a\n\nb" and show an empty line between the two.
    report.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    report.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    DebugForm->Memo->setPlainText(report);
  } else if (command.compare(QStringLiteral("Status"), Qt::CaseInsensitive) == 0) {
    // With Threads 12, CPU 3 and Memory 20480 the panel reads "Thr: 12, Cpu: 3%, Mem: 20480 kb".
    // The values are shown as the server sent them, without any conversion.
    StatusPanels[1]->setText(QStringLiteral("Thr: ") + Q(ValueOf(pairs, "Threads")) + QStringLiteral(", Cpu: ") +
                             Q(ValueOf(pairs, "CPU")) + QStringLiteral("%, Mem: ") + Q(ValueOf(pairs, "Memory")) +
                             QStringLiteral(" kb"));
    StatusPanels[2]->setText(ValueOf(pairs, "Running") == "Yes" ? QStringLiteral("Online: ") + Q(ValueOf(pairs, "UpTime"))
                                                                 : QStringLiteral("Status: Offline"));
  }
}

void TManagerForm::NamedPipeClientPipeDisconnect() {
  // Both panels are overwritten so that the last figures received do not look current after the
  // connection has gone.
  StatusPanels[1]->setText(QStringLiteral("Disconnected"));
  StatusPanels[2]->setText(QStringLiteral("Disconnected"));
}

// ---- Settings ----

void TManagerForm::LoadSettings() {
  ServiceBusy = false;
  DataFolderPath = LoadDataFolderPath();
  Settings.Load();
  ShowSettings();
  // Selecting the first row fires itemSelectionChanged, which fills the help box.
  if (PropertyListView->topLevelItemCount() > 0) PropertyListView->setCurrentItem(PropertyListView->topLevelItem(0));
}

void TManagerForm::ShowSettings() {
  // The row number is remembered rather than the item, because clear() deletes the items. It is -1
  // when nothing is selected, and then no row is selected again after the refill.
  int current = PropertyListView->currentItem() ? PropertyListView->indexOfTopLevelItem(PropertyListView->currentItem()) : -1;
  PropertyListView->clear();
  // One row is added for each record, in the same order. The selection and double-click handlers
  // rely on this when they use the row number as an index into Records().
  for (const TPropRec& rec : Settings.Records()) {
    auto* item = new QTreeWidgetItem(PropertyListView);
    item->setText(0, Q(rec.PropName));
    item->setText(1, Q(DisplayValue(rec, LocalAddresses)));
  }
  if (current >= 0 && current < PropertyListView->topLevelItemCount())
    PropertyListView->setCurrentItem(PropertyListView->topLevelItem(current));
}

void TManagerForm::PropertyListViewSelectItem() {
  int row = PropertyListView->currentItem() ? PropertyListView->indexOfTopLevelItem(PropertyListView->currentItem()) : -1;
  // The selection can be empty while the list is being cleared and filled, so -1 has to be
  // accepted here.
  if (row < 0 || row >= static_cast<int>(Settings.size())) return;
  const TPropRec& rec = Settings.Records()[row];
  PropertyHelp->setPlainText(Q(rec.PropName + " - " + rec.Help));
}

void TManagerForm::PropertyListViewDblClick() {
  int row = PropertyListView->currentItem() ? PropertyListView->indexOfTopLevelItem(PropertyListView->currentItem()) : -1;
  if (row < 0 || row >= static_cast<int>(Settings.size()) || !PropertyListView->isEnabled()) return;
  // EditSetting works on the record itself. The list is rebuilt afterwards even if the edit was
  // cancelled, which keeps the same row selected.
  EditSetting(Settings.Records()[row]);
  ShowSettings();
}

void TManagerForm::EditSetting(TPropRec& rec) {
  const QString label = Q(rec.PropName);
  const std::string& name = rec.Name;
  if (name == "AdminHash") {
    // The prompt starts empty because the stored value is a hash, which cannot be turned back into
    // the password.
    auto typed = dialogs_.Prompt(this, label, QString(), true);
    if (!typed) return;
    // An accepted empty entry clears the setting and is not hashed; a hash of empty text would
    // look like a password that had been set.
    Settings.Set(name, typed->isEmpty() ? std::string() : MakeAdminHash(typed->toStdString()));
  } else if (name == "AdminWhitelist") {
    ListForm->setWindowTitle(label);
    // The stored list is split into one entry a line for editing and joined again on acceptance.
    ListForm->ListBox->setPlainText(Q(ListToLines(rec.Value)));
    if (dialogs_.RunModal(*ListForm) == QDialog::Accepted)
      Settings.Set(name, LinesToList(ListForm->ListBox->toPlainText().toStdString()));
  } else if (name == "SSL" || name == "SSLRedirect") {
    // The form is shared by both settings, so one button is checked before each run. The radio
    // buttons have the same parent and exclude each other, so reading YesRB afterwards is enough.
    BoolForm->setWindowTitle(label);
    (IsYes(rec.Value) ? BoolForm->YesRB : BoolForm->NoRB)->setChecked(true);
    if (dialogs_.RunModal(*BoolForm) == QDialog::Accepted) Settings.Set(name, BoolForm->YesRB->isChecked() ? "Yes" : "No");
  } else if (name == "SSLKey" || name == "SSLCert" || name == "SSLRoot") {
    BrowseForm->setWindowTitle(label);
    BrowseForm->EditBox->setText(Q(rec.Value));
    if (dialogs_.RunModal(*BrowseForm) == QDialog::Accepted) Settings.Set(name, BrowseForm->EditBox->text().toStdString());
  } else if (name == "LocalIP") {
    PickForm->setWindowTitle(label);
    // Rows left from the previous run must go first, or the addresses would be listed twice.
    PickForm->PickListBox->clear();
    for (const PickChoice& c : LocalIPChoices(rec.Value, LocalAddresses)) {
      auto* item = new QListWidgetItem(Q(c.Text), PickForm->PickListBox);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(c.Checked ? Qt::Checked : Qt::Unchecked);
    }
    if (dialogs_.RunModal(*PickForm) != QDialog::Accepted) return;
    std::vector<PickChoice> picked;
    // The choices are read back from the rows, text and check mark together, and
    // LocalIPFromChoices turns them into one value or an error.
    for (int i = 0; i < PickForm->PickListBox->count(); ++i) {
      QListWidgetItem* item = PickForm->PickListBox->item(i);
      picked.push_back({item->text().toStdString(), item->checkState() == Qt::Checked});
    }
    std::string error;
    std::string value = LocalIPFromChoices(picked, error);
    if (!error.empty())
      dialogs_.Error(this, Q(error));
    else
      Settings.Set(name, value);
  } else {
    // AdminPath, AdminTimeout, the four ports and SSLPassword: a prompt with the current value.
    auto typed = dialogs_.Prompt(this, label, Q(rec.Value), false);
    if (!typed) return;
    std::string stored;
    // The check reports a problem through its result and puts the text to be saved in stored,
    // which may differ from what was typed.
    std::string error = CheckPromptedValue(name, typed->toStdString(), stored);
    if (!error.empty())
      dialogs_.Error(this, Q(error));
    else
      Settings.Set(name, stored);
  }
}

void TManagerForm::ExportBtnClick() {
  QString file = dialogs_.SaveFileName(this, QStringLiteral("Export Manager Settings"),
                                       QStringLiteral("Text Files (*.txt);;All Files (*)"), QStringLiteral("txt"));
  // An empty name means the save dialog was cancelled, which is not an error.
  if (file.isEmpty()) return;
  std::string error = ExportSettingsFile(Settings, file.toStdString());
  if (!error.empty())
    dialogs_.Error(this, Q(error));
  else
    dialogs_.Information(this, QStringLiteral("Manager settings exported to ") + file);
}

void TManagerForm::ImportBtnClick() {
  // The list is disabled while the service runs, so its flag stands for the state at the last
  // refresh.
  if (!PropertyListView->isEnabled()) {
    dialogs_.Information(this, QStringLiteral("Poker service must be stopped before importing settings"));
    return;
  }
  QString file = dialogs_.OpenFileName(this, QStringLiteral("Import Manager Settings"),
                                       QStringLiteral("Text Files (*.txt);;All Files (*)"));
  if (file.isEmpty()) return;
  std::string bytes;
  // The result is 0 on success and otherwise a system error number, which strerror turns into
  // text.
  if (int err = platform::ReadWholeFile(file.toStdString(), bytes, 1 << 20)) {
    dialogs_.Error(this, file + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err)));
    return;
  }
  ImportResult result = ImportSettingsText(bytes, Settings);
  // This result returns before the list is rebuilt. The other results go on to ShowSettings, and
  // the message tells whether any settings were taken over.
  if (result == ImportResult::NotSettingsFile) {
    dialogs_.Error(this, file + QStringLiteral(" is not a valid Manager Settings file"));
    return;
  }
  ShowSettings();
  dialogs_.Information(this, result == ImportResult::Imported ? QStringLiteral("Manager settings imported")
                                                              : QStringLiteral("No settings found"));
}

// ---- Tool buttons ----

namespace {

// A desktop entry's Exec argument: quoted, with the characters the quoting and the entry's own
// escapes give a meaning written so that they stand for themselves ("%" starts a field code).
std::string ExecArgument(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Control characters are dropped, since a line break would end the Exec line early. The cast
    // matters where char is signed: bytes of UTF-8 text from 0x80 up would otherwise be negative,
    // count as less than 0x20 and be lost.
    if (static_cast<unsigned char>(c) < 0x20) continue;
    // Two layers are undone when the entry is read: the file's string escapes first, then the
    // quoting of the argument. So a$b is written as a\\$b, becomes a\$b after the first step and
    // a$b after the second. A backslash needs four for the same reason.
    if (c == '"' || c == '`' || c == '$') out += "\\\\" + std::string(1, c);  // "\\$" in the file
    else if (c == '\\') out += "\\\\\\\\";                                     // "\\\\" in the file
    else if (c == '%') out += "%%";
    else out += c;
  }
  return out + "\"";
}

}  // namespace

// Writes the launcher file and returns an empty string on success or the reason for the failure.
// The folder is made first if it is missing.
std::string TManagerForm::CreateUrlShortcut(const std::string& fileName, const std::string& url) {
  const QFileInfo info(Q(fileName));
  if (!QDir().mkpath(info.absolutePath())) return "The folder " + info.absolutePath().toStdString() + " cannot be made";
  // The old file is removed rather than overwritten. If the path is a symbolic link, the link goes
  // and the file it points to is left unchanged.
  QFile::remove(info.absoluteFilePath());
  QFile out(info.absoluteFilePath());
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return out.errorString().toStdString();
  // A launcher that opens the console in the default browser; the desktop starts only launchers
  // that may be run.
  const QByteArray text = QByteArray("[Desktop Entry]\nType=Application\nVersion=1.0\nName=RO7 Vuriz\n") +
                          "Comment=The administration console\nIcon=web-browser\nTerminal=false\nExec=xdg-open " +
                          QByteArray::fromStdString(ExecArgument(url)) + "\n";
  // A write that stores fewer bytes than the text holds counts as a failure, since a cut-off entry
  // would not start the browser.
  if (out.write(text) != text.size()) return out.errorString().toStdString();
  out.close();
  // The execute bits are added to the permissions the file already has, so its read and write bits
  // stay as they were.
  if (!out.setPermissions(out.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser)) return out.errorString().toStdString();
  return {};
}

void TManagerForm::ShortcutBtnClick() {
  if (!dialogs_.Confirm(this, QStringLiteral("This will create a shortcut icon on your desktop to launch the Admin "
                                             "Console in your default browser. Run it again after making any changes "
                                             "to the Admin Path or the HTTP Port setting to update the link.")))
    return;
  // The user's desktop folder (made when missing) and the launcher in it.
  const std::string desktop = platform::UserDesktopFolder();
  if (desktop.empty()) {
    dialogs_.Information(this, QStringLiteral("Error creating shortcut: no home folder is known"));
    return;
  }
  QString file = Q(desktop) + QStringLiteral("/RO7 Vuriz.desktop");
  // Tested before the launcher is written, because afterwards the file exists in both cases and
  // "updated" could not be told from "created".
  bool existed = QFileInfo::exists(file);
  std::string error = CreateUrlShortcut(file.toStdString(), AdminConsoleUrl(Settings));
  dialogs_.Information(this, !error.empty() ? QStringLiteral("Error creating shortcut: ") + Q(error)
                             : existed      ? QStringLiteral("RO7 Vuriz shortcut updated")
                                            : QStringLiteral("RO7 Vuriz shortcut created"));
}

void TManagerForm::FolderBtnClick() { dialogs_.OpenUrl(Q(DataFolderPath)); }

void TManagerForm::HelpBtnClick() {
  if (!dialogs_.OpenUrl(QString::fromUtf8(kHelpUrl))) dialogs_.Error(this, QStringLiteral("Error loading default web browser"));
}

std::string TManagerForm::ErrorLogPath(const std::string& dataFolder, const std::string& date) {
  // The folder must already end in a slash, as none is added: "/srv/data/" gives
  // "/srv/data/Logs/ErrorLog" followed by the date and ".txt".
  return dataFolder + "Logs/ErrorLog" + date + ".txt";
}

void TManagerForm::ErrorBtnClick() {
  QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
  std::string path = ErrorLogPath(DataFolderPath, date.toStdString());
  std::string bytes;
  // The empty folder is tested first; without that, the path would start at "Logs/" and be looked
  // up in the current directory. A log that cannot be read gets the same message as one that does
  // not exist.
  if (DataFolderPath.empty() || platform::ReadWholeFile(path, bytes) != 0) {
    dialogs_.Information(this, QStringLiteral("No error log found for today. Use the Data Folder button to check the "
                                              "Logs folder for older files."));
    return;
  }
  QString text = Q(DecodeTextFile(bytes));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  ErrorLogForm->setWindowTitle(QStringLiteral("Error Log for ") + date);
  ErrorLogForm->Memo->clear();
  ErrorLogForm->Memo->setPlainText(text);
  dialogs_.RunModal(*ErrorLogForm);
}

void TManagerForm::FirewallBtnClick() {
  std::vector<int> ports;
  // The order is HTTP, WS, HTTPS, WSS. atoi gives 0 for an empty or non-numeric value, so such a
  // port reaches the form as 0.
  for (const char* name : {"HTTPPort", "WSPort", "HTTPSPort", "WSSPort"}) ports.push_back(std::atoi(Settings.Value(name).c_str()));
  FirewallForm->SetValues(serverPath_, ports);
  dialogs_.RunModal(*FirewallForm);
}

void TManagerForm::RouterBtnClick() {
  // The ports go over as text together with the SSL setting, read afresh at each click so that the
  // reused form shows the latest edits.
  RouterForm->SetValues(Settings.Value("HTTPPort"), Settings.Value("WSPort"), Settings.Value("HTTPSPort"),
                        Settings.Value("WSSPort"), Settings.Value("SSL"));
  dialogs_.RunModal(*RouterForm);
}

}  // namespace hallkeeper
