// bladerun-plot import and bladerun-queue add --svg, run as a user runs them:
// exit codes, messages, the files they leave, the queued entry, and the plot
// data file decoded back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plotdata/plot_text.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

const char* kDrawing =
    "<svg xmlns='http://www.w3.org/2000/svg' "
    "xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' width='100mm' height='100mm' "
    "viewBox='0 0 100 100'>\n"
    "<g inkscape:groupmode='layer' inkscape:label='Cut'><rect x='10' y='20' width='30' height='40'/></g>\n"
    "<g inkscape:groupmode='layer' inkscape:label='Print'><circle cx='50' cy='50' r='5'/>\n"
    "<image x='5' y='5' width='1' height='1'/></g>\n"
    "</svg>\n";
const char* kProfile = "# test cutter\nheader.description = (BH:AA,1,2)IN;\nheader.penUp = PU\n"
                       "header.penDown = PD\nheader.scaleDivisor = 0.025\nheader.copies = 1\n";

class ImportTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test runs tools from an unknown
    // build tree.
    const char* build = std::getenv("BLADERUN_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "BLADERUN_BUILD_DIR names the build tree";
    build_ = build;
    // The process id and the test name keep the folder apart from any other test or test process
    // running at the same time.
    dir_ = fs::temp_directory_path() /
           ("bladerun-import-tools-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left by an earlier run that had the same process id, so Files(dir_) sees
    // only what this test writes.
    fs::remove_all(dir_);
    // "win" is passed as --windir to every queue command; the queue keeps its list and its jobs
    // folder under it.
    fs::create_directories(dir_ / "win");
    Write("drawing.svg", kDrawing);
    Write("words.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='1in' height='1in'><text> </text></svg>");
    Write("broken.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='1in' height='1in'>\n<path d='M 0 0 L'/></svg>");
    Write("cutter.profile", kProfile);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& text) {
    // Binary mode writes the text byte for byte, so line numbers in the tools' messages match the
    // strings here. The temporary stream is closed at the end of the statement, before any tool
    // reads the file.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs a tool of the build tree; stdout and stderr land in out_ and err_.
  int Run(const std::string& tool, const Args& args) {
    std::vector<std::string> command = {build_ + "/" + tool};
    command.insert(command.end(), args.begin(), args.end());
    proc::Process p;
    // -1 matches none of the exit codes the tests expect, so a tool that cannot be started fails
    // each check.
    if (!p.Start(command, runs_.path() + "/run")) return -1;
    // Bounded, so that a hanging program fails the test instead of the run.
    const int code = p.Wait(120000);
    out_ = p.Out();
    err_ = p.Err();
    return code;
  }
  int Queue(const Args& args) {
    // --windir goes before the subcommand and its options.
    Args all = {"--windir", Path("win")};
    all.insert(all.end(), args.begin(), args.end());
    return Run("bladerun-queue", all);
  }

  // EXPECT rather than ASSERT, so a failed decode still returns the default image. The callers'
  // ASSERT on paths.size() then stops the test. Decoding warnings are ignored.
  plottext::PlotImage Decode(const std::string& file) {
    const std::string bytes = proc::ReadWhole(file);
    plottext::PlotImage image;
    std::vector<std::string> warnings;
    std::string error;
    EXPECT_TRUE(plottext::DecodePlotBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                          &image, &warnings, &error))
        << file << ": " << error;
    return image;
  }

  // Sorted so comparisons do not depend on directory order. A folder that does not exist gives an
  // empty list, the same as an empty folder.
  std::vector<std::string> Files(const fs::path& dir) const {
    std::vector<std::string> names;
    if (fs::exists(dir))
      for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string build_, out_, err_;
  fs::path dir_;
  proc::TempDir runs_{"bladerun-import-runs"};  // the tools' output, outside dir_
};

TEST_F(ImportTools, PlotImportWritesTheJobAndNamesWhatIsNotCut) {
  // What would not be cut (an image) stops the import, named, unless it may be skipped.
  EXPECT_EQ(Run("bladerun-plot",
                {"import", Path("drawing.svg"), "-o", Path("job.plt"), "--profile", Path("cutter.profile")}),
            4);
  // The image is on the fourth line of kDrawing, after the svg tag, the Cut layer and the circle.
  EXPECT_NE(err_.find(Path("drawing.svg") + ":4: an image has no outline and is not cut"),
            std::string::npos)
      << err_;
  EXPECT_NE(err_.find("1 element of the drawing would not be cut"), std::string::npos) << err_;
  // A refused import leaves no partial plot data file behind.
  EXPECT_FALSE(fs::exists(Path("job.plt")));
  // With --skip-text the same import succeeds and leaves the image out, so only the rectangle and
  // the circle remain.
  ASSERT_EQ(Run("bladerun-plot", {"import", Path("drawing.svg"), "-o", Path("job.plt"), "--profile",
                                   Path("cutter.profile"), "--skip-text"}),
            0)
      << err_;
  const plottext::PlotImage image = Decode(Path("job.plt"));
  EXPECT_STREQ(image.header.description(), "(BH:AA,1,2)IN;");
  EXPECT_STREQ(image.header.penDown(), "PD");
  ASSERT_EQ(image.paths.size(), 2u);
  // The work starts at (0, 0); its place on the page is the origin offset.
  EXPECT_EQ(image.paths[0].left, 0);
  // The expected numbers are consistent with hundredths of a millimetre. The 40 mm rectangle gives
  // top 4000. The circle's x range of 45 to 55 mm, less the origin's 10, gives left 3500 and right
  // 4500.
  EXPECT_EQ(image.paths[0].top, 4000);
  EXPECT_EQ(image.paths[1].left, 3500);
  EXPECT_EQ(image.paths[1].right, 4500);
  EXPECT_EQ(image.header.originX(), 10.0f);
  // 40 fits the y axis turned over against the 100 mm page height. The rectangle spans y 20 to 60,
  // which becomes 40 to 80 from the bottom, and 40 is the lowest point of either outline.
  EXPECT_EQ(image.header.originY(), 40.0f);

  // One layer only, with the origin at the outlines' own corner.
  ASSERT_EQ(Run("bladerun-plot", {"import", Path("drawing.svg"), "-o", Path("cut.plt"), "--profile",
                                   Path("cutter.profile"), "--layer", "Cut", "--fit"}),
            0)
      << err_;
  // Only the Cut layer's rectangle is imported, and --fit puts its corner at (0, 0).
  const plottext::PlotImage cut = Decode(Path("cut.plt"));
  ASSERT_EQ(cut.paths.size(), 1u);
  EXPECT_EQ(cut.paths[0].left, 0);
  EXPECT_EQ(cut.paths[0].bottom, 0);
  EXPECT_EQ(cut.paths[0].top, 4000);
}

TEST_F(ImportTools, PlotImportFailuresLeaveNoFile) {
  // One refused import. Each case gives the arguments, the expected exit code and a piece of text
  // that stderr must contain.
  struct FailCase {
    const char* name;
    Args args;
    int code;
    std::string says;
  };
  const std::string job = Path("job.plt"), profile = Path("cutter.profile");
  const std::vector<FailCase> cases = {
      {"nothing to cut", {"import", Path("words.svg"), "-o", job, "--profile", profile}, 3, "nothing to cut"},
      {"broken drawing", {"import", Path("broken.svg"), "-o", job, "--profile", profile}, 1,
       Path("broken.svg") + ": line 2: "},
      {"missing drawing", {"import", Path("none.svg"), "-o", job, "--profile", profile}, 1,
       Path("none.svg") + ": cannot be read"},
      {"unknown layer", {"import", Path("drawing.svg"), "-o", job, "--profile", profile, "--layer", "Kut"}, 1,
       "no layer is labelled \"Kut\""},
      {"bad profile", {"import", Path("drawing.svg"), "-o", job, "--profile", Path("drawing.svg")}, 1,
       Path("drawing.svg") + ": line 1: "},
  };
  // Every case writes to the same job.plt. A case that leaves the file behind therefore also fails
  // the cases after it.
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run("bladerun-plot", c.args), c.code);
    EXPECT_NE(err_.find(c.says), std::string::npos) << err_;
    EXPECT_FALSE(fs::exists(Path("job.plt")));
  }
  // Nothing else may appear in dir_ either. This is why the tools' captured output is kept in
  // runs_.
  EXPECT_EQ(Files(dir_), (std::vector<std::string>{"broken.svg", "cutter.profile", "drawing.svg", "win", "words.svg"}));
}

TEST_F(ImportTools, QueueAddSvgImportsIntoTheJobsFolderAndQueues) {
  ASSERT_EQ(Queue({"add", "--port", "COM1:", "--name", "sign", "--svg", Path("drawing.svg"), "--profile",
                   Path("cutter.profile"), "--skip-text"}),
            0)
      << err_;
  ASSERT_EQ(Queue({"add", "--port", "COM1:", "--name", "big sign!", "--svg", Path("drawing.svg"), "--profile",
                   Path("cutter.profile"), "--layer", "Cut"}),
            0)
      << err_;
  ASSERT_EQ(Queue({"list"}), 0) << err_;
  const std::string jobs = Path("win") + "/jobs/";
  // The columns are number, status, port, name and plot data file, separated by tabs. The name
  // "big sign!" becomes the file name big_sign_-1.plt.
  EXPECT_EQ(out_, "1\t \tCOM1:\tsign\t" + jobs + "sign-1.plt\n" +
                      "2\t \tCOM1:\tbig sign!\t" + jobs + "big_sign_-1.plt\n");
  const plottext::PlotImage first = Decode(jobs + "sign-1.plt");
  EXPECT_STREQ(first.header.penUp(), "PU");
  EXPECT_EQ(first.paths.size(), 2u);
  const plottext::PlotImage second = Decode(jobs + "big_sign_-1.plt");
  EXPECT_EQ(second.paths.size(), 1u);
}

// Exit codes: 1 for an unreadable drawing, 3 for nothing to cut, 4 for an element that would not
// be cut, and 2 for a port word that does not fit the entry.
TEST_F(ImportTools, QueueAddSvgFailureQueuesNothing) {
  EXPECT_EQ(Queue({"add", "--port", "COM1:", "--name", "sign", "--svg", Path("broken.svg"), "--profile",
                   Path("cutter.profile")}),
            1);
  EXPECT_NE(err_.find(Path("broken.svg") + ": line 2: "), std::string::npos) << err_;
  EXPECT_EQ(Queue({"add", "--port", "COM1:", "--name", "sign", "--svg", Path("words.svg"), "--profile",
                   Path("cutter.profile")}),
            3);
  EXPECT_NE(err_.find("no job queued"), std::string::npos) << err_;
  // Text that would be lost queues nothing either.
  EXPECT_EQ(Queue({"add", "--port", "COM1:", "--name", "sign", "--svg", Path("drawing.svg"), "--profile",
                   Path("cutter.profile")}),
            4);
  // A port word too long for the entry: the imported file goes again.
  EXPECT_EQ(Queue({"add", "--port", "COM1:XYZ", "--name", "sign", "--svg", Path("drawing.svg"), "--profile",
                   Path("cutter.profile"), "--skip-text"}),
            2);
  // After all four refusals, no imported file is left in the jobs folder, and count shows an empty
  // queue.
  EXPECT_EQ(Files(dir_ / "win" / "jobs"), std::vector<std::string>{});
  ASSERT_EQ(Queue({"count"}), 0) << err_;
  EXPECT_EQ(out_, "0\n");
  // --svg needs a profile (here no default is set up) and excludes --data.
  EXPECT_NE(Queue({"add", "--port", "COM1:", "--name", "sign", "--svg", Path("drawing.svg")}), 0);
  EXPECT_NE(Queue({"add", "--port", "COM1:", "--name", "sign", "--data", "x.plt", "--svg", Path("drawing.svg"),
                   "--profile", Path("cutter.profile")}),
            0);
}

// The user's whole path: draw, queue, run bladerun. The output goes to a file.
TEST_F(ImportTools, QueuedDrawingIsCutByBladerun) {
  // The first two tests need only bladerun-plot and bladerun-queue. This one also needs bladerun.
  if (!fs::exists(build_ + "/bladerun")) GTEST_SKIP() << "bladerun is not built";
  ASSERT_EQ(Queue({"add", "--port", "FILE", "--name", "sign", "--svg", Path("drawing.svg"), "--profile",
                   Path("cutter.profile"), "--layer", "Cut"}),
            0)
      << err_;
  // --batch runs the queue without prompts. --output sends the FILE port's stream to out.hpgl.
  ASSERT_EQ(Run("bladerun", {"--windir", Path("win"), "--batch", "--output", Path("out.hpgl")}), 0) << err_;
  const std::string out = proc::ReadWhole(Path("out.hpgl"));
  // The description's device text first, then the rectangle (30 x 40 mm in
  // steps of 0.025 mm) as one pen-up move and four cuts.
  EXPECT_EQ(out.rfind("IN;PU", 0), 0u) << out;
  size_t cuts = 0;
  // The search resumes two characters past each "PD", so each "PD" is counted exactly once.
  for (size_t at = out.find("PD"); at != std::string::npos; at = out.find("PD", at + 2)) ++cuts;
  EXPECT_EQ(cuts, 4u) << out;
  // The job is done: its entry and its plot data file are gone.
  EXPECT_EQ(Files(dir_ / "win" / "jobs"), std::vector<std::string>{});
  ASSERT_EQ(Queue({"count"}), 0) << err_;
  EXPECT_EQ(out_, "0\n");
}

}  // namespace
