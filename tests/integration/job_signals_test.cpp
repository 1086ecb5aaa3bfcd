// The real bladerun and the signals a terminal brings: the terminal closed
// in the middle of a job (SIGHUP), a reader that went away (SIGPIPE), and a
// run started in the background of a terminal.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/job_list_file.h"
#include "tests/support/process.h"
#include "tests/support/program_tree.h"

namespace fs = std::filesystem;

namespace {

using testjob::Zigzag;

class JobSignals : public testjob::ProgramTest {
 protected:
  JobSignals() : ProgramTest("bladerun-signals") {}
  void SetUp() override {
    ProgramTest::SetUp();
    fs::create_directories(root_ + "/out");
  }

  std::vector<testlist::Job> List() { return testlist::Read(win_ + "/CUTTER.DAT"); }

  // bladerun's argument list, its environment as "NAME=value" texts.
  std::vector<std::string> Args(std::vector<std::string> extra) {
    std::vector<std::string> args = {prog_, "--windir", win_};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  std::string Home() { return "HOME=" + root_ + "/home"; }
};

// Runs argv in a child with `setup` done first (in the child); returns its pid.
template <typename Setup>
pid_t ForkExec(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               Setup setup) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  setup();
  for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
  ::unsetenv("BLADERUN_WINDIR");
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

// The exit code, 128 + signal when killed, 200 when stopped (then killed),
// -1 when it did not end in time (then killed).
int WaitBounded(pid_t pid, int ms) {
  for (int64_t end = proc::NowMs() + ms; proc::NowMs() < end; proc::SleepMs(10)) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG | WUNTRACED) != pid) continue;
    if (WIFSTOPPED(status)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return 200;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

// The terminal closed while a job runs to a slow cutter: the job ends as on
// a stop (at a command, the port let go), its plot data is kept with the
// interrupted jobs, and the next job waits for the next start.
TEST_F(JobSignals, AClosedTerminalEndsTheJobAndKeepsIt) {
  std::ofstream(win_ + "/win.ini") << "[ports]\nCOM1:=9600,n,8,1,x\n";
  proc::Process devsim;
  ASSERT_TRUE(devsim.Start({proc::BuildDir() + "/bladerun-devsim", "--family", "text", "--link",
                            win_ + "/dosdevices/com1", "--record", root_ + "/received", "--timeout",
                            "120", "--xonxoff", "--rate", "300", "--buffer", "256"},
                           root_ + "/devsim"));
  struct stat st;
  for (int waited = 0; ::lstat((win_ + "/dosdevices/com1").c_str(), &st) != 0; waited += 20) {
    ASSERT_LT(waited, 10000) << "devsim made no device link";
    proc::SleepMs(20);
  }
  Queue("Slow", "COM1:", Zigzag(3000));
  Queue("Next", "COM1:", Zigzag(10));
  proc::Process run;
  ASSERT_TRUE(run.Start(Args({"--batch"}), root_ + "/run", {Home()}));
  for (int waited = 0; !fs::exists(root_ + "/received") || fs::file_size(root_ + "/received") < 500;
       waited += 20) {
    ASSERT_LT(waited, 10000) << run.Err();
    proc::SleepMs(20);
  }
  run.Signal(SIGHUP);
  EXPECT_EQ(run.Wait(30000), 3) << "a clean end after part of the job was sent\n" << run.Err();
  std::vector<testlist::Job> list = List();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Next");
  EXPECT_EQ(list[0].status, ' ');
  EXPECT_TRUE(fs::exists(win_ + "/interrupted/Slow.plt"));
  // The port is free again.
  int fd = ::open((win_ + "/dosdevices/com1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  EXPECT_GE(fd, 0);
  if (fd >= 0) {
    EXPECT_EQ(::ioctl(fd, TIOCEXCL), 0);
    ::close(fd);
  }
  devsim.Signal(SIGTERM);
  devsim.Wait(10000);
}

// `bladerun | head -1`: the reader of its output is gone before it writes;
// the run goes on and cuts every job.
TEST_F(JobSignals, AGoneReaderDoesNotEndTheRun) {
  Queue("A", "FILE", Zigzag(10));
  Queue("B", "FILE", Zigzag(10));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ForkExec(Args({"--batch", "--output", root_ + "/out/"}), {Home()}, [&] {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
  });
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(WaitBounded(pid, 30000), 0);
  EXPECT_TRUE(fs::exists(root_ + "/out/A.plt"));
  EXPECT_TRUE(fs::exists(root_ + "/out/B.plt"));
  EXPECT_FALSE(fs::exists(win_ + "/CUTTER.DAT"));
}

// `bladerun &` on a terminal: nobody is there to answer the save prompt, so
// it is not asked (a read would stop the program at "Stopped (tty input)");
// the job is kept and the run says so.
TEST_F(JobSignals, ARunInTheBackgroundOfATerminalNeverStopsForInput) {
  Queue("A", "FILE", Zigzag(10));
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  const std::string err = root_ + "/background.err";
  // A session of its own with the terminal as its controlling terminal, and
  // bladerun in a process group of its own behind the foreground.
  const std::vector<std::string> args = Args({});
  const std::vector<std::string> env = {Home()};
  const pid_t session = ::fork();
  if (session == 0) {
    ::setsid();
    const int tty = ::open(slave.c_str(), O_RDWR);
    if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) ::_exit(126);
    const pid_t child = ForkExec(args, env, [&] {
      ::setpgid(0, 0);
      ::dup2(tty, 0);
      ::dup2(tty, 1);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(e, 2);
    });
    ::_exit(WaitBounded(child, 20000) & 0xff);
  }
  // The terminal is read on this side, so that nothing written to it blocks.
  int code = -1;
  for (int64_t end = proc::NowMs() + 25000; proc::NowMs() < end;) {
    char buf[4096];
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    while (::read(master, buf, sizeof buf) > 0) {
    }
    int status = 0;
    if (::waitpid(session, &status, WNOHANG) == session) {
      code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    proc::SleepMs(20);
  }
  ::close(master);
  EXPECT_NE(code, 200) << "stopped for terminal input";
  EXPECT_EQ(code, 1) << proc::ReadWhole(err);
  std::vector<testlist::Job> list = List();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].status, ' ');
}

}  // namespace
