// The real bladerun against bladerun-devsim on pseudo-terminals, as a sign
// shop meets its cutter: unplugged (a link whose device is gone), slow,
// jammed, stopped in the middle of a job, and watched through the progress
// line. The program runs from a copy in a temporary directory.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/hpgl_moves.h"
#include "tests/support/process.h"
#include "tests/support/program_tree.h"

namespace fs = std::filesystem;

namespace {

// A long zigzag on a plain PU/PD cutter: a millimetre per point along the
// roll, odd points 50 mm across; about 14 bytes a point in steps of 0.01 mm.
std::string ZigzagPlot(int points) { return testjob::Zigzag(points, "0.01"); }

uintmax_t SizeOf(const std::string& path) {
  std::error_code ec;
  uintmax_t n = fs::file_size(path, ec);
  return ec ? 0 : n;
}

// Every command of a text-device stream is whole (IN, or PU/PD with both
// numbers), and the last lifts the knife.
void ExpectWholeCommandsEndingOnAPenUp(const std::string& stream, const std::string& why) {
  std::vector<std::string> commands;
  std::stringstream in(stream);
  for (std::string c; std::getline(in, c, ';');) commands.push_back(c);
  const std::regex whole("IN|P[UD]-?[0-9]+,-?[0-9]+");
  for (const std::string& c : commands) EXPECT_TRUE(std::regex_match(c, whole)) << "'" << c << "'";
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back().substr(0, 2), "PU") << why;
}

class OutputTrust : public testjob::ProgramTest {
 protected:
  OutputTrust() : ProgramTest("bladerun-trust") {}
  void SetUp() override {
    ProgramTest::SetUp();
    link_ = win_ + "/dosdevices/com1";
  }
  void TearDown() override {
    if (devsimRunning_) StopDevsim();
  }



  void StartDevsim(std::vector<std::string> extra) {
    std::vector<std::string> args = {proc::BuildDir() + "/bladerun-devsim", "--family", "text",
                                     "--link", link_, "--record", root_ + "/received",
                                     "--summary", root_ + "/summary"};
    args.insert(args.end(), extra.begin(), extra.end());
    // The link an earlier devsim left must not pass for the new one.
    ::unlink(link_.c_str());
    ASSERT_TRUE(devsim_.Start(args, root_ + "/devsim"));
    devsimRunning_ = true;
    struct stat st;
    for (int waited = 0; ::lstat(link_.c_str(), &st) != 0; waited += 20) {
      ASSERT_LT(waited, 10000) << "devsim made no device link";
      proc::SleepMs(20);
    }
  }
  void StopDevsim() {
    devsimRunning_ = false;
    devsim_.Signal(SIGTERM);
    EXPECT_EQ(devsim_.Wait(10000), 0) << devsim_.Err();
  }

  void Settings(const std::string& ports, int deviceTimeout = -1) {
    std::ofstream(win_ + "/win.ini") << "[ports]\nCOM1:=" << ports << "\n";
    if (deviceTimeout >= 0)
      std::ofstream(win_ + "/cutter.ini") << "[CUTTING]\nDEVICETIMEOUT=" << deviceTimeout << "\n";
  }

  bool StartBladerun(proc::Process& p, std::vector<std::string> extra = {},
                     const std::string& name = "bladerun") {
    std::vector<std::string> args = {prog_, "--windir", win_, "--batch"};
    args.insert(args.end(), extra.begin(), extra.end());
    return p.Start(args, root_ + "/" + name, {"HOME=" + root_ + "/home"});
  }

  // Waits until the devsim's record holds `bytes` bytes, or it stopped
  // growing for `quietMs`. Returns its size.
  uintmax_t WaitForReceived(uintmax_t bytes, int quietMs) {
    const std::string path = root_ + "/received";
    uintmax_t last = SizeOf(path);
    for (int64_t since = proc::NowMs(); proc::NowMs() - since < quietMs; proc::SleepMs(50)) {
      uintmax_t now = SizeOf(path);
      if (now >= bytes) return now;
      if (now != last) since = proc::NowMs(), last = now;
    }
    return SizeOf(path);
  }

  // What bladerun writes to a FILE port for the plot text: the same job's
  // bytes without any port in between.
  std::string FileOutput(const std::string& name, const std::string& text) {
    Queue(name, "FILE", text);
    proc::Process run;
    const std::string out = root_ + "/" + name + ".out";
    EXPECT_TRUE(StartBladerun(run, {"--output", out}, name + "-file"));
    EXPECT_EQ(run.Wait(60000), 0) << run.Err();
    return proc::ReadWhole(out);
  }

  std::string link_;
  proc::Process devsim_;
  bool devsimRunning_ = false;
};

// The adapter unplugged, the simulator ended: the link is still there and
// names a device that is not. The job goes nowhere, not to /dev/ttyS0, and
// the user is told which port, which link and which device.
TEST_F(OutputTrust, ADanglingLinkSendsTheJobNowhereAndSaysWhatIsMissing) {
  const std::string gone = root_ + "/ttyUSB0";
  ASSERT_EQ(::symlink(gone.c_str(), link_.c_str()), 0);
  Queue("Sign", "COM1:", ZigzagPlot(20));
  proc::Process run;
  ASSERT_TRUE(StartBladerun(run));
  run.Wait(30000);
  const std::string err = run.Err();
  EXPECT_NE(err.find("COM1: is linked to " + gone +
                     ", which is not there. Is the cutter plugged in and switched on?"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("System - Error"), std::string::npos) << "one message, not two: " << err;
  EXPECT_FALSE(fs::exists(gone)) << "nothing made the device appear";
}

// Jobs back to back to a cutter that takes 4 kB a second: each job's open
// once purged what the one before had left in the port. Every byte arrives,
// exactly as the same jobs write it to a file.
TEST_F(OutputTrust, JobsBackToBackToASlowCutterArriveWholeAsInAFile) {
  const int sizes[] = {300, 450, 200, 350};
  std::string expected;
  for (int i = 0; i < 4; ++i) expected += FileOutput("F" + std::to_string(i), ZigzagPlot(sizes[i]));
  ASSERT_GT(expected.size(), 12000u);

  Settings("9600,n,8,1");
  StartDevsim({"--rate", "4000"});
  for (int i = 0; i < 4; ++i) Queue("J" + std::to_string(i), "COM1:", ZigzagPlot(sizes[i]));
  proc::Process run;
  ASSERT_TRUE(StartBladerun(run));
  EXPECT_EQ(run.Wait(120000), 0) << run.Err();
  // What the pseudo-terminal still held when bladerun ended reaches the
  // cutter at its own pace.
  WaitForReceived(expected.size(), 5000);
  StopDevsim();
  const std::string received = proc::ReadWhole(root_ + "/received");
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_EQ(proc::FirstDifference(received, expected), -1);
}

// A cutter that stops taking data after 3000 bytes: the job ends at the
// limit with its message, never as done. Without flow control it is seen
// once the pseudo-terminal's queue is full (some 20 kB; the terminal counts
// nothing it holds); a cutter that holds the sender off with XON/XOFF is
// seen even when the whole job fits in that queue, while the close waits.
TEST_F(OutputTrust, AJammedCutterEndsTheJobAtTheLimitWithItsMessage) {
  const struct {
    const char* name;
    const char* ports;
    std::vector<std::string> devsim;
    int points;
  } cases[] = {
      {"no flow control, far more than the terminal holds", "9600,n,8,1",
       {"--stop-reading-after", "3000"}, 6000},
      {"XON/XOFF, 13 kB", "9600,n,8,1,x", {"--xonxoff", "--stop-reading-after", "3000"}, 950},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(win_ + "/CUTTER.DAT");
    Settings(c.ports, 3);
    StartDevsim(c.devsim);
    Queue("Jammed", "COM1:", ZigzagPlot(c.points));
    proc::Process run;
    ASSERT_TRUE(StartBladerun(run));
    const int code = run.Wait(90000);
    const std::string err = run.Err();
    EXPECT_NE(err.find("The cutter on COM1: has taken no data for 3 seconds"), std::string::npos)
        << err;
    EXPECT_EQ(code, 3) << "a job that ended after part was sent: " << err;
    EXPECT_NE(err.find("stopped after part of it was sent"), std::string::npos) << err;
    StopDevsim();
  }
}

// A stop from outside in the middle of a job: the stream ends on whole
// commands, the last of them a pen-up; also for a slow cutter that holds the
// sender off with XOFF while it works through what the port holds.
TEST_F(OutputTrust, AStopMidJobEndsOnAWholeCommandWithTheKnifeUp) {
  struct Row {
    const char* settings;
    std::vector<std::string> devsim;
  };
  const Row rows[] = {
      {"9600,n,8,1", {"--rate", "3000"}},
      // A pseudo-terminal holds some 20 kB that it does not count, and a stop
      // waits 10 s without progress: at 3000 B/s that much drains within it
      // even on a busy machine (at 1000 B/s it may not; real ports count).
      {"9600,n,8,1,x", {"--xonxoff", "--buffer", "512", "--rate", "3000"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.settings);
    Settings(row.settings);
    StartDevsim(row.devsim);
    Queue("Stopped", "COM1:", ZigzagPlot(3000));
    proc::Process run;
    ASSERT_TRUE(StartBladerun(run));
    ASSERT_GE(WaitForReceived(4000, 30000), 4000u) << run.Err();
    run.Signal(SIGTERM);
    run.Wait(60000);
    WaitForReceived(UINTMAX_MAX, 8000);
    StopDevsim();
    const std::string received = proc::ReadWhole(root_ + "/received");
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), ';') << "the stream ends on a whole command";
    ExpectWholeCommandsEndingOnAPenUp(received, "the knife is lifted last");
    EXPECT_LT(received.size(), 30000u) << "the job did not run to its end";
    // The job is kept for the next row's run to start from an empty list.
    fs::remove_all(win_ + "/interrupted");
  }
}

// The same stop from the job list form, as a person makes it in a terminal:
// the running job is deleted mid-job. The stream that reached the cutter
// ends that job on a whole command with the knife up, and the next job
// starts clean after it, whole and byte for byte as it is in a file.
TEST_F(OutputTrust, DeletingTheRunningJobInTheFormEndsOnAPenUpAndTheNextStartsClean) {
  if (::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const std::string next = FileOutput("NextFile", ZigzagPlot(40));
  ASSERT_FALSE(next.empty());
  fs::remove(win_ + "/CUTTER.DAT");

  Settings("9600,n,8,1");
  // About 80 kB at 2 kB/s: the job runs long enough for the form's steps.
  StartDevsim({"--rate", "2000"});
  Queue("Slow", "COM1:", ZigzagPlot(6000));
  Queue("Next", "COM1:", ZigzagPlot(40));
  const std::string socket = root_ + "/tmux.sock";
  auto tmux = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/env", "tmux", "-S", socket});
    return proc::Run(args, root_ + "/tmux", 10000);
  };
  auto keys = [&](const std::string& text) {
    EXPECT_EQ(tmux({"send-keys", "-t", "main", "-l", text}), 0);
    EXPECT_EQ(tmux({"send-keys", "-t", "main", "Enter"}), 0);
  };
  auto awaitScreen = [&](const std::string& text, int ms) {
    std::string screen;
    for (int64_t end = proc::NowMs() + ms; proc::NowMs() < end; proc::SleepMs(100)) {
      tmux({"capture-pane", "-p", "-t", "main", "-S", "-60"});
      screen = proc::ReadWhole(root_ + "/tmux.out");
      if (screen.find(text) != std::string::npos) return screen;
    }
    ADD_FAILURE() << "the screen never showed \"" << text << "\":\n" << screen;
    return screen;
  };
  const std::string command = "env HOME=" + root_ + "/home " + prog_ + " --windir " + win_ +
                              "; echo EXITED $?; sleep 600";
  ASSERT_EQ(tmux({"new-session", "-d", "-s", "main", "-x", "200", "-y", "50", command}), 0);
  awaitScreen("Slow: plot 1/1", 30000);
  EXPECT_GE(WaitForReceived(3000, 30000), 3000u);
  keys("");
  awaitScreen("1 * Slow", 30000);
  keys("d 1");
  keys("l");
  awaitScreen("EXITED", 60000);
  tmux({"kill-server"});
  WaitForReceived(UINTMAX_MAX, 3000);
  StopDevsim();

  const std::string received = proc::ReadWhole(root_ + "/received");
  const size_t second = received.find("IN;", 1);
  ASSERT_NE(second, std::string::npos) << "the next job was cut";
  EXPECT_EQ(received.substr(second), next) << "the next job, whole and as in a file";
  const std::string stopped = received.substr(0, second);
  EXPECT_LT(stopped.size(), 60000u) << "the deleted job did not run to its end";
  ASSERT_FALSE(stopped.empty());
  EXPECT_EQ(stopped.back(), ';') << "the stopped job ends on a whole command";
  ExpectWholeCommandsEndingOnAPenUp(
      stopped, "the knife is lifted before the next job: ..." +
                   received.substr(second > 80 ? second - 80 : 0, 120));
}

// The progress line counts what the cutter took: sampled while a slow job
// runs, it stays within a tenth of what the cutter has received, and the
// bar is not full before the end.
TEST_F(OutputTrust, ProgressFollowsWhatTheCutterTook) {
  // The cutter holds the sender back with XON/XOFF, as slow cutters do, so
  // that the pseudo-terminal's own queue (which no driver count shows) stays
  // short.
  Settings("9600,n,8,1,x");
  StartDevsim({"--rate", "12000", "--xonxoff", "--buffer", "512"});
  Queue("Slow", "COM1:", ZigzagPlot(9000));  // about 125 kB, ten seconds
  proc::Process run;
  ASSERT_TRUE(StartBladerun(run));
  const std::regex sent("([0-9]+\\.[0-9]) kB sent.*\\[([#.]{10})\\]");
  size_t seen = 0;
  int samples = 0;
  bool full = false;
  for (int64_t end = proc::NowMs() + 90000; proc::NowMs() < end; proc::SleepMs(20)) {
    const std::string err = run.Err();
    const uintmax_t received = SizeOf(root_ + "/received");
    size_t at;
    while ((at = err.find('\n', seen)) != std::string::npos) {
      const std::string line = err.substr(seen, at - seen);
      seen = at + 1;
      std::smatch m;
      if (!std::regex_search(line, m, sent)) continue;
      const double shown = std::stod(m[1]) * 1024;
      full = m[2] == "##########";
      EXPECT_FALSE(full) << "the bar fills only when the job is done: " << line;
      if (received < 20000) continue;
      ++samples;
      EXPECT_NEAR(shown, static_cast<double>(received), received * 0.10 + 1024) << line;
    }
    if (run.Ended()) break;
  }
  EXPECT_GE(samples, 3) << run.Err();
}

// ---- the shipped profiles, read back by independent readers ----

// A lettering-like drawing in millimetres: a ring whose outlines begin with
// a curve, a one-curve stroke, a letter of a line and a curve, a frame of
// lines that gives the scale.
struct Drawing {
  std::string svg;
  double length = 0;  // millimetres of outline
};

Drawing LetteringDrawing() {
  struct Seg {
    bool curve;
    double p[8];
  };
  std::vector<std::vector<Seg>> paths;
  const double k = 0.5523;  // quarter circle by a cubic
  auto circle = [&](double cx, double cy, double r) {
    std::vector<Seg> c;
    const double q[5][2] = {{r, 0}, {0, r}, {-r, 0}, {0, -r}, {r, 0}};
    for (int i = 0; i < 4; ++i) {
      const double* a = q[i];
      const double* b = q[i + 1];
      c.push_back({true,
                   {cx + a[0], cy + a[1], cx + a[0] - k * a[1], cy + a[1] + k * a[0],
                    cx + b[0] + k * b[1], cy + b[1] - k * b[0], cx + b[0], cy + b[1]}});
    }
    paths.push_back(c);
  };
  circle(30, 40, 25);
  circle(30, 40, 15);
  paths.push_back({{true, {65, 15, 95, 0, 60, 75, 90, 65}}});  // one curve
  paths.push_back({{false, {105, 10, 0, 0, 0, 0, 105, 70}},
                   {true, {105, 70, 145, 70, 145, 10, 105, 10}}});
  paths.push_back({{false, {0, 0, 0, 0, 0, 0, 150, 0}},
                   {false, {150, 0, 0, 0, 0, 0, 150, 80}},
                   {false, {150, 80, 0, 0, 0, 0, 0, 80}},
                   {false, {0, 80, 0, 0, 0, 0, 0, 0}}});
  Drawing d;
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"150mm\" height=\"80mm\" "
         "viewBox=\"0 0 150 80\">\n";
  for (const auto& path : paths) {
    svg << "<path fill=\"none\" stroke=\"black\" d=\"M " << path[0].p[0] << " " << path[0].p[1];
    for (const Seg& s : path) {
      if (s.curve) {
        svg << " C " << s.p[2] << " " << s.p[3] << " " << s.p[4] << " " << s.p[5] << " " << s.p[6]
            << " " << s.p[7];
        double x = s.p[0], y = s.p[1];
        for (int i = 1; i <= 2000; ++i) {
          const double t = i / 2000.0, u = 1 - t;
          const double nx = u * u * u * s.p[0] + 3 * u * u * t * s.p[2] + 3 * u * t * t * s.p[4] +
                            t * t * t * s.p[6];
          const double ny = u * u * u * s.p[1] + 3 * u * u * t * s.p[3] + 3 * u * t * t * s.p[5] +
                            t * t * t * s.p[7];
          d.length += std::hypot(nx - x, ny - y);
          x = nx, y = ny;
        }
      } else {
        svg << " L " << s.p[6] << " " << s.p[7];
        d.length += std::hypot(s.p[6] - s.p[0], s.p[7] - s.p[1]);
      }
    }
    svg << "\"/>\n";
  }
  svg << "</svg>\n";
  d.svg = svg.str();
  return d;
}

struct Cut {
  double length = 0;             // drawn with the knife down
  double minX = 1e300, maxX = -1e300;
  int knifeFaults = 0;           // cuts with the knife up, travels with it down
};

void Extend(Cut& c, double x0, double y0, double x1, double y1) {
  c.length += std::hypot(x1 - x0, y1 - y0);
  c.minX = std::min({c.minX, x0, x1});
  c.maxX = std::max({c.maxX, x0, x1});
}

// hp2xx's HPGL: PU/PD with coordinate pairs.
Cut ReadHpgl(const std::string& text) {
  Cut c;
  for (const hpgl::Move& m : hpgl::ReadMoves(text))
    if (m.down) Extend(c, m.x0, m.y0, m.x1, m.y1);
  return c;
}

// rs274's canonical calls (millimetres): feeds cut, traverses do not; a
// move in the plane must have the knife down (z at or below the work zero,
// the cutting depth) to cut and up to travel.
Cut ReadCanonical(const std::string& text) {
  Cut c;
  double x = 0, y = 0;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    double a[6];
    int rot;
    size_t at;
    if ((at = line.find("STRAIGHT_TRAVERSE(")) != std::string::npos &&
        std::sscanf(line.c_str() + at + 18, "%lf, %lf, %lf", &a[0], &a[1], &a[2]) == 3) {
      if ((a[0] != x || a[1] != y) && a[2] <= 0) ++c.knifeFaults;
      x = a[0], y = a[1];
    } else if ((at = line.find("STRAIGHT_FEED(")) != std::string::npos &&
               std::sscanf(line.c_str() + at + 14, "%lf, %lf, %lf", &a[0], &a[1], &a[2]) == 3) {
      if ((a[0] != x || a[1] != y) && a[2] > 0) ++c.knifeFaults;
      Extend(c, x, y, a[0], a[1]);
      x = a[0], y = a[1];
    } else if ((at = line.find("ARC_FEED(")) != std::string::npos &&
               std::sscanf(line.c_str() + at + 9, "%lf, %lf, %lf, %lf, %d, %lf", &a[0], &a[1],
                           &a[2], &a[3], &rot, &a[4]) == 6) {
      if (a[4] > 0) ++c.knifeFaults;
      const double r = std::hypot(x - a[2], y - a[3]);
      double a0 = std::atan2(y - a[3], x - a[2]), a1 = std::atan2(a[1] - a[3], a[0] - a[2]);
      double sweep = a1 - a0;
      if (rot > 0 && sweep <= 0) sweep += 2 * M_PI;
      if (rot < 0 && sweep >= 0) sweep -= 2 * M_PI;
      c.length += std::fabs(sweep) * r;
      c.minX = std::min({c.minX, x, a[0]});
      c.maxX = std::max({c.maxX, x, a[0]});
      x = a[0], y = a[1];
    }
  }
  return c;
}

// Every shipped profile of an HPGL-like or G-code cutter cuts the whole
// drawing, as an independent reader of its language sees the stream: hp2xx
// for HPGL (an arc there draws with the pen as it is, so an arc that starts a
// path must have the pen put down first), rs274 for G-code (which refuses
// arcs without a feed rate). The profile folder is a copy elsewhere, as an
// installed one would be, so that an include file must be found beside it.
TEST_F(OutputTrust, ShippedProfilesCutTheWholeDrawingOnRealReaders) {
  const std::string source = BLADERUN_SOURCE_DIR "/profiles";
  const std::string copied = root_ + "/installed/profiles";
  fs::create_directories(root_ + "/installed");
  fs::copy(source, copied, fs::copy_options::recursive);
  const Drawing drawing = LetteringDrawing();
  std::ofstream(root_ + "/lettering.svg") << drawing.svg;

  struct Case {
    const char* profile;
    bool gcode;
  };
  const Case cases[] = {{"hpgl-plain.profile", false},
                        {"hpgl-include.profile", false},
                        {"gcode-arcs.profile", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    const std::string name = std::string(c.profile).substr(0, std::string(c.profile).find('.'));
    const std::string plt = win_ + "/jobs/" + name + ".plt";
    ASSERT_EQ(proc::Run({proc::BuildDir() + "/bladerun-plot", "import", root_ + "/lettering.svg", "-o",
                         plt, "--profile", copied + "/" + c.profile},
                        root_ + "/import"),
              0)
        << proc::ReadWhole(root_ + "/import.err");
    ASSERT_EQ(proc::Run({proc::BuildDir() + "/bladerun-queue", "--windir", win_, "add", "--port", "FILE",
                         "--name", name, "--data", plt},
                        root_ + "/queue"),
              0);
    const std::string out = root_ + "/" + name + (c.gcode ? ".ngc" : ".hpgl");
    proc::Process run;
    ASSERT_TRUE(StartBladerun(run, {"--output", out}, name + "-run"));
    ASSERT_EQ(run.Wait(60000), 0) << run.Err();
    const std::string stream = proc::ReadWhole(out);
    ASSERT_FALSE(stream.empty()) << run.Err();

    Cut cut;
    if (c.gcode) {
      std::ofstream(out, std::ios::app) << "\nM2\n";
      const int rc = proc::Run({"/usr/bin/rs274", "-g", out}, root_ + "/rs274");
      ASSERT_TRUE(rc == 0 || ::access("/usr/bin/rs274", X_OK) != 0)
          << proc::ReadWhole(root_ + "/rs274.err") << stream.substr(0, 400);
      if (rc != 0) continue;
      cut = ReadCanonical(proc::ReadWhole(root_ + "/rs274.out"));
      EXPECT_EQ(cut.knifeFaults, 0) << "cuts with the knife up or travels with it down";
    } else {
      if (::access("/usr/bin/hp2xx", X_OK) != 0) continue;
      ASSERT_EQ(proc::Run({"/usr/bin/hp2xx", "-q", "-t", "-m", "hpgl", "-f", "-", out}, root_ + "/hp2xx"), 0)
          << proc::ReadWhole(root_ + "/hp2xx.err");
      cut = ReadHpgl(proc::ReadWhole(root_ + "/hp2xx.out"));
    }
    // The frame is 150 mm wide: it gives the reader's scale.
    ASSERT_GT(cut.maxX, cut.minX);
    const double millimetres = cut.length * 150.0 / (cut.maxX - cut.minX);
    EXPECT_NEAR(millimetres, drawing.length, drawing.length * 0.02)
        << "cut " << millimetres << " mm of " << drawing.length << " mm";
  }
}

}  // namespace
