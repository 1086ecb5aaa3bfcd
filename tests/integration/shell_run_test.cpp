// The real bladerun on real files: a queue made with bladerun-queue and
// bladerun-plot, output to a file and to bladerun-devsim over a
// pseudo-terminal, a second instance, and an end by SIGTERM. The program and
// its resource library run from a copy in a temporary directory, so that the
// settings it keeps beside itself stay there.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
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

// A plain text-command cutter: pen up PU, pen down PD, "x,y;" moves.
const std::string kTextDevice = testjob::TextDevice();

// A rectangle, 40 x 20 mm unless told; `wait` asks for the user's continue
// after the job.
std::string RectanglePlot(int w = 4000, int h = 2000, int wait = 0) {
  std::ostringstream s;
  s << kTextDevice << "header.waitAfterJob = " << wait << "\n"
    << "path 0\nM 0 0\nL " << w << " 0\nL " << w << " " << h << "\nL 0 " << h << "\nL 0 0\n";
  return s.str();
}

std::string ZigzagPlot(int points) { return testjob::Zigzag(points); }

class BladerunRun : public testjob::ProgramTest {
 protected:
  BladerunRun() : ProgramTest("bladerun-run") {}

  void StartDevsim(std::vector<std::string> extra) {
    std::vector<std::string> args = {proc::BuildDir() + "/bladerun-devsim", "--family", "text",
                                     "--link", win_ + "/dosdevices/com1", "--record", root_ + "/received",
                                     "--summary", root_ + "/summary", "--timeout", "120"};
    // A family in `extra` replaces the text family.
    if (std::find(extra.begin(), extra.end(), "--family") != extra.end())
      args.erase(args.begin() + 1, args.begin() + 3);
    args.insert(args.end(), extra.begin(), extra.end());
    // The link an earlier devsim left must not pass for the new one.
    ::unlink((win_ + "/dosdevices/com1").c_str());
    ASSERT_TRUE(devsim_.Start(args, root_ + "/devsim"));
    struct stat st;
    for (int waited = 0; ::lstat((win_ + "/dosdevices/com1").c_str(), &st) != 0; waited += 20) {
      ASSERT_LT(waited, 10000) << "devsim made no device link";
      proc::SleepMs(20);
    }
  }
  void StopDevsim() {
    devsim_.Signal(SIGTERM);
    EXPECT_EQ(devsim_.Wait(10000), 0) << devsim_.Err();
  }

  void Ports(const char* settings) { std::ofstream(win_ + "/win.ini") << "[ports]\nCOM1:=" << settings << "\n"; }

  bool StartBladerun(proc::Process& p, std::vector<std::string> extra, const std::string& name = "bladerun") {
    std::vector<std::string> args = {prog_, "--windir", win_, "--batch"};
    args.insert(args.end(), extra.begin(), extra.end());
    return p.Start(args, root_ + "/" + name, {"HOME=" + root_ + "/home"});
  }

  // Waits until `path` holds at least `bytes` bytes.
  bool WaitForBytes(const std::string& path, uintmax_t bytes, int ms) {
    for (int64_t end = proc::NowMs() + ms; proc::NowMs() < end; proc::SleepMs(20)) {
      std::error_code ec;
      if (fs::exists(path, ec) && fs::file_size(path, ec) >= bytes) return true;
    }
    return false;
  }

  proc::Process devsim_;
};

// What the text device receives for the 40 x 20 mm rectangle: the
// description's initialisation, a pen-up move to the start, the four sides
// in millimetres (the devices' default scale), the pen-up move to the plot's
// end along the roll, and the end-of-job text.
const std::string kRectangleStream = "IN;PU0,0;PD40,0;PD40,20;PD0,20;PD0,0;PU40,0;PU0,0;";

TEST_F(BladerunRun, QueueRunsToCompletionToAFileAndTheSimulatedCutter) {
  Ports("9600,n,8,1");
  StartDevsim({});
  Queue("First", "FILE", RectanglePlot());
  Queue("Second", "COM1:", RectanglePlot());
  Queue("Third", "com1:", RectanglePlot());
  proc::Process run;
  ASSERT_TRUE(StartBladerun(run, {"--output", root_ + "/out.plt"}));
  ASSERT_EQ(run.Wait(30000), 0) << run.Err();
  StopDevsim();

  std::string file = proc::ReadWhole(root_ + "/out.plt");
  EXPECT_EQ(proc::FirstDifference(file, kRectangleStream), -1) << file;
  std::string received = proc::ReadWhole(root_ + "/received");
  EXPECT_EQ(proc::FirstDifference(received, kRectangleStream + kRectangleStream), -1) << received;
  EXPECT_FALSE(fs::exists(win_ + "/CUTTER.DAT")) << "the list is gone at the end";
  for (const char* job : {"First", "Second", "Third"})
    EXPECT_FALSE(fs::exists(win_ + "/jobs/" + job + ".plt")) << job;
  std::string err = run.Err();
  EXPECT_NE(err.find("tray: icon 400, \"First on FILE\""), std::string::npos) << err;
  EXPECT_NE(err.find("tray: removed"), std::string::npos) << err;
}

TEST_F(BladerunRun, SecondInstanceEndsAtOnceWhileTheFirstRuns) {
  Ports("9600,n,8,1,x");
  StartDevsim({"--xonxoff", "--rate", "300", "--buffer", "256"});
  Queue("Slow", "COM1:", ZigzagPlot(3000));
  proc::Process first, second;
  ASSERT_TRUE(StartBladerun(first, {}));
  ASSERT_TRUE(WaitForBytes(root_ + "/received", 100, 10000)) << first.Err();
  int64_t start = proc::NowMs();
  ASSERT_TRUE(StartBladerun(second, {}, "second"));
  // It says so and ends non-zero, instead of looking like a finished run.
  // The first job runs for minutes: a second that waited for it would miss
  // these bounds by far, a loaded machine never.
  EXPECT_EQ(second.Wait(60000), 5);
  EXPECT_LT(proc::NowMs() - start, 30000);
  EXPECT_NE(second.Err().find("bladerun is already running on " + win_), std::string::npos)
      << second.Err();
  std::vector<testlist::Job> list = testlist::Read(win_ + "/CUTTER.DAT");
  ASSERT_EQ(list.size(), 1u) << "the running job is left alone";
  EXPECT_EQ(list[0].status, 'x');
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(20000), 3) << "stopped after part of the job was sent; it lifts the knife first";
}

// (The stop finishes the command being sent and lifts the knife first: at
// 300 bytes a second behind XON/XOFF that may take a moment, not minutes.)
TEST_F(BladerunRun, SigtermDuringASlowSerialJobEndsPromptly) {
  Ports("9600,n,8,1,x");
  StartDevsim({"--xonxoff", "--rate", "300", "--buffer", "256"});
  Queue("Slow", "COM1:", ZigzagPlot(3000));
  Queue("Next", "COM1:", RectanglePlot());
  proc::Process run;
  ASSERT_TRUE(StartBladerun(run, {}));
  ASSERT_TRUE(WaitForBytes(root_ + "/received", 500, 10000)) << run.Err();
  int64_t start = proc::NowMs();
  run.Signal(SIGTERM);
  int code = run.Wait(60000);
  int64_t took = proc::NowMs() - start;
  EXPECT_EQ(code, 3) << "a clean end, not death by the signal; part of the job was sent";
  EXPECT_LT(took, 30000) << "the rest of the job (minutes at this pace) is not sent";
  std::string err = run.Err();
  EXPECT_NE(err.find("tray: removed"), std::string::npos) << err;
  // The stopped job is not cut again, its plot data is kept; the next job waits.
  std::vector<testlist::Job> list = testlist::Read(win_ + "/CUTTER.DAT");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Next");
  EXPECT_EQ(list[0].status, ' ');
  EXPECT_TRUE(fs::exists(win_ + "/interrupted/Slow.plt"));
  EXPECT_TRUE(fs::exists(win_ + "/interrupted/Slow.plt.entry"));
  // The port was closed: a new exclusive opening of it succeeds.
  int fd = ::open((win_ + "/dosdevices/com1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  EXPECT_GE(fd, 0);
  if (fd >= 0) {
    EXPECT_EQ(::ioctl(fd, TIOCEXCL), 0);
    ::close(fd);
  }
  StopDevsim();
}

// The cutter goes away in the middle of a job (cable pulled, switched off):
// that job ends by itself with a message, and the next job is cut.
TEST_F(BladerunRun, AHungUpCutterEndsItsJobAndTheNextJobIsCut) {
  Ports("9600,n,8,1");
  StartDevsim({"--hangup-after", "2000"});
  Queue("Long", "COM1:", ZigzagPlot(3000));
  Queue("Next", "FILE", RectanglePlot());
  proc::Process run;
  ASSERT_TRUE(StartBladerun(run, {"--output", root_ + "/out.plt"}));
  ASSERT_EQ(run.Wait(30000), 3) << run.Err();
  std::string err = run.Err();
  EXPECT_NE(err.find("The connection to the cutter on COM1: was lost"), std::string::npos) << err;
  EXPECT_TRUE(fs::exists(win_ + "/interrupted/Long.plt")) << "kept, not cut again";
  std::string file = proc::ReadWhole(root_ + "/out.plt");
  EXPECT_EQ(proc::FirstDifference(file, kRectangleStream), -1) << file;
  EXPECT_FALSE(fs::exists(win_ + "/CUTTER.DAT")) << "both jobs left the list";
  devsim_.Wait(10000);
}

// The cutter is unplugged mid-job and plugged in again (a new terminal under
// the same port name): the next job for that port finds it and is cut whole.
TEST_F(BladerunRun, ACutterPluggedInAgainIsFoundByTheNextJob) {
  Ports("9600,n,8,1");
  StartDevsim({"--hangup-after", "2000", "--replug"});
  Queue("Long", "COM1:", ZigzagPlot(3000));
  Queue("Next", "COM1:", RectanglePlot());
  proc::Process run;
  ASSERT_TRUE(StartBladerun(run, {}));
  ASSERT_EQ(run.Wait(30000), 3) << run.Err();
  const std::string err = run.Err();
  EXPECT_NE(err.find("The connection to the cutter on COM1: was lost"), std::string::npos) << err;
  StopDevsim();
  const std::string received = proc::ReadWhole(root_ + "/received");
  ASSERT_GE(received.size(), kRectangleStream.size());
  EXPECT_EQ(received.substr(received.size() - kRectangleStream.size()), kRectangleStream)
      << "the next job arrived whole on the cutter plugged in again";
  EXPECT_FALSE(fs::exists(win_ + "/CUTTER.DAT")) << "both jobs left the list";
}

// A cutter that stops taking data (jammed, paused and forgotten): after the
// time the user allows, its job ends with a message, and the next job for the
// same port opens it anew (and meets the same jammed cutter), then a job for
// a file is cut. Nothing waits for the user.
TEST_F(BladerunRun, AJammedCutterEndsItsJobsInTimeAndTheRestIsCut) {
  Ports("9600,n,8,1");
  std::ofstream(win_ + "/cutter.ini") << "[CUTTING]\nDEVICETIMEOUT=2\n";
  StartDevsim({"--stop-reading-after", "2000"});
  Queue("Jammed", "COM1:", ZigzagPlot(3000));
  Queue("Again", "COM1:", ZigzagPlot(3000));
  Queue("Next", "FILE", RectanglePlot());
  proc::Process run;
  ASSERT_TRUE(StartBladerun(run, {"--output", root_ + "/out.plt"}));
  ASSERT_EQ(run.Wait(40000), 3) << run.Err();
  const std::string err = run.Err();
  const std::string told = "The cutter on COM1: has taken no data for 2 seconds";
  const size_t first = err.find(told);
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_NE(err.find(told, first + 1), std::string::npos) << "once for each of its jobs: " << err;
  std::string file = proc::ReadWhole(root_ + "/out.plt");
  EXPECT_EQ(proc::FirstDifference(file, kRectangleStream), -1) << file;
  EXPECT_FALSE(fs::exists(win_ + "/CUTTER.DAT")) << "every job left the list";
  StopDevsim();
}

// Output into something that takes nothing (here a pipe that is open but
// never read; a parallel port whose printer is offline blocks the same way):
// the first Ctrl-C ends the blocked write and the program; the job, part of
// which was sent, is kept with the interrupted jobs.
TEST_F(BladerunRun, CtrlCEndsAWriteThatTheOutputNeverTakes) {
  const std::string pipe = root_ + "/out.pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);  // held, never read
  ASSERT_GE(reader, 0);
  Queue("Stuck", "FILE", ZigzagPlot(20000));  // far more than a pipe holds
  proc::Process run;
  ASSERT_TRUE(StartBladerun(run, {"--output", pipe}));
  proc::SleepMs(1500);
  run.Signal(SIGINT);
  const int64_t signalled = proc::NowMs();
  const int code = run.Wait(60000);
  ::close(reader);
  EXPECT_EQ(code, 3) << "a clean end at the first Ctrl-C, not death by a second";
  EXPECT_LT(proc::NowMs() - signalled, 30000) << "not held by the pipe" << run.Err();
  EXPECT_TRUE(testlist::Read(win_ + "/CUTTER.DAT").empty()) << run.Err();
  EXPECT_TRUE(fs::exists(win_ + "/interrupted/Stuck.plt"));
}

TEST_F(BladerunRun, BatchProgressPrintsALinePerTenth) {
  Ports("9600,n,8,1,x");
  // About 40 kB at 8 kB/s: more than the terminal's buffers take at once.
  StartDevsim({"--xonxoff", "--rate", "8000", "--buffer", "256"});
  Queue("Zigzag", "COM1:", ZigzagPlot(5000));
  proc::Process run;
  ASSERT_TRUE(StartBladerun(run, {}));
  ASSERT_EQ(run.Wait(60000), 0) << run.Err();
  StopDevsim();
  std::string err = run.Err();
  std::vector<std::string> progress;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("progress: ", 0) == 0) progress.push_back(line);
  ASSERT_GE(progress.size(), 3u) << err;
  EXPECT_LE(progress.size(), 11u) << err;
  EXPECT_NE(progress[0].find("Zigzag"), std::string::npos) << progress[0];
  EXPECT_NE(progress.back().find("sent"), std::string::npos) << progress.back();
}

// ---- the terminal face, as a person uses it, in tmux ----

class BladerunInTmux : public BladerunRun {
 protected:
  void SetUp() override {
    if (::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    BladerunRun::SetUp();
    socket_ = root_ + "/tmux.sock";
  }
  void TearDown() override {
    if (!socket_.empty()) Tmux({"kill-server"});
  }
  int Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/env", "tmux", "-S", socket_});
    return proc::Run(args, root_ + "/tmux", 10000);
  }
  void Keys(const std::string& text) {
    ASSERT_EQ(Tmux({"send-keys", "-t", "main", "-l", text}), 0);
    ASSERT_EQ(Tmux({"send-keys", "-t", "main", "Enter"}), 0);
  }
  std::string Screen() {
    Tmux({"capture-pane", "-p", "-t", "main", "-S", "-60"});
    return proc::ReadWhole(root_ + "/tmux.out");
  }
  // Waits until the screen shows `text`; returns the screen.
  std::string AwaitScreen(const std::string& text, int ms = 30000) {
    std::string screen;
    for (int64_t end = proc::NowMs() + ms; proc::NowMs() < end; proc::SleepMs(100)) {
      screen = Screen();
      if (screen.find(text) != std::string::npos) return screen;
    }
    ADD_FAILURE() << "the screen never showed \"" << text << "\":\n" << screen;
    return screen;
  }
  std::vector<std::string> ListNames() {
    std::vector<std::string> names;
    for (const testlist::Job& j : testlist::Read(win_ + "/CUTTER.DAT")) names.push_back(j.name);
    return names;
  }
  std::string socket_;
};

TEST_F(BladerunInTmux, JobListFormAndProgressLineWhileASlowJobRuns) {
  Ports("9600,n,8,1,x");
  // About 30 kB at 1 kB/s: the slow job runs for some 30 seconds, long
  // enough for the form's steps below on a loaded machine.
  StartDevsim({"--xonxoff", "--rate", "1000", "--buffer", "256"});
  Queue("Slow", "COM1:", ZigzagPlot(3000));
  Queue("Quick", "COM1:", RectanglePlot(1000, 500, 1));  // waits for the user after it
  Queue("Third", "COM1:", RectanglePlot(3100, 1000));
  Queue("Fourth", "COM1:", RectanglePlot(4300, 1000));
  Queue("Fifth", "COM1:", RectanglePlot(5300, 1000));
  std::string command = "env HOME=" + root_ + "/home " + prog_ + " --windir " + win_ +
                        "; echo EXITED $?; sleep 600";
  ASSERT_EQ(Tmux({"new-session", "-d", "-s", "main", "-x", "200", "-y", "50", command}), 0);

  // The progress line, rewritten in place while the slow job runs.
  std::string screen = AwaitScreen(" left");
  EXPECT_NE(screen.find("Slow: plot 1/1"), std::string::npos) << screen;
  EXPECT_NE(screen.find("kB sent"), std::string::npos) << screen;

  // A line typed while the job runs opens the form; the job goes on.
  Keys("");
  screen = AwaitScreen("== Cutter job list ==");
  EXPECT_NE(screen.find("1 * Slow"), std::string::npos) << screen;
  EXPECT_NE(screen.find("5   Fifth"), std::string::npos) << screen;
  uintmax_t before = fs::file_size(root_ + "/received");
  EXPECT_TRUE(WaitForBytes(root_ + "/received", before + 300, 10000)) << "the output went on";

  Keys("d 4");  // delete Fourth
  screen = AwaitScreen("4   Fifth");
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"Slow", "Quick", "Third", "Fifth"}));
  Keys("t 4");  // to front is off while the first job runs
  AwaitScreen("\"To front\" is off");
  Keys("l");  // close
  AwaitScreen("== closed ==");

  // After Quick the program waits for the user; the form now moves Fifth up.
  // The slow job takes some 30 s at its rate; a sanitized build on a busy
  // machine may take several times that.
  AwaitScreen("Cutter: Continue ?", 180000);
  Keys("");
  screen = AwaitScreen("2   Fifth");
  EXPECT_EQ(screen.find("* Quick"), std::string::npos) << "Quick is done: " << screen;
  Keys("t 2");
  AwaitScreen("1   Fifth");
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"Fifth", "Third"}));
  Keys("c");  // continue
  screen = AwaitScreen("EXITED 0", 30000);
  StopDevsim();
  EXPECT_FALSE(fs::exists(win_ + "/CUTTER.DAT"));

  // Fifth was cut before Third, and Fourth not at all.
  std::string received = proc::ReadWhole(root_ + "/received");
  size_t fifth = received.find("PD53,0;"), third = received.find("PD31,0;");
  EXPECT_NE(fifth, std::string::npos);
  EXPECT_NE(third, std::string::npos);
  EXPECT_LT(fifth, third);
  EXPECT_EQ(received.find("PD43,0;"), std::string::npos);
}

// With no time limit a jammed cutter is waited for until the user stops it:
// Ctrl-C in the terminal ends the wait and the program at once (what it
// still says waits for no key), the port is let go, and the job, part of
// which was sent, is kept with the interrupted jobs.
TEST_F(BladerunInTmux, CtrlCEndsTheWaitForAJammedCutter) {
  Ports("9600,n,8,1");
  std::ofstream(win_ + "/cutter.ini") << "[CUTTING]\nDEVICETIMEOUT=0\n";
  StartDevsim({"--stop-reading-after", "1000"});
  Queue("Jammed", "COM1:", ZigzagPlot(3000));
  std::string command = "env HOME=" + root_ + "/home " + prog_ + " --windir " + win_ +
                        "; echo EXITED $?; sleep 600";
  ASSERT_EQ(Tmux({"new-session", "-d", "-s", "main", "-x", "200", "-y", "50", command}), 0);
  AwaitScreen("Jammed: plot 1/1");
  EXPECT_TRUE(WaitForBytes(root_ + "/received", 1000, 10000));
  proc::SleepMs(3000);  // well past any wait the program would end by itself
  EXPECT_EQ(Screen().find("EXITED"), std::string::npos) << "still waiting for the cutter";
  const int64_t pressed = proc::NowMs();
  ASSERT_EQ(Tmux({"send-keys", "-t", "main", "C-c"}), 0);
  std::string screen = AwaitScreen("EXITED", 60000);
  EXPECT_LT(proc::NowMs() - pressed, 30000) << screen;
  EXPECT_NE(screen.find("EXITED 3"), std::string::npos) << screen;
  EXPECT_TRUE(ListNames().empty()) << "not cut again by itself";
  EXPECT_TRUE(fs::exists(win_ + "/interrupted/Jammed.plt"));
  StopDevsim();
}

}  // namespace

namespace {

// A rectangle of 40 x 20 mm on the device that `deviceFields` describe.
std::string RectangleOn(const std::string& deviceFields) {
  return deviceFields +
         "path 0\nM 0 0\nL 4000 0\nL 4000 2000\nL 0 2000\nL 0 0\n";
}

// The "key value" of a devsim summary, -1 when it is not there.
long SummaryValue(const std::string& summary, const std::string& key) {
  std::istringstream in(summary);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + " ", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return -1;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The command-frame cutter (family 8) of the frame-handshake profile.
constexpr const char* kFrameDevice =
    "header.description = @HS2\n"
    "header.init1b = 20\n"
    "header.scaleDivisor = 0.025\n"
    "header.decimals = 0\n"
    "header.copies = 1\n"
    "header.family6 = 1\n"
    "header.mediaWidth = 60000\n";

// The rotary cutter (family 9) of the rotary profile.
constexpr const char* kRotaryDevice =
    "header.description = (RG:314.159,1,1,0,10,5)\n"
    "header.scaleDivisor = 0.01\n"
    "header.decimals = 0\n"
    "header.copies = 1\n"
    "header.mediaWidth = 30000\n";

}  // namespace

// A command-frame cutter on single sheets gets the plot's frames and its
// plot end, as on the roll (it used to receive nothing, and the job was
// removed as done).
TEST_F(BladerunRun, FrameProtocolOnASingleSheetReachesTheCutter) {
  Ports("9600,n,8,1");
  StartDevsim({"--family", "8"});
  Queue("Sheet", "COM1:", RectangleOn(std::string(kFrameDevice) + "header.sheetMode = 1\n"));
  proc::Process run;
  ASSERT_TRUE(StartBladerun(run, {}));
  ASSERT_EQ(run.Wait(60000), 0) << run.Err();
  StopDevsim();
  const std::string summary = proc::ReadWhole(root_ + "/summary");
  EXPECT_GE(SummaryValue(summary, "data_frames"), 1) << summary;
  EXPECT_GE(SummaryValue(summary, "commands"), 5) << "the rectangle's moves" << summary;
  EXPECT_EQ(SummaryValue(summary, "ends"), 1) << "the plot end exchange" << summary;
  EXPECT_EQ(SummaryValue(summary, "errors"), 0) << summary;
  EXPECT_FALSE(fs::exists(win_ + "/CUTTER.DAT"));
}

// A rotary cutter that never answers, hangs up at once or garbles every
// answer: its job ends after the time the user allows (2 s here) plus the
// protocol's own pauses, with one message, and the next job is cut.
TEST_F(BladerunRun, ABadRotaryCutterEndsItsJobInTimeAndTheNextIsCut) {
  const std::vector<std::vector<std::string>> cases = {
      {"--mute"}, {"--hangup-after", "1"}, {"--garble"}};
  for (const std::vector<std::string>& how : cases) {
    SCOPED_TRACE(how[0]);
    fs::remove(win_ + "/CUTTER.DAT");
    fs::remove(root_ + "/out.plt");
    Ports("19200,n,8,2");
    std::ofstream(win_ + "/cutter.ini") << "[CUTTING]\nDEVICETIMEOUT=2\n";
    std::vector<std::string> devsim = {"--family", "9"};
    devsim.insert(devsim.end(), how.begin(), how.end());
    StartDevsim(devsim);
    Queue("Rotary", "COM1:", RectangleOn(kRotaryDevice));
    Queue("Next", "FILE", RectanglePlot());
    proc::Process run;
    const int64_t start = proc::NowMs();
    ASSERT_TRUE(StartBladerun(run, {"--output", root_ + "/out.plt"}));
    const int code = run.Wait(90000);
    const int64_t took = proc::NowMs() - start;
    EXPECT_GT(code, 0) << "the run tells the failed job" << run.Err();
    const std::string err = run.Err();
    EXPECT_EQ(Count(err, "The cutter on COM1:") + Count(err, "The connection to the cutter on COM1:"),
              1u)
        << err;
    // A poll without end would run into the minute and a half; the time-out
    // and the protocol's pauses take seconds, with room for a loaded machine.
    EXPECT_LT(took, 45000) << err;
    EXPECT_EQ(proc::FirstDifference(proc::ReadWhole(root_ + "/out.plt"), kRectangleStream), -1)
        << "the next job was cut" << err;
    devsim_.Signal(SIGTERM);
    devsim_.Wait(10000);
    fs::remove(win_ + "/dosdevices/com1");
  }
}
