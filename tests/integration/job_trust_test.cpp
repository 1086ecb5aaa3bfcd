// The real programs where a job could be lost, cut twice or mistaken for
// another: FILE outputs that must not overwrite each other, failed jobs that
// must stay, and the checks of bladerun-queue and bladerun-plot at the door.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/job_list_file.h"
#include "tests/support/process.h"
#include "tests/support/program_tree.h"

namespace fs = std::filesystem;

namespace {

// One plot job in the text form that bladerun-plot encodes: header fields, then a single closed
// path of five points, 4000 wide and 2000 high, starting and ending at 0 0.
constexpr const char* kRectangle =
    "header.description = IN;\n"
    "header.penUp = PU\n"
    "header.penDown = PD\n"
    "header.separator = ,\n"
    "header.terminator = ;\n"
    "header.endOfJob = PU0,0;\n"
    "header.scaleDivisor = 1\n"
    "header.copies = 1\n"
    "path 0\nM 0 0\nL 4000 0\nL 4000 2000\nL 0 2000\nL 0 0\n";
// The exact bytes expected in an output file for one kRectangle job sent to FILE; every test that
// checks output compares whole files against it, so any extra or missing byte shows up.
const std::string kRectangleStream = "IN;PU0,0;PD40,0;PD40,20;PD0,20;PD0,0;PU40,0;PU0,0;";

// Tests drive the built programs as child processes, using root_ as scratch space, win_ as the
// directory holding CUTTER.DAT and jobs/, and prog_ as the bladerun binary.
class JobTrust : public testjob::ProgramTest {
 protected:
  JobTrust() : ProgramTest("bladerun-trust") {}

  std::string Plot(const std::string& name, const std::string& text = kRectangle) {
    // The text source stays in root_, while the encoded plot goes under win_/jobs, beside the job
    // list that refers to it.
    const std::string txt = root_ + "/" + name + ".txt", plt = win_ + "/jobs/" + name + ".plt";
    std::ofstream(txt) << text;
    // EXPECT rather than ASSERT, so a failed encode still returns the path; the queue step then
    // reports the missing data file.
    EXPECT_EQ(proc::Run({proc::BuildDir() + "/bladerun-plot", "encode", txt, plt}, root_ + "/plot"), 0)
        << proc::ReadWhole(root_ + "/plot.err");
    return plt;
  }
  int QueueTool(std::vector<std::string> args) {
    // The program path and --windir are put first, so every queue call works on the test's own
    // directory and never on a real one.
    args.insert(args.begin(), {proc::BuildDir() + "/bladerun-queue", "--windir", win_});
    return proc::Run(args, root_ + "/queue");
  }
  std::string QueueErr() { return proc::ReadWhole(root_ + "/queue.err"); }
  std::string QueueOut() { return proc::ReadWhole(root_ + "/queue.out"); }
  void Queue(const std::string& name, const std::string& port = "FILE") {
    // An ASSERT inside a void helper leaves only Queue, not the test; the checks that follow still
    // run and fail on the short list.
    ASSERT_EQ(QueueTool({"add", "--port", port, "--name", name, "--data", Plot(name)}), 0) << QueueErr();
  }
  int Bladerun(std::vector<std::string> extra) {
    std::vector<std::string> args = {prog_, "--windir", win_, "--batch"};
    args.insert(args.end(), extra.begin(), extra.end());
    // HOME points inside root_, so a run sees only the test's home directory; the bound keeps a
    // hung run from stalling the suite.
    return proc::Run(args, root_ + "/bladerun", 30000, {"HOME=" + root_ + "/home"});
  }
  std::string RunErr() { return proc::ReadWhole(root_ + "/bladerun.err"); }
  std::vector<testlist::Job> List() { return testlist::Read(win_ + "/CUTTER.DAT"); }
};

TEST_F(JobTrust, FileJobsGetAFileEach) {
  // One output file: the first job writes it, the next one a numbered file beside it.
  Queue("First");
  Queue("Second");
  // Two jobs and one file path: the second job must not overwrite the first job's file.
  EXPECT_EQ(Bladerun({"--output", root_ + "/out.plt"}), 0) << RunErr();
  EXPECT_EQ(proc::ReadWhole(root_ + "/out.plt"), kRectangleStream);
  EXPECT_EQ(proc::ReadWhole(root_ + "/out-2.plt"), kRectangleStream);

  // A folder: one file per job, named after it, numbered when the name is taken.
  fs::create_directories(root_ + "/cuts");
  // A file already named like the job, to prove it is kept and the job goes to Sign-2.plt.
  std::ofstream(root_ + "/cuts/Sign.plt") << "older";
  Queue("Sign");
  Queue("Door label");
  EXPECT_EQ(Bladerun({"--output", root_ + "/cuts/"}), 0) << RunErr();
  EXPECT_EQ(proc::ReadWhole(root_ + "/cuts/Sign.plt"), "older");
  EXPECT_EQ(proc::ReadWhole(root_ + "/cuts/Sign-2.plt"), kRectangleStream);
  // The space in "Door label" turns into an underscore in the file name.
  EXPECT_EQ(proc::ReadWhole(root_ + "/cuts/Door_label.plt"), kRectangleStream);
}

TEST_F(JobTrust, AnExistingOutputIsReplacedOnlyWithYes) {
  std::ofstream(root_ + "/out.plt") << "older";
  Queue("Job");
  // Without --yes, an existing file stops the run with exit code 1 and keeps its old contents.
  EXPECT_EQ(Bladerun({"--output", root_ + "/out.plt"}), 1) << RunErr();
  EXPECT_EQ(proc::ReadWhole(root_ + "/out.plt"), "older");
  std::vector<testlist::Job> left = List();
  ASSERT_EQ(left.size(), 1u) << "the job waits for the next start";
  // Status ' ' marks a job still waiting, and its plot data is still present for the next start.
  EXPECT_EQ(left[0].status, ' ');
  EXPECT_TRUE(fs::exists(left[0].dataFile));

  EXPECT_EQ(Bladerun({"--output", root_ + "/out.plt", "--yes"}), 0) << RunErr();
  EXPECT_EQ(proc::ReadWhole(root_ + "/out.plt"), kRectangleStream);
  // Once the only job is cut, no job list file remains at all.
  EXPECT_FALSE(fs::exists(win_ + "/CUTTER.DAT"));
}

TEST_F(JobTrust, AJobThatCannotBeOutputStaysAndTheRunFails) {
  const struct {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"batch without --output", {}},
      {"output folder missing", {"--output", "/nonexistent-folder/out.plt"}},
      {"output is the job's own plot data file", {"--output", "", "--yes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Jobs that fail stay queued, so without this the list would carry over from the earlier case
    // and hold more than two entries.
    fs::remove(win_ + "/CUTTER.DAT");
    Queue("Job");
    Queue("Next");
    std::vector<std::string> args = c.args;
    const std::string data = win_ + "/jobs/Job.plt";
    // Only the third case has an empty second argument; it becomes win_/jobs/Job.plt, for example
    // {"--output", ".../jobs/Job.plt", "--yes"}, so even --yes must not overwrite the job's own
    // data.
    if (!args.empty() && args[1].empty()) args[1] = data;
    const std::string before = proc::ReadWhole(data);
    EXPECT_EQ(Bladerun(args), 1) << RunErr();
    std::vector<testlist::Job> left = List();
    // Both jobs remain, with Job still first: the failure stopped the run before Next was touched.
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].name, "Job");
    EXPECT_EQ(left[0].status, ' ');
    EXPECT_EQ(proc::ReadWhole(data), before) << "the plot data is untouched";
    EXPECT_NE(RunErr().find("Job not cut"), std::string::npos) << RunErr();
  }
}

TEST_F(JobTrust, AnOutputThatTakesNothingIsToldAndTheJobStays) {
  // /dev/full takes nothing: the first write fails after the output was opened.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  Queue("Job");
  Queue("Next");
  // Opening /dev/full succeeds, so the refusal can come only from the write itself.
  const int code = Bladerun({"--output", "/dev/full"});
  // Nothing reached the file, so the job waits again; what was refused is told.
  EXPECT_EQ(code, 1) << RunErr();
  EXPECT_NE(RunErr().find("Unable to write to /dev/full"), std::string::npos) << RunErr();
  ASSERT_EQ(List().size(), 2u);
}

TEST_F(JobTrust, PanelsThatCannotBeSplitAreRefusedAndTheJobStays) {
  // Four panels; one path zigzags 250 times across the column boundary of
  // the second row, more than a column split follows.
  // The panel fields go with the header lines, before the paths.
  const std::string rectangle = kRectangle;
  // The split point keeps all header lines ahead of the first path, with the panel fields inserted
  // between them.
  const size_t paths = rectangle.find("path 0");
  std::string text = rectangle.substr(0, paths) +
                     "header.panels = 1\n"
                     "header.panelColumns = 2\n"
                     "header.panelEdgeMode = 2\n"
                     "header.rowBounds = 0 1000 2000\n"
                     "header.columnBounds = 0 2000 4000\n"
                     "header.panelSelect = all\n" +
                     rectangle.substr(paths);
  text += "path 1\n";
  // 251 points give 250 segments; x alternates between 1900 and 2100 around the column bound 2000,
  // and y climbs from 1100 to 1600, inside the second row (1000 to 2000).
  for (int i = 0; i <= 250; ++i)
    text += std::string(i ? "L " : "M ") + std::to_string(i % 2 ? 2100 : 1900) + " " +
            std::to_string(1100 + 2 * i) + "\n";
  ASSERT_EQ(QueueTool({"add", "--port", "FILE", "--name", "Zigzag", "--data", Plot("Zigzag", text)}), 0)
      << QueueErr();
  Queue("Next");
  EXPECT_EQ(Bladerun({"--output", root_ + "/out.plt"}), 1) << RunErr();
  // The refusal comes before any output, so the output file is never even created.
  EXPECT_FALSE(fs::exists(root_ + "/out.plt")) << "nothing was sent";
  EXPECT_NE(RunErr().find("199 times"), std::string::npos) << RunErr();
  std::vector<testlist::Job> left = List();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].name, "Zigzag");
  EXPECT_EQ(left[0].status, ' ');
  EXPECT_TRUE(fs::exists(left[0].dataFile));
}

TEST_F(JobTrust, TheQueueToolTakesOnlyWhatBladerunCanCut) {
  const std::string plot = Plot("Good");
  std::ofstream(root_ + "/drawing.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  std::ofstream(root_ + "/notes.txt") << "notes";
  ::mkfifo((root_ + "/pipe").c_str(), 0666);
  const struct {
    const char* what;
    std::vector<std::string> args;
  } refused[] = {
      {"a drawing as plot data", {"--port", "FILE", "--name", "A", "--data", root_ + "/drawing.svg"}},
      {"notes as plot data", {"--port", "FILE", "--name", "A", "--data", root_ + "/notes.txt"}},
      {"a device as plot data", {"--port", "FILE", "--name", "A", "--data", "/dev/null"}},
      {"a missing file", {"--port", "FILE", "--name", "A", "--data", root_ + "/gone.plt"}},
      {"no plot data", {"--port", "COM1:", "--name", "A"}},
      {"an unknown port word", {"--port", "USB1", "--name", "A", "--data", plot}},
      {"a pipe as drawing",
       {"--port", "FILE", "--name", "A", "--svg", root_ + "/pipe", "--profile", root_ + "/notes.txt"}},
      {"a device as profile",
       {"--port", "FILE", "--name", "A", "--svg", root_ + "/drawing.svg", "--profile", "/dev/zero"}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"add"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Each refusal must exit non-zero and explain itself on stderr.
    EXPECT_NE(QueueTool(args), 0);
    EXPECT_NE(QueueErr(), "");
    // No add in this test has yet succeeded, so any CUTTER.DAT here would mean a refused job was
    // queued.
    EXPECT_FALSE(fs::exists(win_ + "/CUTTER.DAT")) << "nothing queued";
  }
  // Refusing the drawing must not delete or replace the file.
  EXPECT_TRUE(fs::exists(root_ + "/drawing.svg"));

  // What is taken is said, and names are listed with their control characters escaped.
  ASSERT_EQ(QueueTool({"add", "--port", "FILE", "--name", "Clear\x1b[2J\nfake\tline", "--data", plot}), 0)
      << QueueErr();
  EXPECT_NE(QueueOut().find("queued"), std::string::npos);
  ASSERT_EQ(QueueTool({"list"}), 0);
  const std::string listed = QueueOut();
  EXPECT_NE(listed.find("Clear\\x1b[2J\\nfake\\tline"), std::string::npos) << listed;
  EXPECT_EQ(listed.find('\x1b'), std::string::npos);
  // The one queued job yields exactly one newline, so the newline inside the name was escaped.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 1) << "one line per entry";
}

TEST_F(JobTrust, ListAndCountFailWhenTheListCannotBeRead) {
  // A directory in place of the list file makes it exist but unreadable, so list and count must
  // fail and not report an empty queue.
  fs::create_directories(win_ + "/CUTTER.DAT");
  EXPECT_NE(QueueTool({"list"}), 0);
  EXPECT_NE(QueueTool({"count"}), 0);
  // bladerun gives a distinct code, 4, when it cannot read the list.
  EXPECT_EQ(Bladerun({}), 4) << RunErr();
}

TEST_F(JobTrust, PlotToolOutputsNeverDestroyTheirInputOrADevice) {
  const std::string txt = root_ + "/star.txt";
  std::ofstream(txt) << kRectangle;
  ::mkfifo((root_ + "/pipe").c_str(), 0666);
  const std::string plot = proc::BuildDir() + "/bladerun-plot";
  // Input and output the same path: encode must refuse before it truncates the source.
  EXPECT_NE(proc::Run({plot, "encode", txt, txt}, root_ + "/p"), 0) << "the input itself";
  EXPECT_EQ(proc::ReadWhole(txt), kRectangle);
  EXPECT_NE(proc::Run({plot, "encode", txt, root_ + "/pipe"}, root_ + "/p"), 0) << "a pipe";
  EXPECT_NE(proc::Run({plot, "encode", root_ + "/pipe", root_ + "/x.plt"}, root_ + "/p"), 0)
      << "a pipe as input is not read for ever";
  std::ofstream(root_ + "/drawing.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  // import with -o equal to its input must leave the SVG byte for byte as it was.
  EXPECT_NE(proc::Run({plot, "import", root_ + "/drawing.svg", "-o", root_ + "/drawing.svg",
                       "--profile", txt},
                      root_ + "/p"),
            0);
  EXPECT_EQ(proc::ReadWhole(root_ + "/drawing.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  // One successful encode, so the check that follows also covers a normal write leaving no
  // temporary file.
  EXPECT_EQ(proc::Run({plot, "encode", txt, root_ + "/ok.plt"}, root_ + "/p"), 0);
  for (const auto& e : fs::directory_iterator(root_))
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

}  // namespace
