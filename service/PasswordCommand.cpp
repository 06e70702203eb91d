#include "service/PasswordCommand.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>

#include "base/PasswordHash.h"
#include "base/UnicodeText.h"
#include "platform/FileLock.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "platform/SecretInput.h"
#include "service/ServiceShell.h"
#include "settings/TGlobalVar.h"
#include "settings/TSystemDB.h"

namespace {

// Longer than any password typed by hand; a longer line is refused rather than cut.
constexpr size_t kPasswordLimit = 1024;

// The new password from standard input; false with the reason in refusal.
bool ReadNewPassword(const std::string& what, bool console, std::string& password, std::string& refusal) {
  bool tooLong = false;
  std::optional<std::string> typed;
  if (platform::InputIsTerminal()) {
    typed = platform::ReadHiddenLine("New " + what + ": ", kPasswordLimit, &tooLong);
    if (typed && !typed->empty() && !tooLong) {
      bool againTooLong = false;
      const std::optional<std::string> again =
          platform::ReadHiddenLine("The same again: ", kPasswordLimit, &againTooLong);
      if (!again || *again != *typed) {
        refusal = "The two entries differ";
        return false;
      }
    }
  } else {
    typed = platform::ReadInputLine(kPasswordLimit, &tooLong);
  }
  if (tooLong) {
    refusal = "The password is longer than " + std::to_string(kPasswordLimit) + " bytes";
    return false;
  }
  if (!typed || typed->empty()) {
    refusal = console ? "An empty password is refused (the console stays closed until one is set)"
                      : "An empty password is refused";
    return false;
  }
  // The browser hashes the UTF-8 text of what is typed: other bytes could never be typed there.
  if (!IsValidUtf8(*typed)) {
    refusal = "The password is not UTF-8 text";
    return false;
  }
  password = *typed;
  return true;
}

bool StoreConsoleHash(const std::string& hash, std::string& done, std::string& error) {
  platform::RegistryKey key;
  if (!key.Open(platform::RegistryHive::LocalMachine, kRegistryKey, true) || !key.WriteString("AdminHash", hash)) {
    error = "Cannot write the registry key \"" + std::string(kRegistryKey) + "\": " + key.LastError();
    return false;
  }
  done = "The Administrator password is stored (" + key.FilePath() +
         "). A running server takes it at the next console login, a stopped one when it starts; log in as "
         "Administrator at the console the server's start line names.";
  return true;
}

// The data folder the server of this machine root uses: the key's DataFolder, else the default.
std::string ServerDataFolder() {
  platform::RegistryKey key;
  std::string folder;
  if (key.Open(platform::RegistryHive::LocalMachine, kRegistryKey, false))
    folder = key.ReadString("DataFolder").value_or("");
  return CheckedDataFolder(folder.empty() ? DefaultDataFolder() : folder);
}

bool StoreApiHash(const std::string& hash, std::string& done, std::string& error) {
  const std::string folder = ServerDataFolder();
  error = platform::MakeFolders(folder, 0700);
  if (!error.empty()) {
    error = "Cannot create the data folder " + error;
    return false;
  }
  // While no server holds the folder, none may start on it until the file is written; a running
  // server shares the file (the database's own locks order the writes).
  platform::FileLock lock;
  std::string detail;
  const platform::FileLock::Result locked = lock.TryLock(folder + kDataFolderLockFile, &detail);
  if (locked == platform::FileLock::Result::Failed) {
    error = "Cannot lock the data folder " + folder + ": " + detail;
    return false;
  }
  if (locked == platform::FileLock::Result::Held && ::access((folder + "System.db").c_str(), F_OK) != 0) {
    error = "A server is starting on " + folder + "; run this again once its start line is out";
    return false;
  }
  GlobalVar->SetDataFolder(folder);
  TSystemDB db;
  error = db.LoadSettings();
  if (!error.empty()) return false;
  // Both in one transaction: a server looking meanwhile sees the API on only with its password.
  db.PauseUpdates();
  error = db.SaveSetting("APIHash", hash);
  if (error.empty()) error = db.SaveSetting("EnableAPI", "Yes");
  if (!error.empty()) {
    db.Close();  // rolls the transaction back
    return false;
  }
  db.ResumeUpdates();
  const std::string path = db.StoredValue("APIPath").value_or("api");
  db.Close();
  done = "The API password is stored and the API switched on (EnableAPI Yes) in " + folder +
         "System.db. A running server takes them at its next API request; the API answers at \"/" + path +
         "\" of the player site.";
  return true;
}

}  // namespace

const std::vector<std::string>& PasswordCommandSettings() {
  static const std::vector<std::string> keys = {"APIHash", "EnableAPI"};
  return keys;
}

int RunPasswordCommand(PasswordKind kind) {
  const bool console = kind == PasswordKind::Console;
  std::string password, message, error;
  if (!ReadNewPassword(console ? "Administrator password" : "API password", console, password, message)) {
    std::fprintf(stderr, "%s; nothing was stored.\n", message.c_str());
    return 1;
  }
  bool stored = false;
  try {
    const std::string hash = NewPasswordHash(password);
    stored = console ? StoreConsoleHash(hash, message, error) : StoreApiHash(hash, message, error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!stored) {
    std::fprintf(stderr, "%s; nothing was stored.\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", message.c_str());
  return 0;
}
