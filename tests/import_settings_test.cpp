// Per-job settings on imported drawings: the header fields each option
// writes, the geometry it changes, the place on the page, panels for work
// wider than the media and its refusal without them, weeding lines measured
// against the outlines, and refusing a drawing whose content would be lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "import/import.h"
#include "import/weeding.h"

namespace {

using plottext::PathImage;
using plottext::PlotImage;
using plottext::PointImage;
using svgimport::JobSettings;
using svgimport::PanelMode;

// A page of 200 x 100 mm (user unit 1 mm) with a 40 x 20 mm rectangle whose
// lower left corner lies 30 mm from the page's left and 10 mm from its bottom.
std::string Page(const std::string& body, const std::string& size = "width='200mm' height='100mm' viewBox='0 0 200 100'") {
  return "<svg xmlns='http://www.w3.org/2000/svg' " + size + ">" + body + "</svg>";
}
const std::string kRect = "<rect x='30' y='70' width='40' height='20'/>";

struct Box {
  int64_t left, bottom, right, top;
};
Box BoxOf(const std::vector<PathImage>& paths) {
  Box b{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (const PathImage& p : paths)
    for (const PointImage& pt : p.points) {
      const int n = pt.kind == 'C' ? 3 : 1;
      for (int i = 0; i < n; ++i) {
        b.left = std::min<int64_t>(b.left, pt.x[i]);
        b.right = std::max<int64_t>(b.right, pt.x[i]);
        b.bottom = std::min<int64_t>(b.bottom, pt.y[i]);
        b.top = std::max<int64_t>(b.top, pt.y[i]);
      }
    }
  return b;
}

struct Applied {
  int result = 0;
  PlotImage image;
  svgimport::ImportReport report;
};

// The drawing imported and the settings applied, on a profile with a 600 mm
// wide media and one copy.
Applied Apply(const std::string& svg, const JobSettings& s, bool fit = false, int32_t media = 60000) {
  Applied a;
  a.image.header.set(hdr::copies, int16_t{1});
  a.image.header.set(hdr::mediaWidth, media);
  svgimport::ImportOptions options;
  options.fit = fit;
  a.result = svgimport::ImportSvgText(svg, "t.svg", options, &a.image.paths, &a.report);
  if (a.result != svgimport::kImportDone) return a;
  a.result = svgimport::ApplyJobSettings(s, fit, a.report.pageWidthMm > 0, "t.svg", &a.image, &a.report);
  return a;
}

// One row per option: what it writes into the header and does to the work.
TEST(JobSettings, EachOptionWritesItsFieldAndShapesTheWork) {
  struct Row {
    const char* option;
    std::function<void(JobSettings&)> set;
    std::function<void(const HeaderBlock&)> header;
    Box box;  // of the work after the settings (data units)
  };
  const Box plain{0, 0, 4000, 2000};
  const std::vector<Row> rows = {
      {"none", [](JobSettings&) {},
       [](const HeaderBlock& h) {
         EXPECT_EQ(h.copies(), 1);
         EXPECT_EQ(h.cutFrame(), 0);
         EXPECT_EQ(h.panels(), 0);
         EXPECT_EQ(h.originX(), 30.0f);  // the page position is kept, in millimetres
         EXPECT_EQ(h.originY(), 10.0f);
       },
       plain},
      {"--copies 7 --across --gap 12.5", [](JobSettings& s) { s.copies = 7; s.across = true; s.gapMm = 12.5; },
       [](const HeaderBlock& h) {
         EXPECT_EQ(h.copies(), 7);
         EXPECT_EQ(h.copiesAcross(), 1);
         EXPECT_EQ(h.copyGap(), 1250);
         EXPECT_EQ(h.originX(), 0.0f);  // copies across start at the media's edge
       },
       plain},
      {"--scale 2.5", [](JobSettings& s) { s.scale = 2.5; }, [](const HeaderBlock&) {}, {0, 0, 10000, 5000}},
      {"--width 100", [](JobSettings& s) { s.widthMm = 100; }, [](const HeaderBlock&) {}, {0, 0, 10000, 5000}},
      {"--height 5", [](JobSettings& s) { s.heightMm = 5; }, [](const HeaderBlock&) {}, {0, 0, 1000, 500}},
      {"--rotate 90", [](JobSettings& s) { s.rotate = 90; }, [](const HeaderBlock&) {}, {0, 0, 2000, 4000}},
      {"--rotate 90 --width 10", [](JobSettings& s) { s.rotate = 90; s.widthMm = 10; },
       [](const HeaderBlock&) {}, {0, 0, 1000, 2000}},
      {"--mirror", [](JobSettings& s) { s.mirror = true; }, [](const HeaderBlock&) {}, plain},
      {"--weed-frame 5", [](JobSettings& s) { s.weedFrameMm = 5; },
       [](const HeaderBlock& h) {
         EXPECT_EQ(h.cutFrame(), 1);
         EXPECT_EQ(h.frameMargin(), 500);
       },
       plain},
      {"--wait", [](JobSettings& s) { s.wait = true; }, [](const HeaderBlock& h) { EXPECT_EQ(h.waitAfterJob(), 1); },
       plain},
      {"--media-width 300", [](JobSettings& s) { s.mediaWidthMm = 300; },
       [](const HeaderBlock& h) { EXPECT_EQ(h.mediaWidth(), 30000); }, plain},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.option);
    JobSettings s;
    row.set(s);
    const Applied a = Apply(Page(kRect), s);
    ASSERT_EQ(a.result, svgimport::kImportDone) << a.report.error;
    row.header(a.image.header);
    const Box b = BoxOf(a.image.paths);
    EXPECT_EQ(b.left, row.box.left);
    EXPECT_EQ(b.bottom, row.box.bottom);
    EXPECT_EQ(b.right, row.box.right);
    EXPECT_EQ(b.top, row.box.top);
  }
}

// Mirror and turns move a marked corner where they should: a triangle whose
// right angle is at the lower left.
TEST(JobSettings, MirrorAndTurnsPlaceTheCornerRight) {
  const std::string triangle = "<path d='M 10 90 L 50 90 L 10 70 Z'/>";  // 40 wide, 20 high
  struct Row {
    const char* option;
    bool mirror;
    int rotate;
    int32_t cornerX, cornerY;  // where the right angle lands
  };
  const std::vector<Row> rows = {
      {"none", false, 0, 0, 0},       {"--mirror", true, 0, 4000, 0},   {"--rotate 90", false, 90, 2000, 0},
      {"--rotate 180", false, 180, 4000, 2000}, {"--rotate 270", false, 270, 0, 4000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.option);
    JobSettings s;
    s.mirror = row.mirror;
    s.rotate = row.rotate;
    const Applied a = Apply(Page(triangle), s);
    ASSERT_EQ(a.result, svgimport::kImportDone) << a.report.error;
    const PointImage& first = a.image.paths.at(0).points.at(0);
    EXPECT_EQ(first.x[0], row.cornerX);
    EXPECT_EQ(first.y[0], row.cornerY);
  }
}

TEST(JobSettings, FitCutsAtTheOriginAndOutlinesOffThePageStartThere) {
  const Applied fit = Apply(Page(kRect), JobSettings{}, true);
  ASSERT_EQ(fit.result, svgimport::kImportDone);
  EXPECT_EQ(fit.image.header.originX(), 0.0f);
  EXPECT_EQ(fit.image.header.originY(), 0.0f);
  const Applied off = Apply(Page("<rect x='-10' y='95' width='40' height='20'/>"), JobSettings{});
  ASSERT_EQ(off.result, svgimport::kImportDone);
  EXPECT_EQ(off.image.header.originX(), 0.0f);
  EXPECT_EQ(off.image.header.originY(), 0.0f);
}

TEST(JobSettings, WorkWiderThanTheMediaIsRefusedWithBothWidths) {
  // 3300 x 2300 mm against a 600 mm media.
  const std::string big = Page("<rect x='0' y='0' width='3300' height='2300'/>",
                               "width='3300mm' height='2300mm' viewBox='0 0 3300 2300'");
  const Applied a = Apply(big, JobSettings{});
  EXPECT_EQ(a.result, svgimport::kImportTooWide);
  EXPECT_NE(a.report.error.find("2300.0 mm wide across the media, the media 600.0 mm: use --panels auto"),
            std::string::npos)
      << a.report.error;
  // Kept place on the page counts too, and --fit is offered then.
  const Applied placed = Apply(Page("<rect x='0' y='0' width='10' height='10'/>",
                                    "width='700mm' height='700mm' viewBox='0 0 700 700'"),
                               JobSettings{});
  EXPECT_EQ(placed.result, svgimport::kImportTooWide);
  EXPECT_NE(placed.report.error.find("--fit"), std::string::npos) << placed.report.error;
}

TEST(JobSettings, PanelsAutoMakesRowsThatFitTheMedia) {
  const std::string big = Page("<rect x='0' y='0' width='3300' height='2300'/>",
                               "width='3300mm' height='2300mm' viewBox='0 0 3300 2300'");
  JobSettings s;
  s.panels = PanelMode::kAuto;
  s.overlapMm = 10;
  const Applied a = Apply(big, s);
  ASSERT_EQ(a.result, svgimport::kImportDone) << a.report.error;
  const HeaderBlock& h = a.image.header;
  EXPECT_EQ(h.panels(), 1);
  EXPECT_EQ(h.panelColumns(), 1);
  EXPECT_EQ(h.rowOverlap(), 1000 * 100);
  EXPECT_EQ(h.panelEdgeMode(), 0);
  int rows = 0;
  while (h.rowBounds(rows + 1) != -1) ++rows;
  EXPECT_EQ(rows, 4);  // 2300 mm in bands of at most 590 mm plus the overlap
  EXPECT_EQ(h.rowBounds(0), 0);
  EXPECT_GT(h.rowBounds(rows), 230000);
  for (int r = 0; r < rows; ++r) {
    EXPECT_LE(h.rowBounds(r + 1) + 1000 - h.rowBounds(r), 60000) << "row " << r;
    EXPECT_TRUE(h.panelSelect(0, r));
    EXPECT_FALSE(h.panelSelect(1, r));
  }
  EXPECT_FALSE(h.panelSelect(0, rows));
  EXPECT_EQ(h.originX(), 0.0f);
  EXPECT_EQ(h.originY(), 0.0f);

  // A grid as asked for; one whose rows do not fit is refused.
  s.panels = PanelMode::kGrid;
  s.panelColumns = 3;
  s.panelRows = 5;
  const Applied grid = Apply(big, s);
  ASSERT_EQ(grid.result, svgimport::kImportDone) << grid.report.error;
  EXPECT_EQ(grid.image.header.panelColumns(), 3);
  EXPECT_EQ(grid.image.header.columnBounds(3), 330001);
  EXPECT_EQ(grid.image.header.columnBounds(4), -1);
  EXPECT_EQ(grid.image.header.rowBounds(5), 230001);
  s.panelRows = 2;
  EXPECT_EQ(Apply(big, s).result, svgimport::kImportTooWide);

  // Work that fits needs no panels.
  s.panels = PanelMode::kAuto;
  const Applied small = Apply(Page(kRect), s);
  ASSERT_EQ(small.result, svgimport::kImportDone);
  EXPECT_EQ(small.image.header.panels(), 0);
}

TEST(JobSettings, ValuesOutOfRangeOrAtOddsAreRefused) {
  struct Row {
    const char* what;
    std::function<void(JobSettings&)> set;
    const char* says;
  };
  const std::vector<Row> rows = {
      {"scale and width", [](JobSettings& s) { s.scale = 2; s.widthMm = 10; }, "only one of"},
      {"rotate 45", [](JobSettings& s) { s.rotate = 45; }, "--rotate"},
      {"gap too large", [](JobSettings& s) { s.gapMm = 400; }, "--gap"},
      {"frame too large", [](JobSettings& s) { s.weedFrameMm = 500; }, "--weed-frame"},
      {"lines without frame", [](JobSettings& s) { s.weedLines = true; }, "--weed-lines needs"},
      {"across with panels", [](JobSettings& s) { s.across = true; s.panels = PanelMode::kAuto; }, "do not go together"},
      {"negative scale", [](JobSettings& s) { s.scale = -1; }, "--scale"},
      {"copies", [](JobSettings& s) { s.copies = 40000; }, "--copies"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    JobSettings s;
    row.set(s);
    std::string error;
    EXPECT_FALSE(svgimport::CheckJobSettings(s, &error));
    EXPECT_NE(error.find(row.says), std::string::npos) << error;
  }
  std::string error;
  JobSettings s;
  EXPECT_TRUE(svgimport::ParsePanels("2x3", &s, &error));
  EXPECT_EQ(s.panelColumns, 2);
  EXPECT_EQ(s.panelRows, 3);
  for (const char* bad : {"x3", "2x", "0x1", "49x1", "2x3x", "two"}) EXPECT_FALSE(svgimport::ParsePanels(bad, &s, &error)) << bad;
}

// ---- weeding lines, measured against the outlines ----

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len = dx * dx + dy * dy;
  double t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The outline flattened finely: points along every line and curve.
std::vector<std::pair<double, double>> Samples(const std::vector<PathImage>& paths) {
  std::vector<std::pair<double, double>> out;
  for (const PathImage& p : paths) {
    double cx = 0, cy = 0;
    for (const PointImage& pt : p.points) {
      if (pt.kind == 'C') {
        for (int k = 1; k <= 64; ++k) {
          const double t = k / 64.0, u = 1 - t;
          out.emplace_back(u * u * u * cx + 3 * u * u * t * pt.x[0] + 3 * u * t * t * pt.x[1] + t * t * t * pt.x[2],
                           u * u * u * cy + 3 * u * u * t * pt.y[0] + 3 * u * t * t * pt.y[1] + t * t * t * pt.y[2]);
        }
        cx = pt.x[2];
        cy = pt.y[2];
      } else {
        if (pt.kind == 'L')
          for (int k = 1; k < 16; ++k)
            out.emplace_back(cx + (pt.x[0] - cx) * k / 16.0, cy + (pt.y[0] - cy) * k / 16.0);
        cx = pt.x[0];
        cy = pt.y[0];
        out.emplace_back(cx, cy);
      }
    }
  }
  return out;
}

TEST(Weeding, LinesSplitTheWasteAndKeepTheirDistance) {
  // Two rows of letter-like shapes (rings and bars) on a 100 mm page.
  std::string body;
  for (int i = 0; i < 5; ++i) {
    const int x = 5 + 18 * i;
    body += "<circle cx='" + std::to_string(x + 6) + "' cy='20' r='6'/>";
    body += "<rect x='" + std::to_string(x) + "' y='50' width='8' height='14'/>";
  }
  body += "<path d='M 5 80 C 20 70 40 95 90 80 L 90 90 L 5 90 Z'/>";
  svgimport::ImportOptions options;
  options.fit = true;
  std::vector<PathImage> paths;
  svgimport::ImportReport report;
  ASSERT_EQ(svgimport::ImportSvgText(Page(body, "width='100mm' height='100mm' viewBox='0 0 100 100'"), "w.svg",
                                     options, &paths, &report),
            svgimport::kImportDone);
  const size_t shapes = paths.size();
  const auto outline = Samples(paths);
  std::string error;
  int lines = 0;
  const int32_t frame = 500, clearance = 150;
  ASSERT_TRUE(svgimport::AddWeedingFrame(&paths, frame, clearance, &error, &lines)) << error;
  // Rows: between the rings, the bars and the wave (2 lines); columns: 4
  // between the rings and 4 between the bars.
  EXPECT_EQ(lines, 10);
  ASSERT_EQ(paths.size(), shapes + lines + 1);
  double nearest = std::numeric_limits<double>::infinity();
  for (size_t i = shapes; i < shapes + lines; ++i) {
    const PathImage& line = paths[i];
    ASSERT_EQ(line.points.size(), 2u);
    for (const auto& [x, y] : outline)
      nearest = std::min(nearest, SegmentDistance(x, y, line.points[0].x[0], line.points[0].y[0],
                                                  line.points[1].x[0], line.points[1].y[0]));
  }
  EXPECT_GE(nearest, clearance);
  // The frame goes last, around the outlines at the margin.
  const Box framed = BoxOf({paths.back()});
  const Box all = BoxOf(std::vector<PathImage>(paths.begin(), paths.begin() + static_cast<long>(shapes)));
  EXPECT_EQ(framed.left, all.left - frame);
  EXPECT_EQ(framed.top, all.top + frame);
}

// ---- content that cannot be cut ----

TEST(LostContent, TextOrImagesStopTheImportUnlessSkipped) {
  svgimport::ImportOptions options;
  svgimport::ImportReport report;
  std::vector<PathImage> paths;
  const std::string svg = Page(kRect + "<text x='5' y='5'>Sale</text><image href='a.png' width='5' height='5'/>");
  ASSERT_EQ(svgimport::ImportSvgText(svg, "t.svg", options, &paths, &report), svgimport::kImportDone);
  // The text is cut as the outlines of its letters; the image has none.
  ASSERT_EQ(report.lost.size(), 1u);
  EXPECT_NE(report.lost[0].find("an image has no outline"), std::string::npos) << report.lost[0];
  EXPECT_TRUE(svgimport::RefusesLoss(options, &report));
  EXPECT_NE(report.error.find("--skip-text"), std::string::npos);
  options.skipUncut = true;
  report.error.clear();
  EXPECT_FALSE(svgimport::RefusesLoss(options, &report));
  // A hidden text is no loss.
  ASSERT_EQ(svgimport::ImportSvgText(Page(kRect + "<text style='display:none'>x</text>"), "t.svg", options, &paths,
                                     &report),
            svgimport::kImportDone);
  EXPECT_TRUE(report.lost.empty());
}

}  // namespace
