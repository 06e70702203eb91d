// `cardhall --admin-password` and `cardhall --api-password` on the real binary: the password from a
// pipe and from a terminal (a pseudo-terminal of the test's own), what is refused, and what a
// stopped and a running server make of the stored hashes (a console login, an API request).
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/Json.h"
#include "base/PasswordHash.h"
#include "base/UnicodeText.h"
#include "platform/Registry.h"
#include "service/PlayRoom.h"
#include "support/ConsoleLogin.h"
#include "support/DbFiles.h"
#include "support/PyWsClients.h"
#include "support/ServerProcess.h"
#include "support/SystemSettingsFile.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"
#include "support/TestNetClient.h"

namespace {

// Runs the built server binary as a child process and checks both password options by what they
// leave behind: exit code, printed text, registry value and database rows. RunWithInput hands the
// password over as plain input, while TerminalRun types it at a pseudo-terminal. The tests that
// call RegistryAdminHash create a TempMachineRoot first, so that the command and the test look at
// the same root. On a terminal the order is to wait for a prompt, type, and then call Exit, which
// collects the remaining output and the exit code. Later tests run the command beside live servers
// and observe the effect through a console login or an API request.
struct CommandRun {
  int Code = -1;
  std::string Out, Err;
};

CommandRun RunWithInput(const std::string& root, const std::string& option, const std::string& input) {
  ServerProcess p(root);
  p.SetInput(input);
  p.Launch({option});
  CommandRun r;
  r.Code = p.WaitExit(60000);
  r.Out = p.Stdout();
  r.Err = p.Stderr();
  return r;
}

// The value of the server's registry key in the test's machine root (CARDHALL_ROOT is set).
std::optional<std::string> RegistryAdminHash() {
  platform::RegistryKey key;
  // A key that cannot be opened gives nullopt, so the refusal tests can compare with it directly
  // on a root where no key was ever made.
  if (!key.Open(platform::RegistryHive::LocalMachine, "Software\\Quellby\\Drovix 7", false)) return std::nullopt;
  return key.ReadString("AdminHash");
}

// An "AdminMessage" packet's lines joined by "|".
std::string MessageLines(const TPacket& p) {
  std::string lines;
  // The bar goes in only once there is text before it: ["a","b"] gives "a|b", and an empty first
  // line leaves no leading bar.
  for (const std::string& line : ParseJsonArray(p.Value("Message"))) lines += (lines.empty() ? "" : "|") + line;
  return lines;
}

bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The command on a pseudo-terminal: what it writes there is read back, keys are typed into it.
class TerminalRun {
 public:
  TerminalRun(const std::string& root, const std::string& option) {
    std::vector<std::string> env;
    // The inherited CARDHALL_ROOT is left out before the test's own is added; with two entries of
    // one name, the program's lookup would decide which one counts.
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "CARDHALL_ROOT=", 14) != 0) env.emplace_back(*e);
    env.push_back("CARDHALL_ROOT=" + root);
    std::vector<char*> envp;
    // Pointers are taken only after env is complete, since a later emplace_back could reallocate
    // the vector and leave them dangling. The closing null is what execve needs to find the end.
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string binary = CARDHALL_BINARY, opt = option;
    char* argv[] = {binary.data(), opt.data(), nullptr};
    // Returns 0 in the child and the child's pid in the parent, or -1 on failure. The child gets
    // the slave side as its controlling terminal and as stdin, stdout and stderr, which is what
    // lets a typed Ctrl-C become a signal.
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      // A blocked-signal mask survives both fork and exec. Were SIGINT blocked in the test
      // process, the Ctrl-C case would not end the command, so the child starts with nothing
      // blocked.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execve(argv[0], argv, envp.data());
      ::_exit(127);
    }
  }
  ~TerminalRun() {
    // A code_ below 0 means Exit has not collected the child, as after a failed ASSERT; it is then
    // killed and reaped. Once collected, the pid may belong to another process and must not be
    // signalled.
    if (pid_ > 0 && code_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  bool Started() const { return pid_ > 0 && master_ >= 0; }

  // Reads the terminal until text has appeared; false when the program ended first (or after 60 s).
  bool WaitFor(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Searches everything since the start, not just new output, so a text split over two reads is
    // found. A text that has already appeared returns at once, so waiting for the same prompt
    // twice does not wait for a second one.
    while (output_.find(text) == std::string::npos) {
      // The deadline is checked between reads, and a single read may itself wait 60 s, so output
      // followed by silence can stretch the wait beyond a minute.
      if (std::chrono::steady_clock::now() > end || !ReadSome()) return false;
    }
    return true;
  }
  // Callers end an entry with "\r", the byte the Enter key sends. A failed ASSERT here returns
  // from Type only; the calling test goes on.
  void Type(const std::string& keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
  // Waits for the end, reading the rest of the output; the exit code (128 + signal when killed).
  int Exit() {
    // The output is drained before waitpid, because a child writing into a full terminal buffer
    // would block and never end.
    while (ReadSome()) {
    }
    int status = 0;
    if (::waitpid(pid_, &status, 0) == pid_)
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return code_;
  }
  // Whether the terminal echoes what is typed (a pseudo-terminal's master shows its settings).
  bool Echoing() const {
    termios t;
    // Still answers after Exit, because master_ stays open until the destructor; the tests rely on
    // this to see whether echo was restored. A failed query counts as not echoing.
    return ::tcgetattr(master_, &t) == 0 && (t.c_lflag & ECHO) != 0;
  }
  const std::string& Output() const { return output_; }

 private:
  // False once the program closed the terminal (it ended).
  bool ReadSome() {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) return false;
    char buf[512];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    // On Linux, reading the master after the last slave descriptor is closed fails with EIO
    // instead of returning 0, so both results mean the end.
    if (n <= 0) return false;
    output_.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int code_ = -1;
  // Holds the terminal's echo as well as the program's own text, so a password typed with echo on
  // would show up here.
  std::string output_;
};

// The query goes into the request line as it is, so callers must percent-encode it: "api secret"
// is passed as "api%20secret".
std::string ApiAnswer(uint16_t port, const std::string& query) {
  TestNetClient c;
  TestHttpResponse r;
  if (!c.Connect(port) ||
      !c.Exchange("GET /api?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", &r, 30000))
    return "<no answer>";
  return r.Body;
}

TEST(PasswordCommand, RefusesWhatCannotBeAPasswordAndStoresNothing) {
  struct Case {
    const char* Name;
    const char* Option;
    std::string Input;
    const char* Refusal;
  };
  // 1025 bytes is one over the limit. "\xE9" opens a three-byte UTF-8 sequence, but a line end
  // follows it, so the text is malformed.
  const Case cases[] = {
      {"no input", "--admin-password", "", "An empty password is refused (the console stays closed until one is set)"},
      {"an empty line", "--admin-password", "\n", "An empty password is refused"},
      {"an empty line with CR LF", "--admin-password", "\r\n", "An empty password is refused"},
      {"an empty API password", "--api-password", "\n", "An empty password is refused"},
      {"too long", "--admin-password", std::string(1025, 'x') + "\n", "The password is longer than 1024 bytes"},
      {"not UTF-8", "--api-password", "caf\xE9\n", "The password is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempMachineRoot root;
    const CommandRun r = RunWithInput(root.path(), c.Option, c.Input);
    EXPECT_EQ(r.Code, 1) << r.Err;
    EXPECT_NE(r.Err.find(std::string(c.Refusal)), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("; nothing was stored.\n"), std::string::npos) << r.Err;
    // The registry and System.db are both checked whichever option ran, so a password stored in
    // the other option's place would be noticed too.
    EXPECT_EQ(RegistryAdminHash(), std::nullopt);
    // Never started; it serves only to work out the data folder under this root.
    ServerProcess paths(root.path());
    EXPECT_FALSE(FileExists(paths.DefaultDataFolder() + "System.db"));
  }
}

TEST(PasswordCommand, APipeGivesOneLineHashedAsTheManagerStoresIt) {
  struct Case {
    std::string Input, Password;
  };
  // One line end, LF or CR LF, is expected to come off, or none if the input has none; blanks at
  // either end belong to the password.
  const Case cases[] = {
      {"Console pass \xC3\xA9\n", "Console pass \xC3\xA9"},
      {"from a CR LF file\r\n", "from a CR LF file"},
      {"no line end", "no line end"},
      {"  blanks kept  \nthe second line is not read\n", "  blanks kept  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Password);
    TempMachineRoot root;
    const CommandRun r = RunWithInput(root.path(), "--admin-password", c.Input);
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Out.find("The Administrator password is stored"), std::string::npos) << r.Out;
    const std::optional<std::string> stored = RegistryAdminHash();
    ASSERT_TRUE(stored.has_value());
    // The manager's form: 8 upper-case digits of salt, "-", SHA-256 of SHA-256(password + salt).
    ASSERT_TRUE(IsPasswordHashShape(*stored)) << *stored;
    // The salt is not known beforehand, so the expected hash is computed with the first 8
    // characters of the stored one.
    EXPECT_EQ(*stored, PasswordHashWithSalt(c.Password, stored->substr(0, 8)));
    EXPECT_EQ(stored->substr(0, 8), UpperCase(stored->substr(0, 8)));
  }
}

TEST(PasswordCommand, ATerminalAsksTwiceWithoutEchoAndIsLeftEchoing) {
  {
    SCOPED_TRACE("the same twice");
    TempMachineRoot root;
    TerminalRun run(root.path(), "--admin-password");
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitFor("New Administrator password: ")) << run.Output();
    // Checked as soon as the prompt is seen, so echo has to be off before the prompt is written,
    // not after it.
    EXPECT_FALSE(run.Echoing()) << "the password is typed unseen";
    run.Type("typed secret\r");
    ASSERT_TRUE(run.WaitFor("The same again: ")) << run.Output();
    run.Type("typed secret\r");
    EXPECT_EQ(run.Exit(), 0) << run.Output();
    EXPECT_NE(run.Output().find("The Administrator password is stored"), std::string::npos) << run.Output();
    EXPECT_EQ(run.Output().find("typed secret"), std::string::npos) << run.Output();
    EXPECT_TRUE(run.Echoing());
    const std::optional<std::string> stored = RegistryAdminHash();
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(PasswordMatchesHash("typed secret", *stored));
  }
  {
    SCOPED_TRACE("two different entries");
    TempMachineRoot root;
    TerminalRun run(root.path(), "--api-password");
    ASSERT_TRUE(run.WaitFor("New API password: ")) << run.Output();
    run.Type("one\r");
    ASSERT_TRUE(run.WaitFor("The same again: ")) << run.Output();
    run.Type("another\r");
    EXPECT_EQ(run.Exit(), 1);
    EXPECT_NE(run.Output().find("The two entries differ; nothing was stored."), std::string::npos) << run.Output();
    EXPECT_TRUE(run.Echoing());
    ServerProcess paths(root.path());
    // The API password is kept in System.db, so a missing file shows that the differing entries
    // stored nothing.
    EXPECT_FALSE(FileExists(paths.DefaultDataFolder() + "System.db"));
  }
  {
    SCOPED_TRACE("Ctrl-C at the prompt");
    TempMachineRoot root;
    TerminalRun run(root.path(), "--admin-password");
    ASSERT_TRUE(run.WaitFor("New Administrator password: ")) << run.Output();
    // Asserted before the interrupt, since the echo check after Exit would prove nothing if echo
    // had never been off.
    ASSERT_FALSE(run.Echoing());
    // Byte 3 is the terminal's interrupt character; the terminal driver turns it into SIGINT for
    // the foreground process. Exit then gives 130, that is 128 + 2.
    run.Type("\x03");
    EXPECT_EQ(run.Exit(), 128 + SIGINT);
    EXPECT_TRUE(run.Echoing()) << "the terminal got its echo back";
    EXPECT_EQ(RegistryAdminHash(), std::nullopt);
  }
}

// While the console has no password, the start says how to give it one: the command names the
// machine root only where the command would not find it by itself (tools/run's ~/.cardhall is the
// default one for all but root).
TEST(PasswordCommand, TheStartSaysHowToSetTheConsolePasswordUntilItIsSet) {
  TempDir home;
  const std::string runRoot = home.path() + "/.cardhall";
  struct Case {
    const char* Name;
    std::string Root;
    // Whether the hint must put CARDHALL_ROOT= in front of the command. For the tools/run folder
    // that is expected only when the test runs as root.
    bool Named;
  };
  const Case cases[] = {
      {"a root of its own", home.path() + "/elsewhere", true},
      {"tools/run's root", runRoot, ::geteuid() == 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ServerProcess server(c.Root);
    // Points the server's home at the temporary folder, so that runRoot is the ~/.cardhall it
    // would find by default.
    server.SetEnv("HOME", home.path());
    ASSERT_TRUE(server.Start()) << server.Stderr();
    // The newline in front pins the hint to the start of a line. For the first case it continues
    // with CARDHALL_ROOT=, the root with a slash added, a blank, the binary and the option.
    const std::string hint = std::string("\nThe console stays closed until its Administrator password is set: ") +
                             (c.Named ? "CARDHALL_ROOT=" + c.Root + "/ " : "") + CARDHALL_BINARY + " --admin-password\n";
    EXPECT_NE(server.Stdout().find(hint), std::string::npos) << server.Stdout();
    ASSERT_EQ(server.Stop(), 0);
    // Once it is set, the start says nothing of it.
    ASSERT_EQ(RunWithInput(c.Root, "--admin-password", "set\n").Code, 0);
    // HOME is not set this time: the check is that the sentence is absent altogether, so the form
    // of the command does not matter.
    ServerProcess again(c.Root);
    ASSERT_TRUE(again.Start()) << again.Stderr();
    EXPECT_EQ(again.Stdout().find("The console stays closed"), std::string::npos) << again.Stdout();
    EXPECT_EQ(again.Stop(), 0);
  }
}

TEST(PasswordCommand, ARunningServerTakesTheConsolePasswordAtTheNextLogin) {
  TempMachineRoot root;
  ServerProcess server(root.path());
  ASSERT_TRUE(server.Start()) << server.Stderr();
  const std::string http = std::to_string(server.Port("HTTPPort"));
  EXPECT_NE(server.Stdout().find(", the console http://127.0.0.1:" + http + "/admin"), std::string::npos)
      << server.Stdout();

  PyWsClients ws;
  const std::string adminUrl = "ws://127.0.0.1:" + std::to_string(server.Port("WSPort")) + "/admin";
  ASSERT_TRUE(ws.Open("c", adminUrl));
  std::string answer;
  // An empty salt means the login was turned away before any password could be sent; the reason is
  // in answer.
  EXPECT_EQ(ConsoleSalt(ws, "c", "administrator", &answer).second, "");
  EXPECT_NE(answer.find("Administrator account is currently disabled"), std::string::npos) << answer;

  // Stored by a separate process while the server runs and connection "c" stays open, so the login
  // below succeeds only if the server picks up the new hash without a restart.
  ASSERT_EQ(RunWithInput(root.path(), "--admin-password", "first password\n").Code, 0);
  std::string next;
  EXPECT_EQ(ConsoleLogin(ws, "c", "first password", &next).Value("Command"), "AdminLogin");
  EXPECT_EQ(RegistryAdminHash(), next) << "each login's new hash goes back to the key";

  // A second password set meanwhile: the old one and the first console's reconnect are over.
  ASSERT_EQ(RunWithInput(root.path(), "--admin-password", "second password\n").Code, 0);
  ASSERT_TRUE(ws.Open("d", adminUrl));
  // next was a valid reconnect hash until the second password replaced it, so this refusal comes
  // from the change alone.
  ws.Send("d", ConsoleCommand("AdminReconnect", "", R"(,"UserName":"Administrator","Hash":)" + JsonQuote(next)));
  // Refused with a logout that says why; the same connection then logs in.
  EXPECT_NE(ws.Recv("d", "AdminLogout").Find("AdminLogout").find("the password has changed"), std::string::npos);
  const auto [session, salt] = ConsoleSalt(ws, "d", "administrator", &answer);
  EXPECT_NE(salt, "") << answer;
  EXPECT_EQ(MessageLines(ConsoleLogin(ws, "d", "first password")), "Password is incorrect");
  EXPECT_EQ(ConsoleLogin(ws, "d", "second password").Value("Command"), "AdminLogin");
  ASSERT_EQ(server.Stop(), 0) << server.Stderr();
  EXPECT_NE(server.Stderr().find("Administrator password set outside the console"), std::string::npos);
}

TEST(PasswordCommand, TheApiPasswordSwitchesTheApiOnWhetherTheServerRunsOrNot) {
  {
    SCOPED_TRACE("a running server");
    TempMachineRoot root;
    ServerProcess server(root.path());
    // Written before Start, so that the server already finds the settings when it comes up.
    PresetSystemSettings(server.DefaultDataFolder(), {{"AutoStart", "Yes"}, {"SiteName", "Test room"}});
    ASSERT_TRUE(server.Start()) << server.Stderr();
    ASSERT_TRUE(server.WaitGameServerOnline());
    const uint16_t port = server.Port("HTTPPort");
    EXPECT_EQ(ApiAnswer(port, "Command=SystemStats&Password=x"), "Result=Error\r\nError=API access is not enabled");
    ASSERT_EQ(RunWithInput(root.path(), "--api-password", "api secret\n").Code, 0);
    // rfind with position 0 tests only the beginning of the answer; the statistics after it are
    // not compared.
    EXPECT_EQ(ApiAnswer(port, "Command=SystemStats&Password=api%20secret").rfind("Result=Ok\r\n", 0), 0u);
    EXPECT_EQ(ApiAnswer(port, "Command=SystemStats&Password=wrong"), "Result=Error\r\nError=Password is incorrect");
    ASSERT_EQ(server.Stop(), 0) << server.Stderr();
    // Read after the server has stopped. A missing row makes at() throw, which fails the test as
    // well.
    const auto stored = ReadTextPairs(server.DefaultDataFolder() + "System.db",
                                      "SELECT Property, Value FROM Settings WHERE Property IN ('EnableAPI', 'APIHash')");
    EXPECT_EQ(stored.at("EnableAPI"), "Yes");
    EXPECT_TRUE(PasswordMatchesHash("api secret", stored.at("APIHash")));
  }
  {
    SCOPED_TRACE("before the first start of a room made by tools/run");
    TempMachineRoot root;
    // Runs on an empty root, so the password is in place before any server has started there.
    const CommandRun r = RunWithInput(root.path(), "--api-password", "early\n");
    ASSERT_EQ(r.Code, 0) << r.Err;
    ServerProcess server(root.path());
    server.SetEnv("CARDHALL_PLAY_ROOM", "Yes");
    ASSERT_TRUE(server.Start()) << server.Stderr();
    ASSERT_TRUE(server.WaitGameServerOnline()) << "the password alone does not make the data folder an operator's";
    EXPECT_EQ(ApiAnswer(server.Port("HTTPPort"), "Command=SystemStats&Password=early").rfind("Result=Ok\r\n", 0), 0u);
    ASSERT_EQ(server.Stop(), 0) << server.Stderr();
    // As many ring games as the play room defines shows that the room was still set up although a
    // password had been stored first.
    EXPECT_EQ(ReadRows(server.DefaultDataFolder() + "RingGames.db", "SELECT GameID FROM Games").size(),
              PlayRoomTables().size());
  }
}

}  // namespace
