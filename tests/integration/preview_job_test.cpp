// Previews from the real stream: a job through the engine into a recording,
// read back by its dialect's decoder, compared with the drawing it came
// from and with an independent reader; the tools that make the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialects/decode.h"
#include "import/import.h"
#include "import/profile_speeds.h"
#include "platform/posix/host_options.h"
#include "preview/job_preview.h"
#include "preview/record_job.h"
#include "tests/support/hpgl_moves.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

// A 100 × 40 mm frame with a circle of radius 10 mm inside it: not square,
// so swapped axes show; with a curve, so arcs and chords show.
constexpr double kFrameW = 100, kFrameH = 40, kRadius = 10;
const double kCutMm = 2 * (kFrameW + kFrameH) + 2 * M_PI * kRadius;
constexpr char kDrawing[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="120mm" height="60mm" viewBox="0 0 120 60">
  <rect x="10" y="10" width="100" height="40" fill="none" stroke="black"/>
  <circle cx="60" cy="30" r="10" fill="none" stroke="black"/>
</svg>
)";

struct Segment {
  double x0, y0, x1, y1;
};

struct Extent {
  double left = 1e300, bottom = 1e300, right = -1e300, top = -1e300;
  void Add(double x, double y) {
    left = std::min(left, x);
    right = std::max(right, x);
    bottom = std::min(bottom, y);
    top = std::max(top, y);
  }
  double width() const { return right - left; }
  double height() const { return top - bottom; }
};

double DistanceToSegment(double px, double py, const Segment& s) {
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (s.x0 + t * dx), py - (s.y0 + t * dy));
}

// The largest distance from points along a's segments (every `step`) to the
// nearest segment of b.
double FarthestFrom(const std::vector<Segment>& a, const std::vector<Segment>& b, double step) {
  double worst = 0;
  for (const Segment& s : a) {
    const double len = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
    const int n = std::max(1, static_cast<int>(len / step));
    for (int i = 0; i <= n; ++i) {
      const double px = s.x0 + (s.x1 - s.x0) * i / n, py = s.y0 + (s.y1 - s.y0) * i / n;
      double best = 1e300;
      for (const Segment& o : b) best = std::min(best, DistanceToSegment(px, py, o));
      worst = std::max(worst, best);
    }
  }
  return worst;
}

class PreviewJob : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    fs::create_directories(dir_.path() + "/windir");
    HostOptions options;
    options.windir = dir_.path() + "/windir";
    options.batch = true;
    SetHostOptions(options);
    std::ofstream(dir_.path() + "/drawing.svg") << kDrawing;
  }

  // The drawing imported with a shipped profile, in the drawing's order.
  std::string Import(const std::string& profile) {
    const std::string out = dir_.path() + "/" + profile + ".plt";
    svgimport::ImportOptions options;
    options.fit = true;
    options.drawingOrder = true;
    svgimport::ImportReport report;
    const int result = svgimport::ImportDrawing(dir_.path() + "/drawing.svg",
                                                BLADERUN_SOURCE_DIR "/profiles/" + profile + ".profile",
                                                out, options, &report);
    EXPECT_EQ(result, svgimport::kImportDone) << report.error;
    return out;
  }

  proc::TempDir dir_{"preview-job"};
};

// Pen-down moves of a decoded stream, in millimetres.
std::vector<Segment> CutsInMm(const dialects::DecodedStream& stream) {
  std::vector<Segment> cuts;
  const double mm = 1.0 / stream.unitsPerMm;
  for (const dialects::DecodedMove& m : stream.moves)
    if (m.down) cuts.push_back({m.x0 * mm, m.y0 * mm, m.x1 * mm, m.y1 * mm});
  return cuts;
}

// Every shipped profile: the stream the engine makes for the drawing, read
// back, cuts the drawing's size and length, with no fault found in it. A
// wrong scale, a lost frame or a bad number would change size or length;
// swapped axes would swap width and height.
TEST_F(PreviewJob, EveryDialectReadsBackAsTheDrawing) {
  struct Row {
    const char* profile;
    bool across;  // the dialect's x runs across the frame's height
  };
  const Row rows[] = {
      {"hpgl-plain", false},   {"hpgl-include", false},  {"gcode-arcs", false},
      {"pen-once", false},     {"knife-turn", false},    {"five-byte", false},
      {"frame-binary", false}, {"block-handshake", false}, {"frame-handshake", false},
      {"rotary", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.profile);
    const std::string plot = Import(row.profile);
    preview::Recording recording;
    std::string error;
    ASSERT_TRUE(preview::RecordJob(plot, &recording, &error)) << error;
    const dialects::DecodedStream stream =
        dialects::DecodeStream(recording.dialect, reinterpret_cast<const uint8_t*>(recording.bytes.data()),
                               recording.bytes.size());
    for (const dialects::StreamFault& f : stream.faults) ADD_FAILURE() << f.offset << ": " << f.what;
    ASSERT_GT(stream.unitsPerMm, 0);
    Extent e;
    double length = 0;
    for (const Segment& s : CutsInMm(stream)) {
      e.Add(s.x0, s.y0);
      e.Add(s.x1, s.y1);
      length += std::hypot(s.x1 - s.x0, s.y1 - s.y0);
    }
    const double w = row.across ? e.height() : e.width(), h = row.across ? e.width() : e.height();
    EXPECT_NEAR(w, kFrameW, 0.5) << "family " << recording.family;
    EXPECT_NEAR(h, kFrameH, 0.5) << "family " << recording.family;
    EXPECT_NEAR(length, kCutMm, kCutMm * 0.02) << "family " << recording.family;
  }
}

// hp2xx, a reader of the language of its own, sees the same cut as the
// preview: every point of one within a pixel of the other at the rendered
// scale, both ways (after hp2xx's own scale, taken from the frame).
TEST_F(PreviewJob, Hp2xxSeesTheSameCut) {
  if (::access("/usr/bin/hp2xx", X_OK) != 0) GTEST_SKIP() << "hp2xx is not installed";
  const std::string plot = Import("hpgl-plain");
  preview::Recording recording;
  std::string error;
  ASSERT_TRUE(preview::RecordJob(plot, &recording, &error)) << error;
  const dialects::DecodedStream stream = dialects::DecodeStream(
      recording.dialect, reinterpret_cast<const uint8_t*>(recording.bytes.data()), recording.bytes.size());
  const std::vector<Segment> ours = CutsInMm(stream);
  ASSERT_FALSE(ours.empty());

  const std::string hpgl = dir_.path() + "/job.hpgl";
  std::ofstream(hpgl, std::ios::binary) << recording.bytes;
  ASSERT_EQ(proc::Run({"/usr/bin/hp2xx", "-q", "-t", "-m", "hpgl", "-f", "-", hpgl}, dir_.path() + "/hp2xx"), 0)
      << proc::ReadWhole(dir_.path() + "/hp2xx.err");
  std::vector<Segment> theirs;
  for (const hpgl::Move& m : hpgl::ReadMoves(proc::ReadWhole(dir_.path() + "/hp2xx.out")))
    if (m.down) theirs.push_back({m.x0, m.y0, m.x1, m.y1});
  ASSERT_FALSE(theirs.empty()) << "hp2xx read no cut";
  Extent a, b;
  for (const Segment& s : ours) a.Add(s.x0, s.y0), a.Add(s.x1, s.y1);
  for (const Segment& s : theirs) b.Add(s.x0, s.y0), b.Add(s.x1, s.y1);
  ASSERT_GT(b.width(), 0);
  const double k = a.width() / b.width();
  EXPECT_NEAR(b.height() * k, a.height(), 0.2) << "the readers disagree on the proportions";
  for (Segment& s : theirs)
    s = {a.left + (s.x0 - b.left) * k, a.bottom + (s.y0 - b.bottom) * k, a.left + (s.x1 - b.left) * k,
         a.bottom + (s.y1 - b.bottom) * k};
  // The preview's PNG is 1600 pixels on its longer side.
  const double pixel = std::max(a.width(), a.height()) / 1600.0;
  const double oursToTheirs = FarthestFrom(ours, theirs, pixel);
  const double theirsToOurs = FarthestFrom(theirs, ours, pixel);
  std::printf("[ hp2xx  ] farthest apart: preview to hp2xx %.4f mm, hp2xx to preview %.4f mm "
              "(a pixel is %.4f mm)\n",
              oursToTheirs, theirsToOurs, pixel);
  EXPECT_LE(oursToTheirs, pixel);
  EXPECT_LE(theirsToOurs, pixel);
}

// Copies cut one after another from the origin are drawn side by side, and
// the caption still gives one copy's size and the whole job's cut.
TEST_F(PreviewJob, CopiesAreDrawnSideBySideAndMeasuredAsSent) {
  const std::string out = dir_.path() + "/copies.plt";
  svgimport::ImportOptions options;
  options.fit = true;
  options.job.copies = 3;
  svgimport::ImportReport report;
  ASSERT_EQ(svgimport::ImportDrawing(dir_.path() + "/drawing.svg",
                                     BLADERUN_SOURCE_DIR "/profiles/hpgl-plain.profile", out, options, &report),
            svgimport::kImportDone)
      << report.error;
  preview::JobPreviewRequest request;
  request.plotFile = out;
  request.pictureFile = dir_.path() + "/copies.png";
  preview::JobPreview result;
  std::string error;
  ASSERT_TRUE(preview::PreviewJob(request, &result, &error)) << error;
  ASSERT_GE(result.caption.size(), 2u);
  EXPECT_EQ(result.caption[1].rfind("largest plot 100.0 x 40.0 mm, 3 plots", 0), 0u) << result.caption[1];
  EXPECT_NEAR(result.figures.cutMm, 3 * kCutMm, 3 * kCutMm * 0.02);
  // Side by side: three copies and two gaps of 10 mm across.
  EXPECT_NEAR(result.figures.right - result.figures.left, 3 * kFrameW + 20, 1.0);
}

// The three ways to a picture, on the real programs: bladerun-plot preview,
// bladerun-queue add --preview, and bladerun --dry-run, which draws every
// queued job and leaves the list and the outputs untouched.
TEST_F(PreviewJob, ToolsDrawAndDryRunChangesNothing) {
  const std::string build = proc::BuildDir();
  for (const char* tool : {"bladerun", "bladerun-plot", "bladerun-queue"})
    if (!fs::exists(build + "/" + tool)) GTEST_SKIP() << tool << " is not built";
  const std::string win = dir_.path() + "/windir";
  const std::string plot = Import("hpgl-plain");
  const std::string base = dir_.path() + "/run";

  ASSERT_EQ(proc::Run({build + "/bladerun-plot", "preview", plot, "-o", dir_.path() + "/one.png"}, base), 0)
      << proc::ReadWhole(base + ".err");
  EXPECT_EQ(proc::ReadWhole(dir_.path() + "/one.png").substr(1, 3), "PNG");
  EXPECT_NE(proc::ReadWhole(base + ".out").find("cut"), std::string::npos);

  ASSERT_EQ(proc::Run({build + "/bladerun-queue", "--windir", win, "add", "--port", "FILE", "--name",
                       "frame", "--data", plot, "--preview", dir_.path() + "/queued.svg"},
                      base),
            0)
      << proc::ReadWhole(base + ".err");
  EXPECT_NE(proc::ReadWhole(dir_.path() + "/queued.svg").find("<svg"), std::string::npos);
  ASSERT_EQ(proc::Run({build + "/bladerun-queue", "--windir", win, "add", "--port", "COM1:", "--name",
                       "again", "--data", plot},
                      base),
            0)
      << proc::ReadWhole(base + ".err");

  const std::string listBefore = proc::ReadWhole(win + "/CUTTER.DAT");
  ASSERT_FALSE(listBefore.empty());
  const std::string pictures = dir_.path() + "/pictures";
  const std::string output = dir_.path() + "/cut.plt";
  ASSERT_EQ(proc::Run({build + "/bladerun", "--windir", win, "--batch", "--dry-run", "--output", pictures}, base),
            0)
      << proc::ReadWhole(base + ".err");
  EXPECT_EQ(proc::ReadWhole(win + "/CUTTER.DAT"), listBefore);
  EXPECT_TRUE(fs::exists(plot)) << "a job's plot data file was touched";
  EXPECT_EQ(proc::ReadWhole(pictures + "/01-frame.png").substr(1, 3), "PNG");
  EXPECT_EQ(proc::ReadWhole(pictures + "/02-again.png").substr(1, 3), "PNG");
  // The serial job's line time comes from the port's rate.
  EXPECT_NE(proc::ReadWhole(base + ".out").find("baud"), std::string::npos) << proc::ReadWhole(base + ".out");
}

}  // namespace

namespace {

// The estimate's speeds in a profile: read beside the header lines, never
// taken for header fields, and refused when they are not speeds.
TEST(ProfileSpeeds, ReadBesideTheHeaderAndCheckedAtTheDoor) {
  struct Row {
    const char* text;
    bool ok;
    double cut, travel;
  };
  const Row rows[] = {
      {"header.copies = 1\nspeed.cut = 300\n  speed.travel=650.5\r\n", true, 300, 650.5},
      {"header.copies = 1\n", true, 0, 0},
      {"speed.cut = 0\n", false, 0, 0},
      {"speed.cut = fast\n", false, 0, 0},
      {"speed.cut = -5\n", false, 0, 0},
      {"speed.knife = 300\n", false, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    double cut = -1, travel = -1;
    std::string error;
    EXPECT_EQ(svgimport::ReadProfileSpeeds(row.text, &cut, &travel, &error), row.ok) << error;
    plottext::PlotImage image;
    EXPECT_EQ(svgimport::ParseProfile(row.text, &image, &error) == svgimport::kImportDone, row.ok) << error;
    if (!row.ok) {
      EXPECT_NE(error.find("line 1"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(cut, row.cut);
    EXPECT_EQ(travel, row.travel);
  }
}

}  // namespace
