#include "ManagerUiSupport.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <csignal>
#include <cstdlib>

#include "manager/RunProgram.h"

extern char** environ;

// Memory the desktop libraries under Qt keep for the life of the process (the session bus
// connection, the font configuration): not the manager's, so the leak check leaves it out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }

std::optional<QString> ScriptedDialogs::Prompt(QWidget*, const QString& title, const QString&, bool) {
  PromptTitles.push_back(title);
  if (Prompts.empty()) return std::nullopt;
  auto answer = Prompts.front();
  Prompts.pop_front();
  return answer;
}

QString ScriptedDialogs::NextFile() {
  if (Files.empty()) return {};
  QString f = Files.front();
  Files.pop_front();
  return f;
}

std::string Screenshot(QWidget& widget, const std::string& name) {
  std::string path = std::string(CARDHALL_BUILD_DIR) + "/" + name;
  widget.grab().save(QString::fromStdString(path), "PNG");
  return path;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  return QTest::qWaitFor(condition, timeoutMs);
}

namespace {

// The QApplication of the test program, on a display of its own.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    StartXvfb();
    if (xvfb_ <= 0) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app_ = new QApplication(argc_, argv_);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
    if (xvfb_ > 0) {
      ::kill(xvfb_, SIGTERM);
      int status;
      ::waitpid(xvfb_, &status, 0);
    }
  }

 private:
  void StartXvfb() {
    std::string xvfb = hallkeeper::FindProgram("Xvfb");
    if (xvfb.empty()) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    const char* args[] = {xvfb.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, xvfb.c_str(), &actions, nullptr, const_cast<char**>(args), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      return;
    }
    // Xvfb writes the display number it took once it accepts clients.
    std::string display;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') display += c;
    ::close(fds[0]);
    if (display.empty()) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return;
    }
    xvfb_ = pid;
    setenv("DISPLAY", (":" + display).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }

  int argc_ = 1;
  char name_[16] = "test_manager";
  char* argv_[2] = {name_, nullptr};
  QApplication* app_ = nullptr;
  pid_t xvfb_ = -1;
};

const auto* qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
