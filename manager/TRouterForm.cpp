/*
 * Shows the router's port mappings in a table and changes them through Router. Each showing of the
 * form queues a load, and every add or removal ends in another, so the table is rebuilt from the
 * router's answer and not patched locally. Table row i stands for EntryList[i], which removal
 * depends on. SetValues has to come before the server's own ports are proposed. The router calls
 * run on the window's thread and hold it until they return.
 */
#include "manager/TRouterForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "manager/ManagerDialogs.h"
#include "manager/TAddDXEntryForm.h"
#include "manager/TAddEntryForm.h"
#include "platform/LocalAddresses.h"

namespace hallkeeper {

// LocalAddresses is read once, here; an address the machine gains later is not offered unless the
// field is set again.
TRouterForm::TRouterForm(ManagerDialogs& dialogs, QWidget* parent)
    : QDialog(parent), LocalAddresses(platform::LocalIPv4Addresses()), dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("Router Port Forwarding - Universal Plug and Play (UPnP)"));
  resize(700, 400);
  UPnPList = new QTreeWidget(this);
  UPnPList->setRootIsDecorated(false);
  UPnPList->setUniformRowHeights(true);
  UPnPList->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("Ext Port"), QStringLiteral("Int Port"),
                             QStringLiteral("Protocol"), QStringLiteral("Ext IP"), QStringLiteral("Int IP"),
                             QStringLiteral("Status")});
  // One width for each header label, in the same order; together they take 620 of the 700 pixels.
  const int widths[7] = {150, 70, 70, 60, 100, 100, 70};
  for (int i = 0; i < 7; ++i) UPnPList->setColumnWidth(i, widths[i]);
  StatusPanel = new QLabel(this);
  AddEntryForm = new TAddEntryForm(dialogs, this);
  AddDXEntryForm = new TAddDXEntryForm(dialogs, this);
  auto* refresh = new QPushButton(QStringLiteral("Refresh List"), this);
  auto* addDX = new QPushButton(QStringLiteral("Add Drovix Ports"), this);
  auto* addManual = new QPushButton(QStringLiteral("Add Manual Entry"), this);
  auto* remove = new QPushButton(QStringLiteral("Remove Selected Entry"), this);
  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {refresh, addDX, addManual, remove}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(UPnPList, 1);
  layout->addLayout(buttons);
  layout->addWidget(StatusPanel);
  connect(refresh, &QPushButton::clicked, this, [this] { RefreshBtnClick(); });
  connect(addDX, &QPushButton::clicked, this, [this] { AddDXBtnClick(); });
  connect(addManual, &QPushButton::clicked, this, [this] { AddManualBtnClick(); });
  connect(remove, &QPushButton::clicked, this, [this] { RemoveBtnClick(); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// The positions matter: AddDXBtnClick reads the ports from 0 to 3 and the SSL setting from 4.
void TRouterForm::SetValues(const std::string& http, const std::string& ws, const std::string& https,
                            const std::string& wss, const std::string& ssl) {
  values_[0] = http;
  values_[1] = ws;
  values_[2] = https;
  values_[3] = wss;
  values_[4] = ssl;
}

// Runs at every showing, so reopening the form reads the router again. Giving the timer this
// object as its context cancels the load if the form is destroyed first.
void TRouterForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The list loads once the form is on the screen: discovery takes a moment.
  QTimer::singleShot(0, this, [this] { DeferredRefresh(); });
}

void TRouterForm::DeferredRefresh() {
  // By the time the message appears, the table and the status text have already been redrawn.
  if (!LoadPortMappings())
    dialogs_.Error(this, QStringLiteral("Error accessing Universal Plug and Play interface. Please check to see if "
                                        "your router supports UPnP and has it enabled, and that this computer's "
                                        "firewall (nftables or ufw) lets the router's answers to UPnP discovery "
                                        "(UDP port 1900) in."));
}

void TRouterForm::RefreshBtnClick() { LoadPortMappings(); }

bool TRouterForm::LoadPortMappings() {
  StatusPanel->setText(QStringLiteral("Loading..."));
  // The router call below blocks the event loop, so without this the "Loading..." text would not
  // be painted before the answer is in.
  QApplication::processEvents();
  bool ok = Router.LoadPortMappings(EntryList);
  // Drawn after a failure too: Router empties EntryList first, so the table then shows nothing, or
  // just the entries read before the error, and never the previous list.
  ShowEntries();
  return ok;
}

// Adds the items in EntryList's order and leaves sorting off. Sorting the table would break the
// match between row and index, and RemoveBtnClick would then delete another mapping.
void TRouterForm::ShowEntries() {
  UPnPList->clear();
  for (const TEntry& e : EntryList) {
    auto* item = new QTreeWidgetItem(UPnPList);
    item->setText(0, QString::fromStdString(e.Desc));
    item->setText(1, QString::number(e.ExtPort));
    item->setText(2, QString::number(e.IntPort));
    item->setText(3, QString::fromStdString(e.Protocol));
    item->setText(4, QString::fromStdString(e.ExtIP));
    item->setText(5, QString::fromStdString(e.IntIP));
    item->setText(6, e.Enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
  }
  StatusPanel->setText(QStringLiteral("UPnP entries found in your router: %1").arg(EntryList.size()));
}

// Passes the request on without reloading, so that a caller can add several mappings and refresh
// once.
bool TRouterForm::AddPortMapping(int externalPort, int internalPort, bool enabled, const std::string& internalClient,
                                 const std::string& protocol, const std::string& description) {
  return Router.AddPortMapping(externalPort, internalPort, enabled, internalClient, protocol, description);
}

bool TRouterForm::RemovePortMapping(int externalPort, const std::string& protocol) {
  return Router.RemovePortMapping(externalPort, protocol);
}

void TRouterForm::RemoveBtnClick() {
  // Having no current item gives -1, which the range check below turns into the "No entry
  // selected" message.
  int row = UPnPList->currentItem() ? UPnPList->indexOfTopLevelItem(UPnPList->currentItem()) : -1;
  if (row < 0 || row >= static_cast<int>(EntryList.size())) {
    dialogs_.Error(this, QStringLiteral("No entry selected"));
    return;
  }
  // The router identifies a mapping by its external port and protocol, so TCP 8080 and UDP 8080
  // are separate entries and both values are needed.
  if (!RemovePortMapping(EntryList[row].ExtPort, EntryList[row].Protocol))
    dialogs_.Error(this, QStringLiteral("Error accessing UPnP interface"));
  // Reloaded after a failed removal as well, so the table shows what the router really holds.
  LoadPortMappings();
}

void TRouterForm::AddManualBtnClick() {
  AddEntryForm->Prepare(LocalAddresses);
  // Cancelling returns before the router is contacted, and the list stays as it was.
  if (dialogs_.RunModal(*AddEntryForm) != QDialog::Accepted) return;
  // The external port goes first, then the internal one. Only the exact text "Yes" adds the
  // mapping enabled; with any other choice it is added disabled.
  bool ok = AddPortMapping(AddEntryForm->ExtPortEdit->text().trimmed().toInt(),
                           AddEntryForm->IntPortEdit->text().trimmed().toInt(),
                           AddEntryForm->EnabledCB->currentText() == QStringLiteral("Yes"),
                           AddEntryForm->IntIPCB->currentText().trimmed().toStdString(),
                           AddEntryForm->ProtocolCB->currentText().toStdString(),
                           AddEntryForm->DescEdit->text().toStdString());
  if (!ok) dialogs_.Error(this, QStringLiteral("Error adding new entry"));
  LoadPortMappings();
}

void TRouterForm::AddDXBtnClick() {
  // The comparison is exact: "yes" or an empty value counts as no SSL.
  const bool ssl = values_[4] == "Yes";
  // With SSL set to "No", the HTTP and WS rows carry true and the HTTPS and WSS rows false; all
  // four rows are still handed to the form.
  const TAddDXEntryForm::Row rows[4] = {{"Drovix HTTP", values_[0], true},
                                        {"Drovix WS", values_[1], true},
                                        {"Drovix HTTPS", values_[2], ssl},
                                        {"Drovix WSS", values_[3], ssl}};
  AddDXEntryForm->Prepare(rows, LocalAddresses);
  if (dialogs_.RunModal(*AddDXEntryForm) != QDialog::Accepted) return;
  // A proposed mapping that fails is named afterwards, so the operator knows which are missing.
  QStringList failed;
  for (int i = 0; i < 4; ++i) {
    if (!AddDXEntryForm->SelectCB[i]->isChecked()) continue;
    // One number serves both sides: a label of 8080 maps external port 8080 to internal port 8080.
    // A failure does not stop the loop, so the remaining checked rows are still tried.
    int port = AddDXEntryForm->PortLabel[i]->text().toInt();
    if (!AddPortMapping(port, port, true, AddDXEntryForm->IntIPCB[i]->currentText().trimmed().toStdString(), "TCP",
                        AddDXEntryForm->DescEdit[i]->text().toStdString()))
      failed << AddDXEntryForm->DescEdit[i]->text();
  }
  // Reloaded once for all rows and before the error message, so the list already includes the
  // mappings that did succeed.
  LoadPortMappings();
  if (!failed.isEmpty()) dialogs_.Error(this, QStringLiteral("Error adding new entry: ") + failed.join(QStringLiteral(", ")));
}

}  // namespace hallkeeper
