// The knife test cut: sizes of the pattern in data units, the offsets stepped
// in each figure's description, and the pressure test cut through the whole
// chain (bladerun-queue, bladerun, a FILE port) measured in the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "tools/queue/test_cut.h"

namespace fs = std::filesystem;

namespace {

// No SM field here, so the stepped case with an offset of 0.3 mm must add one. The copies of 3 and
// the frame of 1 are what the pressure test is expected to override.
const char* kNoKnife = "header.description = (BH:AA,1,2)IN;\nheader.penUp = PU\n"
                       "header.penDown = PD\nheader.separator = ,\nheader.terminator = ;\n"
                       "header.scaleDivisor = 0.025\nheader.copies = 3\nheader.cutFrame = 1\n";
// The middle SM value, 40, is the offset that gets stepped. With no offset given, the five figures
// get 0.5, 0.75, 1, 1.25 and 1.5 times it, which is 20, 30, 40, 50 and 60.
const char* kDragKnife = "header.description = (SM:0.5,40,7)(BH:AA,1,2)IN;\n"
                         "header.penUp = PU\nheader.penDown = PD\nheader.scaleDivisor = 0.025\n";

// The box starts inverted, so the first point sets all four edges. A path with no points leaves it
// inverted.
struct Box {
  int32_t left = INT32_MAX, bottom = INT32_MAX, right = INT32_MIN, top = INT32_MIN;
};

// Only each point's first coordinate pair, x[0] and y[0], counts toward the box.
Box BoxOf(const plottext::PathImage& path) {
  Box b;
  for (const auto& p : path.points) {
    b.left = std::min(b.left, p.x[0]);
    b.right = std::max(b.right, p.x[0]);
    b.bottom = std::min(b.bottom, p.y[0]);
    b.top = std::max(b.top, p.y[0]);
  }
  return b;
}

// Needs at least one point, because front() and back() are read without a check.
bool Closed(const plottext::PathImage& path) {
  return path.points.front().x[0] == path.points.back().x[0] &&
         path.points.front().y[0] == path.points.back().y[0];
}

// With offset 0 and no drag knife in the profile, only the pressure test is built. Its triangle is
// 1000 wide and 866 high, which is 1000 × √3 / 2 rounded.
TEST(TestCut, PressureTestAloneWithoutADragKnife) {
  std::vector<testcut::TestCutJob> jobs;
  std::string error;
  ASSERT_TRUE(testcut::BuildTestCut(kNoKnife, 0, &jobs, &error)) << error;
  ASSERT_EQ(jobs.size(), 1u);
  const auto& image = jobs[0].image;
  // One copy, no frame, whatever the profile says.
  EXPECT_EQ(image.header.copies(), 1);
  EXPECT_EQ(image.header.cutFrame(), 0);
  ASSERT_EQ(image.paths.size(), 2u);
  // The triangle is cut before the square around it.
  const Box inner = BoxOf(image.paths[0]), outer = BoxOf(image.paths[1]);
  EXPECT_TRUE(Closed(image.paths[0]) && Closed(image.paths[1]));
  EXPECT_EQ(outer.right - outer.left, 2000);
  EXPECT_EQ(outer.top - outer.bottom, 2000);
  EXPECT_EQ(inner.right - inner.left, 1000);
  EXPECT_EQ(inner.top - inner.bottom, 866);
  // These two checks, the left edge and the top, show the triangle inside the square.
  EXPECT_GT(inner.left, outer.left);
  EXPECT_LT(inner.top, outer.top);
}

// jobs[0] is not checked here; jobs 1 to 5 are the stepped figures. A given 0.3 mm becomes 30, and
// 30 × 0.5, 0.75, 1, 1.25, 1.5 rounds to 15, 23, 30, 38, 45.
TEST(TestCut, OffsetsSteppedAroundTheProfilesOrTheGivenOne) {
  const struct {
    const char* profile;
    double offsetMm;
    std::vector<int32_t> offsets;
    const char* thirdDescription;
  } cases[] = {
      {kDragKnife, 0, {20, 30, 40, 50, 60}, "(SM:0.5,40,7)(BH:AA,1,2)IN;"},
      {kDragKnife, 0.3, {15, 23, 30, 38, 45}, "(SM:0.5,30,7)(BH:AA,1,2)IN;"},
      {kNoKnife, 0.3, {15, 23, 30, 38, 45}, "(SM:0.35,30,0)(BH:AA,1,2)IN;"},
  };
  for (const auto& c : cases) {
    std::vector<testcut::TestCutJob> jobs;
    std::string error;
    ASSERT_TRUE(testcut::BuildTestCut(c.profile, c.offsetMm, &jobs, &error)) << error;
    ASSERT_EQ(jobs.size(), 6u);
    for (int k = 1; k <= 5; ++k) {
      const auto& job = jobs[k];
      EXPECT_EQ(job.knifeOffset, c.offsets[k - 1]) << k;
      EXPECT_EQ(testcut::KnifeOffsetOf(job.image.header.description()), c.offsets[k - 1]);
      // Each figure is placed 15 further along: 25, 40, 55, 70, 85.
      EXPECT_FLOAT_EQ(job.image.header.originX(), 25.0f + 15.0f * (k - 1));
      // Dart, square, then k notches (open cuts below the square).
      ASSERT_EQ(job.image.paths.size(), 2u + k);
      const Box square = BoxOf(job.image.paths[1]);
      EXPECT_EQ(square.right - square.left, 1000);
      EXPECT_EQ(square.top - square.bottom, 1000);
      for (int n = 0; n < k; ++n) {
        const auto& notch = job.image.paths[2 + n];
        EXPECT_FALSE(Closed(notch));
        EXPECT_LT(BoxOf(notch).top, square.bottom);
      }
      EXPECT_NE(job.name.find(std::to_string(k) + " notch"), std::string::npos) << job.name;
    }
    // jobs[3] is the middle of the five, so its description carries the unstepped offset.
    EXPECT_STREQ(jobs[3].image.header.description(), c.thirdDescription);
  }
}

// The three refusals are a device file reference, a text with no header description, and an
// unclosed SM field.
TEST(TestCut, RefusesWhatItCannotStep) {
  std::vector<testcut::TestCutJob> jobs;
  std::string error;
  EXPECT_FALSE(testcut::BuildTestCut("header.description = (FI:cutter.dev)\n", 0, &jobs, &error));
  EXPECT_NE(error.find("--knife-offset"), std::string::npos) << error;
  EXPECT_TRUE(jobs.empty());
  EXPECT_FALSE(testcut::BuildTestCut("path 0\nM 0 0\n", 0, &jobs, &error));
  EXPECT_FALSE(testcut::BuildTestCut("header.description = (SM:0.5,40\n", 0.2, &jobs, &error));
  EXPECT_NE(error.find("not closed"), std::string::npos) << error;
}

// The HP-GL-like moves of a stream: pen down or up, x, y.
struct Move {
  bool down;
  long x, y;
};

// Every 'P' followed by U or D is taken, and only the first x,y pair after it is read. A command
// with no pair, such as "PU;", adds no move.
std::vector<Move> ReadMoves(const std::string& stream) {
  std::vector<Move> moves;
  for (size_t at = 0; (at = stream.find('P', at)) != std::string::npos; ++at) {
    if (at + 1 >= stream.size() || (stream[at + 1] != 'U' && stream[at + 1] != 'D')) continue;
    long x = 0, y = 0;
    if (std::sscanf(stream.c_str() + at + 2, "%ld,%ld", &x, &y) == 2)
      moves.push_back({stream[at + 1] == 'D', x, y});
  }
  return moves;
}

// Skipped rather than failed when either program is missing from the build directory.
TEST(TestCut, PressureTestQueuedAndCutToSize) {
  const std::string build = proc::BuildDir();
  if (!fs::exists(build + "/bladerun") || !fs::exists(build + "/bladerun-queue"))
    GTEST_SKIP() << "the programs are not built";
  proc::TempDir dir("bladerun-test-cut");
  const std::string win = dir.path() + "/win";
  fs::create_directories(win);
  const std::string profile = std::string(BLADERUN_PROFILES_DIR) + "/hpgl-plain.profile";
  ASSERT_EQ(proc::Run({build + "/bladerun-queue", "--windir", win, "add", "--port", "FILE",
                       "--test-cut", "--profile", profile},
                      dir.path() + "/queue"),
            0)
      << proc::ReadWhole(dir.path() + "/queue.err");
  // The queue tool is expected to report that only the pressure test was queued for this profile.
  EXPECT_NE(proc::ReadWhole(dir.path() + "/queue.out").find("only the pressure test"),
            std::string::npos);
  const std::string out = dir.path() + "/out.hpgl";
  ASSERT_EQ(proc::Run({build + "/bladerun", "--windir", win, "--batch", "--output", out},
                      dir.path() + "/run", 60000),
            0)
      << proc::ReadWhole(dir.path() + "/run.err");
  // 0.025 mm per step: the square is 800 steps (the engine truncates to
  // whole steps, so one less where the scale's float rounds down).
  long left = LONG_MAX, right = LONG_MIN, bottom = LONG_MAX, top = LONG_MIN;
  int cuts = 0;
  // Only pen-down points widen the box, so the travel moves and the final pen-up move do not
  // count.
  for (const Move& m : ReadMoves(proc::ReadWhole(out))) {
    if (!m.down) continue;
    ++cuts;
    left = std::min(left, m.x), right = std::max(right, m.x);
    bottom = std::min(bottom, m.y), top = std::max(top, m.y);
  }
  // Expects seven pen-down moves in total.
  EXPECT_EQ(cuts, 7);  // three sides of the triangle, four of the square
  EXPECT_NEAR(right - left, 800, 1);
  EXPECT_NEAR(top - bottom, 800, 1);
}

}  // namespace
