// The real bladerun program started in a temporary directory: the program and
// its resource library are copied to <tmp>/prog, the Windows directory is
// <tmp>/win, and HOME points into <tmp>, so nothing of the user's is read.
// Every run is bounded.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/api/files.h"
#include "platform/posix/host_options.h"
#include "queue/queue.h"
#include "tests/support/job_list_file.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
  int exitCode = -1;  // -1: did not end by itself in time
  std::string out, err;
};

// Runs the program with these arguments and environment additions, stdin
// from /dev/null, without the user's HOME and XDG_DATA_HOME, for at most
// timeoutMs; its output goes through files beginning with outBase.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, const std::string& outBase,
                      int timeoutMs = 10000) {
  std::vector<std::string> command = {program};
  command.insert(command.end(), args.begin(), args.end());
  proc::Options options;
  options.env = env;
  options.unset = {"HOME", "XDG_DATA_HOME"};
  proc::Process p;
  ProgramRun run;
  if (!p.Start(command, outBase, options)) return run;
  run.exitCode = p.Wait(timeoutMs);
  run.out = p.Out();
  run.err = p.Err();
  return run;
}

class StartupIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "bladerun-startup-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    prog_ = root_ + "/prog/bladerun";
    win_ = root_ + "/win";
    fs::create_directories(root_ + "/prog");
    fs::create_directories(win_);
    fs::path built = BLADERUN_PROGRAM;
    fs::copy_file(built, prog_);
    fs::copy_file(built.parent_path() / "BLADERUN.DLX", root_ + "/prog/BLADERUN.DLX");
  }
  void TearDown() override { fs::remove_all(root_); }

  ProgramRun Bladerun(std::vector<std::string> args, std::vector<std::string> env = {}) {
    env.push_back("HOME=" + root_ + "/home");
    return RunProgram(prog_, args, env, root_ + "/run");
  }
  std::string DataFile(const std::string& name) {
    std::string path = win_ + "/" + name;
    std::ofstream(path) << "HEAD, no more";  // a plot data file by its tag, unreadable beyond
    return path;
  }
  std::string root_, prog_, win_;
};

TEST_F(StartupIntegrationTest, WithoutAJobListTheOpenMessageIsShown) {
  char dos[128];
  DosErrorText(kDosFileNotFound, dos);
  const std::string expected = "HL_READ_NUMBER - _lopen: " + std::string(dos) +
                               ". Unable to open CUTTER.DAT @ " + win_ + "/CUTTER.DAT\n";
  // The Windows directory from the command line, then from the environment.
  ProgramRun byOption = Bladerun({"--windir", win_, "--batch"});
  EXPECT_EQ(byOption.exitCode, 0);
  EXPECT_EQ(byOption.err, expected);
  ProgramRun byEnvironment = Bladerun({"--batch"}, {"BLADERUN_WINDIR=" + win_});
  EXPECT_EQ(byEnvironment.exitCode, 0);
  EXPECT_EQ(byEnvironment.err, expected);
}

TEST_F(StartupIntegrationTest, WithoutTheResourceLibraryTheProgramSaysSo) {
  fs::remove(root_ + "/prog/BLADERUN.DLX");
  testlist::Write(win_ + "/CUTTER.DAT", {{'x', "COM1:", DataFile("a.plt"), "A"}});
  ProgramRun run = Bladerun({"--windir", win_, "--batch"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "RESOURCE ERROR: BLADERUN.DLX\n");
  EXPECT_EQ(testlist::Read(win_ + "/CUTTER.DAT").size(), 1u);
}

TEST_F(StartupIntegrationTest, SecondInstanceSaysSoAndEndsAtOnce) {
  testlist::Write(win_ + "/CUTTER.DAT", {{'x', "COM1:", DataFile("a.plt"), "A"}});
  // The lock a running instance holds on this Windows directory.
  int held = ::open(InstanceLockPath(win_, "KACutter").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  auto start = std::chrono::steady_clock::now();
  ProgramRun second = Bladerun({"--windir", win_, "--batch"});
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(second.exitCode, 5);
  EXPECT_EQ(second.err.rfind("bladerun is already running on " + win_, 0), 0u) << second.err;
  EXPECT_LT(took, std::chrono::seconds(30)) << "it does not wait for the first to end";
  EXPECT_EQ(testlist::Read(win_ + "/CUTTER.DAT").size(), 1u) << "the running instance's job stays";
  EXPECT_TRUE(fs::exists(win_ + "/a.plt"));
  ::close(held);

  // Once the first instance is gone the next start does its work.
  ProgramRun next = Bladerun({"--windir", win_, "--batch"});
  EXPECT_EQ(next.exitCode, 0);
  EXPECT_TRUE(testlist::Read(win_ + "/CUTTER.DAT").empty());
}

TEST_F(StartupIntegrationTest, InterruptedFirstJobIsTakenOffWithItsPlotDataKept) {
  testlist::Write(win_ + "/CUTTER.DAT", {{'x', "COM1:", DataFile("first.plt"), "First"},
                                          {' ', "LPT1", DataFile("second.plt"), "Second"}});
  ProgramRun run = Bladerun({"--windir", win_, "--batch"});
  EXPECT_EQ(run.exitCode, 1);
  // The tray's tip names the second job: the first was gone before the
  // window was made. The second is then output: its plot data cannot be
  // read, so it is reported and stays for the next start.
  EXPECT_EQ(run.err, "tray: icon 400, \"Second on LPT1\"\n"
                     "Unable to open datafile\n"
                     "Job not cut: The job \"Second\" was not cut. It waits first in the job list.\n"
                     "tray: removed\n");
  std::vector<testlist::Job> left = testlist::Read(win_ + "/CUTTER.DAT");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].name, "Second");
  EXPECT_FALSE(fs::exists(win_ + "/first.plt"));
  EXPECT_TRUE(fs::exists(win_ + "/interrupted/first.plt"));
  EXPECT_TRUE(fs::exists(win_ + "/second.plt"));
}

TEST_F(StartupIntegrationTest, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* inOutput;  // expected in stdout or stderr
  };
  const Case cases[] = {
      {{"--help"}, 0, "--windir"},
      {{"--yes", "--no"}, 2, "--no"},
      {{"--unknown"}, 2, "--unknown"},
      {{"--windir"}, 2, "--windir"},
      {{"stray"}, 2, "stray"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ProgramRun run = Bladerun(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE((run.out + run.err).find(c.inOutput), std::string::npos) << run.out << run.err;
    EXPECT_FALSE(fs::exists(root_ + "/home/.local/share/bladerun/CUTTER.DAT"));
  }
}

}  // namespace
