// The job as the user sets it, end to end with the real programs: the queue
// commands and the default cutter, a drawing far wider than the media cut in
// panels to a file and read back, and the programs installed into a prefix and
// used from another directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "plotdata/plot_text.h"
#include "tests/support/job_list_file.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

const char* kProfile =
    "header.description = IN;\nheader.penUp = PU\nheader.penDown = PD\nheader.separator = ,\n"
    "header.terminator = ;\nheader.scaleDivisor = 0.025\nheader.decimals = 0\nheader.copies = 1\n"
    "header.mediaWidth = 60000\n";

// A 3300 x 2300 mm sign: its border, a cross through the middle and a row
// of diamonds (lines only, so that the stream holds PU and PD alone).
std::string BigSign() {
  std::string body = "<rect x='0' y='0' width='3300' height='2300' fill='none'/>"
                     "<path d='M 0 0 L 3300 2300 M 0 2300 L 3300 0'/>";
  for (int i = 0; i < 10; ++i) {
    const int x = 150 + 320 * i;
    body += "<path d='M " + std::to_string(x) + " 1150 L " + std::to_string(x + 100) + " 1000 L " +
            std::to_string(x + 200) + " 1150 L " + std::to_string(x + 100) + " 1300 Z'/>";
  }
  return "<svg xmlns='http://www.w3.org/2000/svg' width='3300mm' height='2300mm' viewBox='0 0 3300 2300'>" + body +
         "</svg>";
}

class JobTools : public ::testing::Test {
 protected:
  void SetUp() override {
    build_ = proc::BuildDir();
    fs::create_directories(Path("win"));
    Write("cutter.profile", kProfile);
    Write("sign.svg",
          "<svg xmlns='http://www.w3.org/2000/svg' width='100mm' height='50mm' viewBox='0 0 100 50'>"
          "<rect x='10' y='10' width='30' height='20'/></svg>");
  }

  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  int Run(const std::string& program, const Args& args, const std::string& cwd = "") {
    Args command = {program};
    command.insert(command.end(), args.begin(), args.end());
    proc::Process p;
    proc::Options options;
    const std::string base = runs_.path() + "/run" + std::to_string(++runCount_);
    std::error_code ec;
    const fs::path before = fs::current_path(ec);
    if (!cwd.empty()) fs::current_path(cwd, ec);
    const bool started = p.Start(command, base, options);
    if (!cwd.empty()) fs::current_path(before, ec);
    if (!started) return -1;
    const int code = p.Wait(300000);
    out_ = proc::ReadWhole(p.out);
    err_ = proc::ReadWhole(p.err);
    return code;
  }
  int Queue(const Args& args) {
    Args all = {"--windir", Path("win")};
    all.insert(all.end(), args.begin(), args.end());
    return Run(build_ + "/bladerun-queue", all);
  }

  std::string build_, out_, err_;
  int runCount_ = 0;
  proc::TempDir dir_{"bladerun-job-tools"};
  proc::TempDir runs_{"bladerun-job-tools-runs"};
};

TEST_F(JobTools, SetupThenAddRemoveFrontShowClear) {
  // Without a setup, add says what is missing.
  EXPECT_EQ(Queue({"add", "--svg", Path("sign.svg")}), 2);
  EXPECT_NE(err_.find("bladerun-queue setup --port"), std::string::npos) << err_;
  ASSERT_EQ(Queue({"setup", "--port", "FILE", "--profile", Path("cutter.profile")}), 0) << err_;
  ASSERT_EQ(Queue({"setup"}), 0) << err_;
  EXPECT_NE(out_.find("port:    FILE"), std::string::npos) << out_;
  EXPECT_NE(proc::ReadWhole(Path("win/cutter.ini")).find("PROFILE=" + Path("cutter.profile")), std::string::npos);

  for (const char* copies : {"1", "2", "3", "4"})
    ASSERT_EQ(Queue({"add", "--svg", Path("sign.svg"), "--name", std::string("sign ") + copies, "--copies", copies}), 0)
        << err_;
  ASSERT_EQ(Queue({"show", "2"}), 0) << err_;
  EXPECT_NE(out_.find("name:       sign 2"), std::string::npos) << out_;
  EXPECT_NE(out_.find("port:       FILE"), std::string::npos) << out_;
  EXPECT_NE(out_.find("size:       30.0 x 20.0 mm"), std::string::npos) << out_;
  EXPECT_NE(out_.find("copies:     2"), std::string::npos) << out_;
  EXPECT_NE(out_.find("position:   10 mm along, 20 mm across"), std::string::npos) << out_;

  ASSERT_EQ(Queue({"front", "3"}), 0) << err_;
  ASSERT_EQ(Queue({"remove", "2", "4"}), 0) << err_;
  ASSERT_EQ(Queue({"list"}), 0) << err_;
  const std::string jobs = Path("win") + "/jobs/";
  EXPECT_EQ(out_, "1\t \tFILE\tsign 3\t" + jobs + "sign_3-1.plt\n" + "2\t \tFILE\tsign 1\t" + jobs + "sign_1-1.plt\n");
  // The removed jobs' plot data files went with them.
  EXPECT_FALSE(fs::exists(jobs + "sign_2-1.plt"));
  EXPECT_FALSE(fs::exists(jobs + "sign_4-1.plt"));

  struct Bad {
    Args args;
    int code;
    const char* says;
  };
  for (const Bad& b : std::vector<Bad>{{{"remove", "3"}, 2, "there is no job 3"},
                                      {{"show", "0"}, 2, "there is no job 0"},
                                      {{"front", "9"}, 2, "there is no job 9"},
                                      {{"setup", "--profile", "no-such-profile"}, 1, "no profile \"no-such-profile\""}}) {
    SCOPED_TRACE(b.args[0]);
    EXPECT_EQ(Queue(b.args), b.code);
    EXPECT_NE(err_.find(b.says), std::string::npos) << err_;
  }
  ASSERT_EQ(Queue({"clear"}), 0) << err_;
  ASSERT_EQ(Queue({"count"}), 0);
  EXPECT_EQ(out_, "0\n");
  EXPECT_TRUE(fs::is_empty(jobs));
}

// The entry of the job being cut stays first and stays what it is, whatever
// the commands are asked to do; the other entries are handled as asked.
TEST_F(JobTools, TheJobBeingCutIsLeftAlone) {
  const std::string list = Path("win/CUTTER.DAT");
  testlist::Write(list, {{'x', "COM1:", "", "cutting"}, {' ', "COM1:", "", "next"}, {' ', "COM1:", "", "later"}});
  EXPECT_EQ(Queue({"remove", "1", "2"}), 1);
  EXPECT_NE(err_.find("job 1 \"cutting\" is being cut"), std::string::npos) << err_;
  EXPECT_EQ(Queue({"front", "3"}), 1);
  EXPECT_EQ(Queue({"count"}), 0);
  EXPECT_EQ(out_, "3\n");
  ASSERT_EQ(Queue({"clear"}), 0) << err_;
  ASSERT_EQ(Queue({"list"}), 0);
  EXPECT_EQ(out_, "1\tx\tCOM1:\tcutting\t\n");
}

// A job whose run stopped while it was cut (its entry left marked) is kept
// by the next start; list --interrupted shows it, requeue puts it back as it
// was queued, and bladerun then cuts it from the kept file.
TEST_F(JobTools, AnInterruptedJobIsListedAndQueuedAgain) {
  if (!fs::exists(build_ + "/bladerun")) GTEST_SKIP() << "bladerun is not built";
  Write("cut.txt", std::string(kProfile) + "path 0\nM 0 0\nL 2000 0\nL 2000 1000\nL 0 0\n");
  ASSERT_EQ(Run(build_ + "/bladerun-plot", {"encode", Path("cut.txt"), Path("cut.plt")}), 0) << err_;
  const std::string list = Path("win/CUTTER.DAT");
  testlist::Write(list, {{'x', "FILE", Path("cut.plt"), "stopped sign"}});
  // The start keeps the marked job's file instead of cutting it again.
  ASSERT_EQ(Run(build_ + "/bladerun", {"--windir", Path("win"), "--batch", "--output", Path("out1.hpgl")}), 0)
      << err_;
  EXPECT_TRUE(testlist::Read(list).empty());
  EXPECT_FALSE(fs::exists(Path("out1.hpgl")));
  const std::string kept = Path("win/interrupted/cut.plt");
  ASSERT_TRUE(fs::exists(kept));

  ASSERT_EQ(Queue({"list", "--interrupted"}), 0) << err_;
  EXPECT_EQ(out_, "1\tFILE\tstopped sign\t" + kept + "\n");
  EXPECT_EQ(Queue({"requeue", "2"}), 2);
  EXPECT_NE(err_.find("there is no interrupted job 2"), std::string::npos) << err_;
  ASSERT_EQ(Queue({"requeue", "1"}), 0) << err_;
  EXPECT_EQ(out_, "queued \"stopped sign\" again for FILE\n");
  const auto jobs = testlist::Read(list);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].status, ' ');
  EXPECT_EQ(jobs[0].dataFile, kept);
  ASSERT_EQ(Queue({"list", "--interrupted"}), 0);
  EXPECT_EQ(out_, "");

  ASSERT_EQ(Run(build_ + "/bladerun", {"--windir", Path("win"), "--batch", "--output", Path("out2.hpgl")}), 0)
      << err_;
  EXPECT_EQ(err_.find("Unable to open CUTTER.DAT"), std::string::npos) << err_;
  EXPECT_NE(proc::ReadWhole(Path("out2.hpgl")).find("PD799,0;PD799,399;PD0,0;"), std::string::npos)
      << proc::ReadWhole(Path("out2.hpgl"));
  EXPECT_FALSE(fs::exists(kept)) << "cut whole: the kept file goes with its entry";
}

// The list commands against a list that bladerun is working through: the job
// being cut stays put, the others move and go as asked, and every job left
// is cut exactly once.
TEST_F(JobTools, QueueCommandsWhileBladerunCuts) {
  if (!fs::exists(build_ + "/bladerun") || !fs::exists(build_ + "/bladerun-devsim"))
    GTEST_SKIP() << "bladerun or bladerun-devsim is not built";
  fs::create_directories(Path("win/dosdevices"));
  std::ofstream(Path("win/win.ini")) << "[ports]\nCOM1:=9600,n,8,1,x\n";
  proc::Process devsim;
  ASSERT_TRUE(devsim.Start({build_ + "/bladerun-devsim", "--family", "text", "--link", Path("win/dosdevices/com1"),
                            "--record", Path("received"), "--timeout", "300", "--xonxoff", "--rate", "8000",
                            "--buffer", "256"},
                           runs_.path() + "/devsim"));
  struct stat st;
  for (int waited = 0; ::lstat(Path("win/dosdevices/com1").c_str(), &st) != 0; waited += 20) {
    ASSERT_LT(waited, 20000) << "devsim made no device link";
    proc::SleepMs(20);
  }
  const std::string device = "header.description = IN;\nheader.penUp = PU\nheader.penDown = PD\n"
                             "header.separator = ,\nheader.terminator = ;\nheader.scaleDivisor = 1\n"
                             "header.copies = 1\n";
  // Job 1 is long (about 15 s on this cutter); jobs 2 to 6 are rectangles
  // 11 to 15 mm wide, told apart by their width in the stream.
  for (int job = 1; job <= 6; ++job) {
    std::string text = device + "path 0\nM 0 0\n";
    if (job == 1) {
      // Its points lie 1 and 51 mm across, so that no move of it ends at 0 as the rectangles' do.
      for (int i = 1; i < 10000; ++i)
        text += "L " + std::to_string(i * 100) + " " + std::to_string(100 + (i % 2) * 5000) + "\n";
    } else {
      const std::string w = std::to_string(900 + 100 * job);
      text += "L " + w + " 0\nL " + w + " 1000\nL 0 1000\nL 0 0\n";
    }
    const std::string name = "job" + std::to_string(job);
    Write(name + ".txt", text);
    ASSERT_EQ(Run(build_ + "/bladerun-plot", {"encode", Path(name + ".txt"), Path(name + ".plt")}), 0) << err_;
    ASSERT_EQ(Queue({"add", "--port", "COM1:", "--name", name, "--data", Path(name + ".plt")}), 0) << err_;
  }
  proc::Process bladerun;
  ASSERT_TRUE(bladerun.Start({build_ + "/bladerun", "--windir", Path("win"), "--batch"}, runs_.path() + "/bladerun",
                             {"HOME=" + Path("home")}));
  bool cutting = false;
  for (int waited = 0; !cutting && waited < 60000; waited += 50) {
    const auto jobs = testlist::Read(Path("win/CUTTER.DAT"));
    cutting = !jobs.empty() && jobs[0].status == 'x';
    if (!cutting) proc::SleepMs(50);
  }
  ASSERT_TRUE(cutting) << "bladerun did not start job 1";
  EXPECT_EQ(Queue({"front", "5"}), 1);   // job 1 is being cut
  EXPECT_EQ(Queue({"remove", "1"}), 1);  // so it stays
  EXPECT_EQ(Queue({"remove", "3"}), 0) << err_;
  ASSERT_EQ(Queue({"show", "1"}), 0) << err_;
  EXPECT_NE(out_.find("status:     being cut"), std::string::npos) << out_;
  ASSERT_EQ(Queue({"list"}), 0);
  EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 5) << out_;
  ASSERT_EQ(bladerun.Wait(240000), 0) << proc::ReadWhole(bladerun.err);
  devsim.Signal(SIGTERM);
  devsim.Wait(20000);
  const std::string received = proc::ReadWhole(Path("received"));
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = received.find(what); at != std::string::npos; at = received.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("IN;"), 5u);
  EXPECT_EQ(count("PD9999,51;"), 1u);  // the zigzag's last point, once
  for (const char* width : {"PD11,0;", "PD13,0;", "PD14,0;", "PD15,0;"}) EXPECT_EQ(count(width), 1u) << width;
  EXPECT_EQ(count("PD12,0;"), 0u);  // job 3 was removed
  EXPECT_LT(received.find("PD11,0;"), received.find("PD13,0;"));
  ASSERT_EQ(Queue({"count"}), 0);
  EXPECT_EQ(out_, "0\n");
}

// Plot by plot, the points of the stream in data units (0.025 mm steps).
struct Plot {
  std::vector<std::pair<double, double>> points;
};
std::vector<Plot> ReadPlots(const std::string& stream) {
  std::vector<Plot> plots;
  const std::regex move(R"((PU|PD)(-?\d+),(-?\d+);)");
  size_t start = 0;
  while ((start = stream.find("IN;", start)) != std::string::npos) {
    const size_t end = stream.find("IN;", start + 3);
    const std::string part = stream.substr(start, end == std::string::npos ? std::string::npos : end - start);
    Plot plot;
    for (std::sregex_iterator it(part.begin(), part.end(), move), e; it != e; ++it)
      plot.points.emplace_back(std::stod((*it)[2]) * 2.5, std::stod((*it)[3]) * 2.5);
    plots.push_back(plot);
    start += 3;
  }
  return plots;
}

TEST_F(JobTools, BigSignIsCutInPanelsThatFitTheMedia) {
  if (!fs::exists(build_ + "/bladerun")) GTEST_SKIP() << "bladerun is not built";
  Write("big.svg", BigSign());
  // Without panels it is refused, naming both widths and the option.
  EXPECT_EQ(Queue({"add", "--port", "FILE", "--svg", Path("big.svg"), "--profile", Path("cutter.profile")}), 1);
  EXPECT_NE(err_.find("2300.0 mm wide across the media, the media 600.0 mm: use --panels auto"), std::string::npos)
      << err_;
  ASSERT_EQ(Queue({"add", "--port", "FILE", "--svg", Path("big.svg"), "--profile", Path("cutter.profile"), "--panels",
                   "auto", "--overlap", "10"}),
            0)
      << err_;
  const std::string bytes = proc::ReadWhole(Path("win/jobs/big-1.plt"));
  plottext::PlotImage job;
  std::vector<std::string> warnings;
  std::string error;
  ASSERT_TRUE(plottext::DecodePlotBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &job, &warnings,
                                        &error))
      << error;
  std::vector<int32_t> rows;
  for (int r = 0; job.header.rowBounds(r) != -1; ++r) rows.push_back(job.header.rowBounds(r));
  ASSERT_EQ(rows.size(), 5u);  // four rows

  ASSERT_EQ(Run(build_ + "/bladerun", {"--windir", Path("win"), "--batch", "--output", Path("out.hpgl")}), 0) << err_;
  const std::vector<Plot> plots = ReadPlots(proc::ReadWhole(Path("out.hpgl")));
  ASSERT_EQ(plots.size(), 4u);
  const double media = 60000, tolerance = 2.5;
  double covered = 0;
  for (size_t r = 0; r < plots.size(); ++r) {
    SCOPED_TRACE("panel " + std::to_string(r));
    double low = 1e18, high = -1e18, right = -1e18;
    for (const auto& [x, y] : plots[r].points) {
      if (x == 0 && y == 0) continue;  // the end-of-plot return to the origin
      low = std::min(low, y);
      high = std::max(high, y);
      right = std::max(right, x);
      // Within the media and within the drawing, once put back at its row.
      EXPECT_GE(y, -tolerance);
      EXPECT_LE(y, media);
      EXPECT_LE(y + rows[r], 230000 + tolerance);
      EXPECT_LE(x, 330000 + tolerance + 0.0);
    }
    // Each panel holds its whole band: the border's sides cross it.
    EXPECT_NEAR(low, 0, tolerance);
    const double band = std::min<double>(rows[r + 1] + 1000, 230000) - rows[r];
    EXPECT_NEAR(high, band, 2 * tolerance);
    EXPECT_NEAR(right, 330000, tolerance);
    // Put together, the bands cover the drawing without a gap.
    EXPECT_LE(rows[r], covered + tolerance);
    covered = std::max(covered, rows[r] + high);
  }
  EXPECT_NEAR(covered, 230000, tolerance);
}

// cmake --install into a temporary prefix; the README's commands from
// another directory, with the profile by its name.
TEST_F(JobTools, InstalledProgramsCutADrawing) {
  if (!fs::exists(build_ + "/bladerun")) GTEST_SKIP() << "bladerun is not built";
  const std::string prefix = Path("prefix");
  ASSERT_EQ(Run(BLADERUN_CMAKE, {"--install", build_, "--prefix", prefix}), 0) << out_ << err_;
  for (const char* file : {"bin/bladerun", "bin/BLADERUN.DLX", "bin/bladerun-queue", "bin/bladerun-plot",
                           "bin/webgate", "bin/bladerun-devsim", "bin/bladerun-ports",
                           "share/bladerun/profiles/hpgl-plain.profile"})
    EXPECT_TRUE(fs::exists(prefix + "/" + file)) << file;
  const std::string home = Path("elsewhere");
  fs::create_directories(home);
  fs::copy_file(Path("sign.svg"), home + "/sign.svg");
  const std::string windir = Path("installed-win");
  ASSERT_EQ(Run(prefix + "/bin/bladerun-queue", {"--windir", windir, "setup", "--port", "FILE", "--profile", "hpgl-plain"},
                home),
            0)
      << err_;
  ASSERT_EQ(Run(prefix + "/bin/bladerun-queue", {"--windir", windir, "add", "--svg", "sign.svg"}, home), 0) << err_;
  ASSERT_EQ(Run(prefix + "/bin/bladerun-plot", {"import", "sign.svg", "-o", "sign.plt", "--profile", "hpgl-plain"}, home),
            0)
      << err_;
  EXPECT_TRUE(fs::exists(home + "/sign.plt"));
  ASSERT_EQ(Run(prefix + "/bin/bladerun", {"--windir", windir, "--batch", "--output", home + "/out.hpgl"}, home), 0)
      << err_;
  const std::string out = proc::ReadWhole(home + "/out.hpgl");
  EXPECT_NE(out.find("PD"), std::string::npos) << out;
}

}  // namespace
