#pragma once
// "Drovix Service Manager", Hallkeeper's main window: the service module (register, start with
// "ManualStart", stop, force-close, unregister, refresh, the console and the debug report), the
// list of the server's start-up settings with their editors, the tool buttons (shortcut, firewall,
// router, data folder, help, error log, import, export) and the status bar fed by the server's
// pipe.
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "manager/ServiceControl.h"
#include "manager/SettingList.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace hallkeeper {

class ManagerDialogs;
class TBoolForm;
class TBrowseForm;
class TDebugForm;
class TErrorLogForm;
class TFirewallForm;
class TListForm;
class TPickForm;
class TPipeClient;
class TRouterForm;

class TManagerForm : public QWidget {
 public:
  // dialogs: how the window asks and tells the operator (lives as long as the window).
  explicit TManagerForm(ManagerDialogs& dialogs, QWidget* parent = nullptr);
  ~TManagerForm() override;

  // The server program the service buttons register (the one beside the manager by default).
  void SetServerPath(const std::string& path) { serverPath_ = path; }
  const std::string& ServerPath() const { return serverPath_; }

  // Service module (each button sits in a panel of the same tag).
  QPushButton* ServiceRegisterBtn;
  QPushButton* ServiceStartBtn;
  QPushButton* LaunchBtn;
  QPushButton* DebugBtn;
  QPushButton* ServiceStopBtn;
  QPushButton* ServiceForceCloseBtn;
  QPushButton* ServiceUnregisterBtn;
  QPushButton* StatusRefreshBtn;
  QPlainTextEdit* ButtonHelp;
  // Settings.
  QTreeWidget* PropertyListView;
  QPlainTextEdit* PropertyHelp;
  // Tool buttons.
  QPushButton* ShortcutBtn;
  QPushButton* FirewallBtn;
  QPushButton* RouterBtn;
  QPushButton* FolderBtn;
  QPushButton* HelpBtn;
  QPushButton* ErrorBtn;
  QPushButton* ImportBtn;
  QPushButton* ExportBtn;
  // The status bar's three panels: the service state, then the pipe's two.
  QLabel* StatusPanels[3];

  TPipeClient* NamedPipeClient;
  TDebugForm* DebugForm;
  TErrorLogForm* ErrorLogForm;
  TListForm* ListForm;
  TBoolForm* BoolForm;
  TBrowseForm* BrowseForm;
  TPickForm* PickForm;
  TFirewallForm* FirewallForm;
  TRouterForm* RouterForm;

  SettingList Settings;
  std::string DataFolderPath;
  bool ServiceBusy = false;
  // The machine's addresses shown for LocalIP (the system's list by default).
  std::vector<std::string> LocalAddresses;

  // Start-up and life of the window.
  void DeferredStartup();
  void LoadSettings();
  TServiceState RefreshServiceStatus();

  // Service module.
  void ServiceRegisterBtnClick();
  void ServiceStartBtnClick();
  void ServiceStopBtnClick();
  void ServiceForceCloseBtnClick();
  void ServiceUnregisterBtnClick();
  void StatusRefreshBtnClick();
  void LaunchBtnClick();
  void DebugBtnClick();
  void ShowButtonHelp(int tag);

  // Settings.
  void PropertyListViewSelectItem();
  void PropertyListViewDblClick();
  void ShowSettings();
  void ImportBtnClick();
  void ExportBtnClick();

  // Tool buttons.
  void ShortcutBtnClick();
  void FolderBtnClick();
  void HelpBtnClick();
  void ErrorBtnClick();
  void FirewallBtnClick();
  void RouterBtnClick();

  // The pipe's events.
  void NamedPipeClientPipeMessage(const QByteArray& message);
  void NamedPipeClientPipeDisconnect();

  // Writes a desktop entry that opens the console's address in the default browser (the folder
  // made when missing, the file a launcher that may be run); the error text, empty on success.
  static std::string CreateUrlShortcut(const std::string& fileName, const std::string& url);
  // The server's error log of a day ("YYYY-MM-DD") in the data folder.
  static std::string ErrorLogPath(const std::string& dataFolder, const std::string& date);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Repeats { wait 100 ms with the window alive; apply the state } while `more` says so and
  // ServiceBusy stays set.
  TServiceState WaitWhile(const std::function<bool(TServiceState)>& more);
  void EditSetting(TPropRec& rec);
  QWidget* ServicePanel(QPushButton* button, int tag);

  ManagerDialogs& dialogs_;
  std::string serverPath_;
  bool shown_ = false;
};

extern const char* const kManagerVersion;  // "7.33"
extern const char* const kHelpUrl;

}  // namespace hallkeeper
