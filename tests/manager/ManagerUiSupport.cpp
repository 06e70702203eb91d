#include "ManagerUiSupport.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <csignal>
#include <cstdlib>

#include "manager/RunProgram.h"
#include "platform/Service.h"

// Memory the desktop libraries under Qt keep for the life of the process (the session bus
// connection, the font configuration): not the manager's, so the leak check leaves it out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }

std::optional<QString> ScriptedDialogs::Prompt(QWidget*, const QString& title, const QString&, bool) {
  PromptTitles.push_back(title);
  if (Prompts.empty() || !Prompts.front()) {
    if (!Prompts.empty()) Prompts.pop_front();
    return std::nullopt;
  }
  // The text, not the optional, is copied: g++ warns of the optional's copy as half-initialised.
  QString answer = *Prompts.front();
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

ServiceGuard::~ServiceGuard() {
  std::string error;
  if (platform::QueryService("Drovix7").Pid != 0) platform::ForceCloseService("Drovix7", error);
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
    // -noreset: a display that regenerates when its last client closes refuses connections meanwhile.
    const char* args[] = {xvfb.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                          "-noreset", nullptr};
    pid_t pid = ::fork();
    if (pid == 0) {
      // The display goes with this program, however it ends (a failed test may abort it).
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::close(fds[0]);
      int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      ::execv(xvfb.c_str(), const_cast<char**>(args));
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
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
