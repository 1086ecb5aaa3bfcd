// The real host's waits, signals and terminal prompts, on real pipes and
// pseudo-terminals. Every wait here is bounded; signals are raised only in
// child processes (death tests), so the test program itself is never hit.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/api/host.h"
#include "platform/api/messages.h"
#include "platform/api/ui.h"
#include "platform/posix/host_options.h"

namespace {

double CpuMs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe2(fd, O_CLOEXEC), 0); }
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void CloseWriteEnd() {
    ::close(fd[1]);
    fd[1] = -1;
  }
  int fd[2] = {-1, -1};
};

TEST(WaitForEventTest, WakesOnInputOfTheSerialHandle) {
  Pipe p;
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(::write(p.fd[1], "A", 1), 1);
  });
  // The bounds only tell a wait that woke from one that slept its full
  // minute; a loaded machine stays far below them.
  uint32_t start = TickCount();
  WaitForEvent(60000, p.fd[0]);
  uint32_t spent = TickCount() - start;
  writer.join();
  EXPECT_LT(spent, 30000u);
  // Input that is already there ends the wait at once.
  start = TickCount();
  WaitForEvent(60000, p.fd[0]);
  EXPECT_LT(TickCount() - start, 30000u);
}

TEST(WaitForEventTest, SleepsOutTheTimeWithoutSpinning) {
  struct Case {
    const char* what;
    int handle;  // set below
  };
  Pipe quiet, hungUp;
  hungUp.CloseWriteEnd();  // reads would end at once: the wait must not spin on it
  const Case cases[] = {{"no handle", -1},
                        {"a quiet handle", quiet.fd[0]},
                        {"a handle that hung up", hungUp.fd[0]},
                        {"a handle that is not open", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double cpu = CpuMs();
    uint32_t start = TickCount();
    WaitForEvent(120, c.handle);
    uint32_t spent = TickCount() - start;
    EXPECT_GE(spent, 115u);
    EXPECT_LT(spent, 30000u);  // it ends at all
    EXPECT_LT(CpuMs() - cpu, 30.0) << "the wait burned the processor";
  }
  uint32_t start = TickCount();
  WaitForEvent(0, quiet.fd[0]);
  EXPECT_LT(TickCount() - start, 30000u);  // 0 is no wait, never "for ever"
}

TEST(TickCountTest, FollowsTheMonotonicClock) {
  uint32_t a = TickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  uint32_t b = TickCount();
  EXPECT_GE(b - a, 19u);
  EXPECT_LT(b - a, 30000u);
}

// ---- signals (in child processes) ----

int gCloses = 0;
intptr_t CountingProc(WindowHandle, uint32_t message, uintptr_t, intptr_t) {
  if (message == kMsgClose) ++gCloses;
  return 0;
}

WindowHandle MakeEventWindow() {
  RegisterWindowClass("TestClass", CountingProc);
  WindowHandle w = CreateHiddenWindow("TestClass", "Test");
  SetOutsideEventWindow(w);
  InstallSignalHandlers();
  return w;
}

// Sends the signal to the process from a thread that does not take it itself,
// so that it reaches the thread that waits.
void SignalAfter(int ms, int sig) {
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  ::kill(::getpid(), sig);
}

TEST(SignalDeathTest, WithoutAWindowASignalEndsTheProgramAtOnce) {
  EXPECT_EXIT(
      {
        InstallSignalHandlers();
        ::raise(SIGINT);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

TEST(SignalDeathTest, FirstSignalBecomesOneCloseMessage) {
  EXPECT_EXIT(
      {
        MakeEventWindow();
        ::raise(SIGTERM);
        for (int i = 0; i < 3; ++i) PumpMessage();
        std::exit(gCloses == 1 ? 0 : 10 + gCloses);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SignalDeathTest, SecondSignalEndsTheProgram) {
  EXPECT_EXIT(
      {
        MakeEventWindow();
        ::raise(SIGTERM);
        ::raise(SIGTERM);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

TEST(SignalDeathTest, SignalEndsAWaitAtOnce) {
  EXPECT_EXIT(
      {
        MakeEventWindow();
        std::thread killer([] { SignalAfter(50, SIGTERM); });
        uint32_t start = TickCount();
        WaitForEvent(10000);
        uint32_t spent = TickCount() - start;
        killer.join();
        // Later waits do not spin either while the close is waiting: they end
        // at once until the message is polled, then sleep again.
        PumpMessage();
        uint32_t again = TickCount();
        WaitForEvent(100);
        uint32_t slept = TickCount() - again;
        std::exit(spent < 5000 && gCloses == 1 && slept >= 95 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- terminal prompts over a pseudo-terminal ----

// Makes a pseudo-terminal the standard input; returns the master side.
int TerminalAsStdin() {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) return -1;
  ::dup2(slave, STDIN_FILENO);
  ::close(slave);
  return master;
}

void Type(int master, const std::string& text) {
  ASSERT_EQ(::write(master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs `body` with a terminal as stdin and stderr in a file, in a child, and
// expects exit code 0.
class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    errPath_ = (std::filesystem::temp_directory_path() /
                ("bladerun-prompt-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                   .string();
  }
  void TearDown() override { std::filesystem::remove(errPath_); }
  void RedirectStderr() {
    int fd = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  std::string errPath_;
};

TEST_F(PromptTest, MessageBoxesAskOnTheTerminal) {
  EXPECT_EXIT(
      {
        RedirectStderr();
        int master = TerminalAsStdin();
        if (master < 0) std::exit(20);
        SetHostOptions(HostOptions{});  // not batch: prompts
        Type(master, "maybe\n  N\n");
        int no = ShowMessageBox(nullptr, "Continue?", "Next plot", kMbYesNo | kMbIconQuestion);
        Type(master, "\n");
        int ok = ShowMessageBox(nullptr, "Done.", "Info", kMbOk);
        Type(master, "c\n");
        int cancel = ShowMessageBox(nullptr, "Really?", "Q", kMbOkCancel);
        std::exit(no == kIdNo && ok == kIdOk && cancel == kIdCancel ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  std::string shown = ReadAll(errPath_);
  EXPECT_NE(shown.find("Next plot\nContinue?\n"), std::string::npos) << shown;
  // The unclear answer was asked again.
  size_t first = shown.find("Yes or No? [y/n] ");
  ASSERT_NE(first, std::string::npos) << shown;
  EXPECT_NE(shown.find("Yes or No? [y/n] ", first + 1), std::string::npos) << shown;
  EXPECT_NE(shown.find("[Enter] "), std::string::npos) << shown;
}

TEST_F(PromptTest, BatchNeverReadsTheTerminal) {
  EXPECT_EXIT(
      {
        RedirectStderr();
        int master = TerminalAsStdin();
        if (master < 0) std::exit(20);
        HostOptions o;
        o.batch = true;
        o.answerYes = false;
        SetHostOptions(o);
        Type(master, "y\n");
        int answer = ShowMessageBox(nullptr, "Continue?", "Next plot", kMbYesNo);
        std::exit(answer == kIdNo ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadAll(errPath_), "Next plot: Continue?\n");
}

TEST_F(PromptTest, EndOfInputFallsBackToTheCommandLineAnswer) {
  EXPECT_EXIT(
      {
        RedirectStderr();
        int master = TerminalAsStdin();
        if (master < 0) std::exit(20);
        HostOptions o;
        o.answerYes = false;
        SetHostOptions(o);
        Type(master, "\x04");  // end of input on a terminal
        int answer = ShowMessageBox(nullptr, "Continue?", "Next plot", kMbYesNo);
        std::exit(answer == kIdNo ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PromptTest, SignalInterruptsAPromptWithTheCautiousAnswer) {
  EXPECT_EXIT(
      {
        RedirectStderr();
        int master = TerminalAsStdin();
        if (master < 0) std::exit(20);
        SetHostOptions(HostOptions{});  // --yes would say Yes; the interrupted prompt says No
        MakeEventWindow();
        std::thread killer([] { SignalAfter(50, SIGINT); });
        int answer = ShowMessageBox(nullptr, "Continue?", "Next plot", kMbYesNo);
        killer.join();
        PumpMessage();
        std::exit(answer == kIdNo && gCloses == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The save dialog's prompts, in a child with a terminal as stdin.
int SaveDialogChild(const std::string& dir) {
  int master = TerminalAsStdin();
  if (master < 0) return 20;
  SetHostOptions(HostOptions{});
  SaveDialogRequest r{nullptr, "Plot files (*.plt)|*.plt|All files|*.*|", dir + "/",
                      "output.plt", "Save as", true};
  std::string a, b, c;
  Type(master, "\n");  // the default name
  bool okA = RunSaveDialog(r, &a);
  Type(master, "taken.plt\nn\nnew.plt\n");  // refuses to replace, then another name
  bool okB = RunSaveDialog(r, &b);
  Type(master, "-\n");
  bool okC = RunSaveDialog(r, &c);
  return okA && a == dir + "/output.plt" && okB && b == dir + "/new.plt" && !okC ? 0 : 1;
}

TEST_F(PromptTest, SaveDialogAsksForAFileName) {
  std::string dir = std::filesystem::temp_directory_path() /
                    ("bladerun-save-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/taken.plt") << "x";
  EXPECT_EXIT(
      {
        RedirectStderr();
        std::exit(SaveDialogChild(dir));
      },
      ::testing::ExitedWithCode(0), "");
  std::string shown = ReadAll(errPath_);
  EXPECT_NE(shown.find("types: Plot files (*.plt), All files"), std::string::npos) << shown;
  EXPECT_NE(shown.find("taken.plt exists. Replace it?"), std::string::npos) << shown;
  std::filesystem::remove_all(dir);
}

}  // namespace
