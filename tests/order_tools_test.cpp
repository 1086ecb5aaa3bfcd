// The cut order as a sign shop meets it: an imported drawing cut inner
// shapes first (or as drawn with --order drawing), bladerun-plot order on an
// existing file, and the order read back from what bladerun sends to a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "order/order.h"
#include "plotdata/plot_text.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// A frame drawn first, then a letter O (outline before counter) inside it,
// then a small square far to the right, also inside the frame.
const char* kSign =
    "<svg xmlns='http://www.w3.org/2000/svg' width='200mm' height='100mm' viewBox='0 0 200 100'>\n"
    "<rect x='5' y='5' width='190' height='90'/>\n"
    "<path d='M20,20 H60 V80 H20 Z M30,30 H50 V70 H30 Z'/>\n"
    "<rect x='170' y='40' width='10' height='10'/>\n"
    "</svg>\n";
const char* kProfile = "header.description = (BH:AA,1,2)IN;\nheader.penUp = PU\nheader.penDown = PD\n"
                       "header.separator = ,\nheader.terminator = ;\nheader.scaleDivisor = 0.025\n"
                       "header.copies = 1\n";

class OrderTools : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("BLADERUN_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "BLADERUN_BUILD_DIR names the build tree";
    build_ = build;
    dir_ = fs::temp_directory_path() /
           ("bladerun-order-tools-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "win");
    Write("sign.svg", kSign);
    Write("cutter.profile", kProfile);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  int Run(const std::string& tool, const Args& args) {
    std::vector<std::string> command = {build_ + "/" + tool};
    command.insert(command.end(), args.begin(), args.end());
    proc::Process p;
    if (!p.Start(command, runs_.path() + "/run")) return -1;
    const int code = p.Wait(120000);
    out_ = p.Out();
    err_ = p.Err();
    return code;
  }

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

  std::string build_, out_, err_;
  fs::path dir_;
  proc::TempDir runs_{"bladerun-order-runs"};
};

// Widths of the cuts in order (x extent of each subpath, data units).
std::vector<int32_t> CutWidths(const std::vector<plottext::PathImage>& paths) {
  std::vector<int32_t> widths;
  for (const plottext::PathImage& cut : cutorder::SplitCuts(paths)) {
    int32_t l = INT32_MAX, r = INT32_MIN;
    for (const plottext::PointImage& p : cut.points) l = std::min(l, p.x[0]), r = std::max(r, p.x[0]);
    widths.push_back(r - l);
  }
  return widths;
}

TEST_F(OrderTools, ImportOrdersTheCutUnlessAskedForTheDrawingsOrder) {
  const std::string profile = Path("cutter.profile");
  ASSERT_EQ(Run("bladerun-plot", {"import", Path("sign.svg"), "-o", Path("cut.plt"), "--profile", profile}), 0)
      << err_;
  ASSERT_EQ(Run("bladerun-plot", {"import", Path("sign.svg"), "-o", Path("drawn.plt"), "--profile", profile,
                                   "--order", "drawing"}),
            0)
      << err_;
  const plottext::PlotImage cut = Decode(Path("cut.plt")), drawn = Decode(Path("drawn.plt"));
  // As drawn: frame, outline, counter, square. Ordered: the counter before
  // the outline, both and the square before the frame.
  EXPECT_EQ(CutWidths(drawn.paths), (std::vector<int32_t>{19000, 4000, 2000, 1000}));
  EXPECT_EQ(CutWidths(cut.paths), (std::vector<int32_t>{2000, 4000, 1000, 19000}));
  EXPECT_EQ(cutorder::MeasureCut(drawn.paths).violations, 4);
  EXPECT_EQ(cutorder::MeasureCut(cut.paths).violations, 0);

  EXPECT_NE(Run("bladerun-plot", {"import", Path("sign.svg"), "-o", Path("x.plt"), "--profile", profile,
                                   "--order", "shortest"}),
            0);
  EXPECT_FALSE(fs::exists(Path("x.plt")));
}

TEST_F(OrderTools, OrderCommandReordersAnExistingFile) {
  const std::string profile = Path("cutter.profile");
  ASSERT_EQ(Run("bladerun-plot", {"import", Path("sign.svg"), "-o", Path("drawn.plt"), "--profile", profile,
                                   "--order", "drawing"}),
            0)
      << err_;
  ASSERT_EQ(Run("bladerun-plot", {"order", Path("drawn.plt"), "-o", Path("ordered.plt")}), 0) << err_;
  EXPECT_NE(err_.find("4 cuts (roll); inner after outer 4 -> 0"), std::string::npos) << err_;
  const plottext::PlotImage ordered = Decode(Path("ordered.plt"));
  EXPECT_EQ(CutWidths(ordered.paths), (std::vector<int32_t>{2000, 4000, 1000, 19000}));
  EXPECT_STREQ(ordered.header.description(), "(BH:AA,1,2)IN;");

  // In place, and a file that is not a plot data file leaves nothing behind.
  ASSERT_EQ(Run("bladerun-plot", {"order", Path("drawn.plt"), "-o", Path("drawn.plt"), "--sheets"}), 0) << err_;
  EXPECT_EQ(CutWidths(Decode(Path("drawn.plt")).paths), CutWidths(ordered.paths));
  Write("junk.plt", "not a plot");
  EXPECT_EQ(Run("bladerun-plot", {"order", Path("junk.plt"), "-o", Path("out.plt")}), 1);
  EXPECT_FALSE(fs::exists(Path("out.plt")));
  EXPECT_EQ(Run("bladerun-plot", {"order", Path("none.plt"), "-o", Path("out.plt")}), 1);
  EXPECT_NE(err_.find("cannot read"), std::string::npos) << err_;
}

// The whole way: queued with the default order, cut by bladerun into a file;
// the cuts read back from the commands come counter, outline, square, frame.
TEST_F(OrderTools, BladerunCutsTheQueuedDrawingInnerShapesFirst) {
  if (!fs::exists(build_ + "/bladerun") || !fs::exists(build_ + "/bladerun-queue"))
    GTEST_SKIP() << "bladerun is not built";
  ASSERT_EQ(Run("bladerun-queue", {"--windir", Path("win"), "add", "--port", "FILE", "--name", "sign", "--svg",
                                    Path("sign.svg"), "--profile", Path("cutter.profile")}),
            0)
      << err_;
  ASSERT_EQ(Run("bladerun", {"--windir", Path("win"), "--batch", "--output", Path("out.hpgl")}), 0) << err_;
  const std::string out = proc::ReadWhole(Path("out.hpgl"));
  // Widths of the runs of pen-down moves, in device steps (0.025 mm).
  std::vector<int> widths;
  std::istringstream commands(out);
  std::string command;
  int x = 0, left = 0, right = 0;
  bool down = false;
  while (std::getline(commands, command, ';')) {
    const bool pu = command.rfind("PU", 0) == 0, pd = command.rfind("PD", 0) == 0;
    if (!pu && !pd) continue;
    if (command.size() > 2) x = std::atoi(command.c_str() + 2);
    if (pu) {
      if (down) widths.push_back(right - left);
      left = right = x;
      down = false;
    } else {
      left = std::min(left, x), right = std::max(right, x);
      down = true;
    }
  }
  if (down) widths.push_back(right - left);
  // The frame is 190 mm wide: 7600 steps (the work starts at 0,0 and keeps its
  // place on the page in the origin offsets, so no truncation shortens it).
  EXPECT_EQ(widths, (std::vector<int>{800, 1600, 400, 7600})) << out;
}

}  // namespace
