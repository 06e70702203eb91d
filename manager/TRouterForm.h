#pragma once
// "Router Port Forwarding - Universal Plug and Play (UPnP)": the router's port mappings, with the
// server's own ports proposed, manual entries and removal.
#include <QDialog>

#include <string>
#include <vector>

#include "manager/UpnpRouter.h"

class QLabel;
class QTreeWidget;

namespace hallkeeper {

class ManagerDialogs;
class TAddDXEntryForm;
class TAddEntryForm;

class TRouterForm : public QDialog {
 public:
  TRouterForm(ManagerDialogs& dialogs, QWidget* parent = nullptr);

  // HTTPPort, WSPort, HTTPSPort, WSSPort and SSL of the settings, before the form is shown.
  void SetValues(const std::string& http, const std::string& ws, const std::string& https, const std::string& wss,
                 const std::string& ssl);

  bool LoadPortMappings();
  bool AddPortMapping(int externalPort, int internalPort, bool enabled, const std::string& internalClient,
                      const std::string& protocol, const std::string& description);
  bool RemovePortMapping(int externalPort, const std::string& protocol);

  void DeferredRefresh();
  void RefreshBtnClick();
  void AddDXBtnClick();
  void AddManualBtnClick();
  void RemoveBtnClick();

  QTreeWidget* UPnPList;
  QLabel* StatusPanel;
  TAddEntryForm* AddEntryForm;
  TAddDXEntryForm* AddDXEntryForm;
  UpnpRouter Router;
  std::vector<TEntry> EntryList;
  // The machine's addresses offered as internal addresses (the system's list by default).
  std::vector<std::string> LocalAddresses;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowEntries();

  ManagerDialogs& dialogs_;
  std::string values_[5];
};

}  // namespace hallkeeper
