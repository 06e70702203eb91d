#include "service/ServiceShell.h"

#include <memory>

#include "base/Random.h"
#include "base/TextHelpers.h"
#include "base/LogSink.h"
#include "crashreport/BugReportFile.h"
#include "crashreport/ExceptionRouting.h"
#include "crashreport/ThreadNames.h"
#include "log/TLogData.h"
#include "platform/FileLock.h"
#include "platform/Folders.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"
#include "service/PlayRoom.h"
#include "service/ServiceSteps.h"
#include "settings/SerialNumber.h"
#include "settings/SystemSettings.h"
#include "settings/TLanguageDB.h"

const char* const kRegistryKey = "Software\\Quellby\\Drovix 7";
const char* const kDataFolderLockFile = "Server.lock";
const char* const kDataSubfolders[9] = {"Audio",       "CrashProtect", "Export", "Graphics",      "HandHistory",
                                        "Logs",        "SSL",          "TourneyResults", "WebRoot"};

std::atomic<TDateTime> LastExpiryDate{0};
bool EchoLogToStandardError = false;
platform::MessageQueue* ServiceQueue = nullptr;

namespace {

std::unique_ptr<TManagerSettings> ManagerSettings;

// The 15 values: registry name, record field, and the setting of the same name.
struct RegistryValue {
  const char* Name;
  std::string TManagerSettings::*Field;
  TSysVar* const* Setting;
};
#define MANAGER_VALUE(name) {#name, &TManagerSettings::name, &SysVars::name}
const RegistryValue kManagerValues[15] = {
    MANAGER_VALUE(AdminHash), MANAGER_VALUE(AdminPath),   MANAGER_VALUE(AdminTimeout), MANAGER_VALUE(AdminWhitelist),
    MANAGER_VALUE(HTTPPort),  MANAGER_VALUE(WSPort),      MANAGER_VALUE(SSL),          MANAGER_VALUE(SSLKey),
    MANAGER_VALUE(SSLPassword), MANAGER_VALUE(SSLCert),   MANAGER_VALUE(SSLRoot),      MANAGER_VALUE(SSLRedirect),
    MANAGER_VALUE(HTTPSPort), MANAGER_VALUE(WSSPort),     MANAGER_VALUE(LocalIP),
};
#undef MANAGER_VALUE

bool IsDigits(const std::string& s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A registry value quoted in a message: line breaks would start lines of their own in the logs.
std::string Quoted(const std::string& value) { return "\"" + LineBreaksToDashes(value) + "\""; }

void CheckPort(const char* name, const std::string& value) {
  if (!IsDigits(value) || std::stoi(value) < 1 || std::stoi(value) > 65535)
    throw EServiceStart(std::string("Registry value ") + name + " is not a port number from 1 to 65535: " + Quoted(value));
}

// Creates a folder and its missing parents, for the owner only: the data folder holds the
// databases, the logs and the keys.
void CreateFolder(const std::string& folder) {
  std::string error = platform::MakeFolders(folder, 0700);
  if (!error.empty()) throw EServiceStart("Cannot create the data folder " + error);
}

// Held from the start until the end of the shutdown: one server per data folder.
platform::FileLock DataFolderLock;

void LockDataFolder(const std::string& folder) {
  std::string detail;
  switch (DataFolderLock.TryLock(folder + kDataFolderLockFile, &detail)) {
    case platform::FileLock::Result::Taken:
      return;
    case platform::FileLock::Result::Held:
      throw EDataFolderInUse("The data folder " + folder + " is in use by another server" +
                             (detail.empty() ? std::string() : " (process " + detail + ")"));
    case platform::FileLock::Result::Failed:
      throw EServiceStart("Cannot lock the data folder " + folder + ": " + detail);
  }
}


}  // namespace

std::string DefaultDataFolder() { return platform::CommonDocumentsFolder() + "Quellby/Drovix 7/"; }

std::string CheckedDataFolder(std::string folder) {
  // The data folder is used as written, with a trailing "/" added; a relative one would depend on
  // the working folder of whoever started the service.
  if (folder.empty() || folder.find('\0') != std::string::npos || folder[0] != '/')
    throw EServiceStart("Registry value DataFolder is not an absolute path: " + Quoted(folder));
  if (folder.back() != '/') folder += '/';
  return folder;
}

TManagerSettings DefaultManagerSettings() {
  TManagerSettings d;
  d.AdminPath = "admin";
  d.AdminTimeout = "0";
  d.SSL = "No";
  d.SSLRedirect = "No";
  d.WSPort = "8080";
  d.WSSPort = "8443";
  if (platform::IsSystemRoot()) {
    d.HTTPPort = "80";
    d.HTTPSPort = "443";
    d.LocalIP = "All";
  } else {
    // A per-user or test root runs without privileges and must not be reachable from outside.
    d.HTTPPort = "8000";
    d.HTTPSPort = "4443";
    d.LocalIP = "127.0.0.1";
  }
  return d;
}

void ReadManagerSettings(TManagerSettings& settings, std::string& warnings) {
  platform::RegistryKey key;
  if (!key.Open(platform::RegistryHive::LocalMachine, kRegistryKey, true))
    throw EServiceStart("Cannot open the registry key \"" + std::string(kRegistryKey) + "\": " + key.LastError());

  std::string folder;
  try {
    if (!key.WriteString("ProgramPath", platform::ExecutablePath()))
      throw EServiceStart("Cannot write the registry key \"" + std::string(kRegistryKey) + "\": " + key.LastError());
    folder = key.ReadString("DataFolder").value_or("");
    if (folder.empty()) {
      folder = DefaultDataFolder();
      if (!key.WriteString("DataFolder", folder))
        throw EServiceStart("Cannot write the registry key \"" + std::string(kRegistryKey) + "\": " + key.LastError());
    }
    TManagerSettings defaults = DefaultManagerSettings();
    for (const RegistryValue& v : kManagerValues)
      settings.*v.Field = key.ReadString(v.Name).value_or(defaults.*v.Field);
  } catch (const platform::KeyValueFileError& e) {
    throw EServiceStart("Cannot read the registry key \"" + std::string(kRegistryKey) + "\": " + e.what());
  }
  key.Close();

  folder = CheckedDataFolder(folder);
  CreateFolder(folder);
  // Before anything else touches the folder: a second server on it stops here, before it has
  // written a byte there (not even to the first server's logs).
  LockDataFolder(folder);
  GlobalVar->SetDataFolder(folder);
  for (const char* sub : kDataSubfolders) CreateFolder(folder + sub);

  // Checked once the folders exist, so that the reason also reaches the error log.
  CheckPort("HTTPPort", settings.HTTPPort);
  CheckPort("WSPort", settings.WSPort);
  CheckPort("HTTPSPort", settings.HTTPSPort);
  CheckPort("WSSPort", settings.WSSPort);
  if (!IsDigits(settings.AdminTimeout))
    warnings += "Registry value AdminTimeout is not a number of minutes: " + Quoted(settings.AdminTimeout) +
                "; idle administrators are not logged out\n";
}

void RunStartup(bool allowAutoStart) {
  InstallHooks();
  // 1.
  AssignThreadName(CurrentThreadId(), "DX_Service");
  // 2.
  if (!MailLock) MailLock = new std::mutex;
  // 3.
  ManagerSettings = std::make_unique<TManagerSettings>();
  std::string warnings;
  try {
    ReadManagerSettings(*ManagerSettings, warnings);
  } catch (const EServiceStart& e) {
    // When the data folder is known and its Logs folder usable, the reason also goes to the error
    // log, which is where the operator looks first (not when the folder is another server's).
    if (!GlobalVar->DataFolder().empty() && !LogData && !dynamic_cast<const EDataFolderInUse*>(&e)) {
      LogData = new TLogData;
      LogData->SetEcho(EchoLogToStandardError);
      LogData->AddError(std::string("Service failed on start: ") + e.what());
    }
    throw;
  }
  // 4.
  GlobalVar->SetRunning(false);
  GlobalVar->SetListed(false);
  // 5.
  LastExpiryDate.store(Today());
  // 6.
  LogData = new TLogData;
  LogData->SetEcho(EchoLogToStandardError);
  // A report that cannot be written beside the program goes to the data folder's logs, and the
  // error log says where each one went, or that none could be written, and the library's other
  // lines (a thread loop that throws again and again). A fault's line comes through the log's
  // writer for faults, which needs no lock.
  SetBugReportFallbackFolder(GlobalVar->DataFolder() + "Logs/");
  SetReportLineHook([](const std::string& line) {
    LogError(line);
    FlushLog();
  });
  // A report that no channel took says which channel failed and why.
  SetDeliveryFailedHook([](const std::string& line) {
    LogError(line);
    FlushLog();
  });
  if (RandomSeedFailed()) {
    // A shuffle seeded from the clock alone could be predicted: no service without a real seed.
    LogData->AddError(kRandomSeedFailureText);
    throw EServiceStart("The system random source failed; the service does not run with a predictable generator");
  }
  // The site identifier the client page and the site-password page carry.
  const std::string serialError = LoadSerialNumber();
  if (!serialError.empty()) LogData->AddError(serialError);
  size_t start = 0;
  while (start < warnings.size()) {
    size_t end = warnings.find('\n', start);
    LogData->AddError(warnings.substr(start, end - start));
    start = end + 1;
  }
  // 7.
  // A System.db the store refuses (another version, or none) ends the start with its message: the
  // service never runs on settings it cannot store, and the file stays as it is for the operator.
  std::string refusal;
  OpenStoreGuarded("System.db", [&refusal] { return refusal = LoadSystemSettings(); });
  if (!refusal.empty()) throw EServiceStart(refusal);
  // 8.
  // Each through the setting's text setter, which stores it in System.db at once (a write that
  // fails is logged by the setting; the value holds in memory for this run).
  for (const RegistryValue& v : kManagerValues) (*v.Setting)->SetsValue((*ManagerSettings).*v.Field);
  // 9.
  ManagerSettings.reset();
  // 10.
  StartConsoleThreads();
  // 11.
  OpenStores();
  // The first start in a new data folder, when tools/run asked for it: a room to play in.
  FillPlayRoom();
  // 12.
  FillRightsCatalogue();
  // 13.
  RecoverCrashFilesIfEnabled();
  // 14.
  StartListeners();
  // 15.
  AutoStartGameServer(allowAutoStart);
  // 16.
  StartPipeServer();
  // 17.
  RequestStatusRefresh();
  LogData->AddEvent("System", "Service started");
}

void RunShutdown() {
  StopGameServerForced();
  FreeRingGames();
  SaveAllAccounts();
  ClosePlayerRecords();
  FreeListeners();
  delete MailLock;
  MailLock = nullptr;
  StopAdminTimerThread();
  StopConsoleUpdateThread();
  FreePipeServer();
  CloseSystemSettings();
  // The texts stay readable in memory; only the file is let go.
  LanguageDB->Close();
  SetReportLineHook(nullptr);
  SetDeliveryFailedHook(nullptr);
  if (LogData) {
    LogData->AddEvent("System", "Service stopped");
    delete LogData;  // writes what is buffered and ends the writer thread
    LogData = nullptr;
  }
  // Last: nothing of this server touches the data folder any more.
  DataFolderLock.Release();
}
