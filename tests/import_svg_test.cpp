// The SVG importer: shapes, path commands, transforms, units and viewports
// against outlines written by hand; random drawings against their true
// outline; drawings as drawing programs write them; broken input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <unistd.h>

#include "import/import.h"

namespace {

using plottext::PathImage;
using plottext::PointImage;
using svgimport::ImportOptions;
using svgimport::ImportReport;

// Holds everything one call to the importer gives back: its result code, the outlines it produced
// and the report, whose error text and notes the assertions print when something does not match.
struct Imported {
  int result = 0;
  std::vector<PathImage> paths;
  ImportReport report;
};

// Always passes the name "t.svg", which is why the expected messages in these tests begin with
// "t.svg:". Default options mean the whole drawing is imported in its page position.
Imported Import(const std::string& svg, const ImportOptions& options = {}) {
  Imported out;
  out.result = svgimport::ImportSvgText(svg, "t.svg", options, &out.paths, &out.report);
  return out;
}

// Paths as "M x,y L x,y C x,y x,y x,y", records separated by " | ".
std::string Text(const std::vector<PathImage>& paths) {
  // Builds one string for a whole import so that a single EXPECT_EQ compares every record. For
  // example, a rectangle record becomes "M 1000,8000 L 4000,8000 ...", and a second record is
  // appended after " | ".
  std::string s;
  for (const PathImage& p : paths) {
    if (!s.empty()) s += " | ";
    bool first = true;
    for (const PointImage& pt : p.points) {
      if (!first) s += ' ';
      first = false;
      s += static_cast<char>(pt.kind);
      // A 'C' point carries two control points and an end point in x[0..2] and y[0..2]. 'M' and
      // 'L' points use only index 0.
      const int n = pt.kind == 'C' ? 3 : 1;
      for (int i = 0; i < n; ++i)
        s += ' ' + std::to_string(pt.x[i]) + ',' + std::to_string(pt.y[i]);
    }
  }
  return s;
}

// A page of 100 x 100 mm whose user unit is 1 mm (100 data units); y = 0 of
// the drawing is the top, data y = 10000 - 100 y.
std::string Page(const std::string& body) {
  // The viewBox matches the mm size exactly, so each user unit is 1 mm. A point (10, 20) therefore
  // lands at data (1000, 8000).
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\">" +
         body + "</svg>";
}

// An empty expected string means the import should draw nothing at all.
struct Case {
  const char* name;
  std::string svg;
  const char* expected;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported got = Import(c.svg);
    // The first character of expected decides the result code: an empty string requires
    // kImportNothing, any other requires kImportDone. The report's error text is printed on a
    // mismatch.
    EXPECT_EQ(got.result, *c.expected ? svgimport::kImportDone : svgimport::kImportNothing)
        << got.report.error;
    EXPECT_EQ(Text(got.paths), c.expected);
  }
}

// The expected numbers follow the Page mapping. For the rect, (10,20) goes to (1000,8000), (40,20)
// to (4000,8000) and (40,60) to (4000,4000). The outline returns to its first corner, so a closed
// shape repeats its start point and uses no close command.
TEST(ImportShapes, EachShapeBecomesItsOutline) {
  RunCases({
      {"rect", Page("<rect x='10' y='20' width='30' height='40'/>"),
       "M 1000,8000 L 4000,8000 L 4000,4000 L 1000,4000 L 1000,8000"},
      {"line", Page("<line x1='10' y1='10' x2='20' y2='30'/>"), "M 1000,9000 L 2000,7000"},
      {"polyline", Page("<polyline points='0,0 10,0 10,10'/>"),
       "M 0,10000 L 1000,10000 L 1000,9000"},
      {"polygon closes", Page("<polygon points='0,0 10,0 10,10'/>"),
       "M 0,10000 L 1000,10000 L 1000,9000 L 0,10000"},
      {"two elements, two records",
       Page("<line x1='0' y1='0' x2='1' y2='0'/><line x1='0' y1='1' x2='1' y2='1'/>"),
       "M 0,10000 L 100,10000 | M 0,9900 L 100,9900"},
      {"hair-thin rect of zero width is not drawn", Page("<rect width='0' height='10'/>"), ""},
  });
}

TEST(ImportPathCommands, AbsoluteRelativeAndShorthandFormsAgree) {
  // M10,10 maps to data (1000,9000). Every spelling of the 10 mm square must give this same
  // record.
  const char* square = "M 1000,9000 L 2000,9000 L 2000,8000 L 1000,8000 L 1000,9000";
  // For the S case, the previous second control (20,10) is reflected about the current point
  // (20,20) to give (20,30), that is data (2000,7000).
  const char* curves =
      "M 0,10000 C 1000,10000 2000,9000 2000,8000 C 2000,7000 3000,6000 4000,6000";
  // Quadratics raised exactly: control points two thirds of the way to the
  // quadratic's control; T reflects the previous control.
  const char* quads =
      "M 0,10000 C 667,10000 1000,9667 1000,9000 C 1000,8333 1000,7667 1000,7000";
  // Each case lists its path spellings, absolute, relative and shorthand, against one expected
  // record. Every form of a command must therefore reduce to the same points.
  RunCases({
      {"M L absolute", Page("<path d='M10,10 L20,10 L20,20 L10,20 Z'/>"), square},
      {"m l relative", Page("<path d='m10,10 l10,0 l0,10 l-10,0 z'/>"), square},
      {"H V absolute", Page("<path d='M10,10 H20 V20 H10 Z'/>"), square},
      {"h v relative", Page("<path d='m10,10 h10 v10 h-10 z'/>"), square},
      {"implicit lines after M", Page("<path d='M10,10 20,10 20,20 10,20z'/>"), square},
      {"no separators", Page("<path d='M10 10h10v10H10z'/>"), square},
      {"C S absolute", Page("<path d='M0,0 C10,0 20,10 20,20 S30,40 40,40'/>"), curves},
      {"c s relative", Page("<path d='M0,0 c10,0 20,10 20,20 s10,20 20,20'/>"), curves},
      {"S without a C before", Page("<path d='M0,0 S20,10 20,20'/>"),
       "M 0,10000 C 0,10000 2000,9000 2000,8000"},
      {"Q T absolute", Page("<path d='M0,0 Q10,0 10,10 T10,30'/>"), quads},
      {"q t relative", Page("<path d='M0,0 q10,0 10,10 t0,20'/>"), quads},
      {"close then draw starts at the subpath start",
       Page("<path d='M10,10 h10 v10 z l5,5'/>"),
       "M 1000,9000 L 2000,9000 L 2000,8000 L 1000,9000 M 1000,9000 L 1500,8500"},
      {"a lone move draws nothing", Page("<path d='M10,10 M20,20 h10'/>"),
       "M 2000,8000 L 3000,8000"},
      {"arc of zero radius is a line", Page("<path d='M10,10 A0,5 0 0 1 20,10'/>"),
       "M 1000,9000 L 2000,9000"},
      {"arc to its own start is left out", Page("<path d='M10,10 A5,5 0 0 1 10,10 L20,10'/>"),
       "M 1000,9000 L 2000,9000"},
  });
}

// Worked values for these cases: rotate(90) turns (10,0) into (0,10), that is data (0,9000).
// scale(2,3) turns (1,1) into (2,3), that is (200,9700). skewX(45) adds y·tan 45° to x, so (0,10)
// becomes (10,10). For the list, scale(2) acts first: (1,1) goes to (2,2), then to (12,2).
TEST(ImportTransforms, EveryFormAndNesting) {
  RunCases({
      {"translate", Page("<line x1='0' y1='0' x2='1' y2='0' transform='translate(10,20)'/>"),
       "M 1000,8000 L 1100,8000"},
      {"translate one number", Page("<line x1='0' y1='0' x2='1' y2='0' transform='translate(10)'/>"),
       "M 1000,10000 L 1100,10000"},
      {"rotate", Page("<line x1='10' y1='0' x2='20' y2='0' transform='rotate(90)'/>"),
       "M 0,9000 L 0,8000"},
      {"rotate about a point",
       Page("<line x1='60' y1='50' x2='70' y2='50' transform='rotate(90 50 50)'/>"),
       "M 5000,4000 L 5000,3000"},
      {"scale", Page("<line x1='1' y1='1' x2='2' y2='2' transform='scale(2,3)'/>"),
       "M 200,9700 L 400,9400"},
      {"skewX", Page("<line x1='0' y1='10' x2='0' y2='20' transform='skewX(45)'/>"),
       "M 1000,9000 L 2000,8000"},
      {"skewY", Page("<line x1='10' y1='0' x2='20' y2='0' transform='skewY(45)'/>"),
       "M 1000,9000 L 2000,8000"},
      {"matrix", Page("<line x1='0' y1='0' x2='1' y2='0' transform='matrix(1,0,0,1,5,5)'/>"),
       "M 500,9500 L 600,9500"},
      {"list applies right to left",
       Page("<line x1='1' y1='1' x2='2' y2='1' transform='translate(10,0) scale(2)'/>"),
       "M 1200,9800 L 1400,9800"},
      {"nested groups",
       Page("<g transform='translate(10,0)'><g transform='scale(2)'>"
            "<line x1='1' y1='1' x2='2' y2='1'/></g></g>"),
       "M 1200,9800 L 1400,9800"},
      {"transform after the path data",
       Page("<path d='M0,0 L1,0' transform='translate(5,5)'/>"), "M 500,9500 L 600,9500"},
  });
}

// The page in every unit: a line 96 px long on a page one inch high.
TEST(ImportUnits, EveryUnitOfThePageSize) {
  // Each entry is one inch written in a different unit. A bare "96" is read as pixels.
  const char* units[] = {"25.4mm", "2.54cm", "1in", "72pt", "6pc", "96px", "96"};
  for (const char* u : units) {
    SCOPED_TRACE(u);
    // With no viewBox a user unit is one pixel, so the 96-unit line is 25.4 mm long, that is 2540
    // data units. It lies at y = 0, the top of a 25.4 mm page, hence data y 2540.
    const std::string svg = std::string("<svg xmlns='http://www.w3.org/2000/svg' width='") + u +
                            "' height='" + u + "'><line x1='0' y1='0' x2='96' y2='0'/></svg>";
    const Imported got = Import(svg);
    EXPECT_EQ(got.result, svgimport::kImportDone) << got.report.error;
    EXPECT_EQ(Text(got.paths), "M 0,2540 L 2540,2540");
    EXPECT_NEAR(got.report.pageHeightMm, 25.4, 1e-9);
  }
}

TEST(ImportUnits, ViewBoxAndPreserveAspectRatio) {
  // Builds the root element with the attributes each case needs, unlike Page, whose size and
  // viewBox are fixed.
  auto page = [](const std::string& attrs, const std::string& body) {
    return "<svg xmlns='http://www.w3.org/2000/svg' " + attrs + ">" + body + "</svg>";
  };
  const std::string diagonal = "<line x1='0' y1='0' x2='10' y2='10'/>";
  // For "meet" the scale is min(200/10, 100/10) = 10 mm per unit. The 100 mm wide result is
  // centred, giving an x offset of 50 mm. For xMaxYMax slice the scale is max = 20 mm and the
  // bottom is aligned, so y shifts by 100 − 200 = −100 mm. (0,0) therefore lands at data y (100 +
  // 100)·100 = 20000.
  RunCases({
      {"viewBox scales", page("width='200mm' height='100mm' viewBox='0 0 20 10'",
                              "<line x1='0' y1='0' x2='20' y2='10'/>"),
       "M 0,10000 L 20000,0"},
      {"viewBox offset", page("width='10mm' height='10mm' viewBox='5 5 10 10'",
                              "<line x1='5' y1='5' x2='15' y2='15'/>"),
       "M 0,1000 L 1000,0"},
      {"meet centres by default", page("width='200mm' height='100mm' viewBox='0 0 10 10'", diagonal),
       "M 5000,10000 L 15000,0"},
      {"xMinYMin meet",
       page("width='200mm' height='100mm' viewBox='0 0 10 10' preserveAspectRatio='xMinYMin meet'",
            diagonal),
       "M 0,10000 L 10000,0"},
      {"none stretches",
       page("width='200mm' height='100mm' viewBox='0 0 10 10' preserveAspectRatio='none'", diagonal),
       "M 0,10000 L 20000,0"},
      {"xMaxYMax slice",
       page("width='200mm' height='100mm' viewBox='0 0 10 10' preserveAspectRatio='xMaxYMax slice'",
            diagonal),
       "M 0,20000 L 20000,0"},
      {"no width and height: the viewBox in pixels",
       page("viewBox='0 0 96 48'", "<line x1='0' y1='0' x2='96' y2='0'/>"),
       "M 0,1270 L 2540,1270"},
  });
}

TEST(ImportUnits, FitMovesTheOutlinesToTheOrigin) {
  ImportOptions fit;
  fit.fit = true;
  // The 30 × 40 mm rectangle is moved so that its box's lower left corner is data (0,0).
  const Imported got = Import(Page("<rect x='10' y='20' width='30' height='40'/>"), fit);
  EXPECT_EQ(Text(got.paths), "M 0,4000 L 3000,4000 L 3000,0 L 0,0 L 0,4000");
  // Without a size of any kind the outlines' box is the origin too.
  const Imported unsized =
      Import("<svg xmlns='http://www.w3.org/2000/svg'><rect x='10' y='20' width='30' height='40'/></svg>");
  EXPECT_EQ(Text(unsized.paths), "M 0,1058 L 794,1058 L 794,0 L 0,0 L 0,1058");
  EXPECT_EQ(unsized.report.pageHeightMm, 0);
}

TEST(ImportVisibility, HiddenElementsAreNotCut) {
  const char* one = "M 0,10000 L 100,10000";
  const std::string line = "<line x1='0' y1='0' x2='1' y2='0'/>";
  // Left unclosed on purpose so that each case can append its own hiding attribute and "/>".
  const std::string hiddenLine = "<line x1='0' y1='5' x2='1' y2='5'";
  RunCases({
      {"display attribute", Page(line + hiddenLine + " display='none'/>"), one},
      {"display in style", Page(line + hiddenLine + " style='fill:red;display:none'/>"), one},
      {"hidden group", Page(line + "<g style='display:none'>" + hiddenLine + "/></g>"), one},
      {"visibility hidden", Page(line + hiddenLine + " visibility='hidden'/>"), one},
      {"visibility inherited", Page(line + "<g visibility='hidden'>" + hiddenLine + "/></g>"), one},
      {"defs are not drawn", Page(line + "<defs>" + hiddenLine + "/></defs>"), one},
      {"symbols are not drawn unless used",
       Page(line + "<symbol id='s'>" + hiddenLine + "/></symbol>"), one},
  });
  // A visible child of a hidden group is shown (visibility is inherited, not display).
  const Imported shown = Import(
      Page("<g visibility='hidden'><line x1='0' y1='0' x2='1' y2='0' visibility='visible'/>"
           "<line x1='0' y1='5' x2='1' y2='5'/></g>"));
  EXPECT_EQ(Text(shown.paths), one);
}

TEST(ImportUse, ReferencesPlaceTheirTargets) {
  const std::string defs =
      "<defs><rect id='r' width='10' height='10'/>"
      "<g id='pair'><use xlink:href='#r'/><use xlink:href='#r' x='20'/></g></defs>";
  // The use's x and y act as a translate applied after its own transform. translate(1,2) followed
  // by x=10, y=20 moves the rect to (11,22), that is data (1100,7800).
  RunCases({
      {"use with x y", Page(defs + "<use xlink:href='#r' x='10' y='20'/>"),
       "M 1000,8000 L 2000,8000 L 2000,7000 L 1000,7000 L 1000,8000"},
      {"use with a transform",
       Page(defs + "<use xlink:href='#r' transform='translate(1,2)' x='10' y='20'/>"),
       "M 1100,7800 L 2100,7800 L 2100,6800 L 1100,6800 L 1100,7800"},
      {"plain href", Page(defs + "<use href='#r' x='10' y='20'/>"),
       "M 1000,8000 L 2000,8000 L 2000,7000 L 1000,7000 L 1000,8000"},
      {"nested uses", Page(defs + "<use xlink:href='#pair' y='50'/>"),
       "M 0,5000 L 1000,5000 L 1000,4000 L 0,4000 L 0,5000 | "
       "M 2000,5000 L 3000,5000 L 3000,4000 L 2000,4000 L 2000,5000"},
      {"symbol with a viewBox sized by the use",
       Page("<symbol id='s' viewBox='0 0 1 1'><line x1='0' y1='0' x2='1' y2='1'/></symbol>"
            "<use xlink:href='#s' width='10' height='10'/>"),
       "M 0,10000 L 1000,9000"},
      {"hidden use", Page(defs + "<use xlink:href='#r' display='none'/>"), ""},
  });
}

TEST(ImportArcs, ArcsAndCirclesStayOnTheirCircles) {
  struct ArcCase {
    const char* name;
    std::string body;
    // Centre and radius are given in data units, for example r = 0.5 mm becomes 50.
    double cx, cy, r;  // the true circle in data units
  };
  // The "radius too small" arc runs from (10,50) to (90,50), so radius 1 must grow to 40, half the
  // chord. That makes its circle the same as the others'.
  const std::vector<ArcCase> cases = {
      {"circle", "<circle cx='50' cy='50' r='40'/>", 5000, 5000, 4000},
      {"large sweep arc", "<path d='M10,50 A40,40 0 1 0 50,10'/>", 5000, 5000, 4000},
      {"relative arc", "<path d='M10,50 a40,40 0 0 1 80,0'/>", 5000, 5000, 4000},
      {"radius too small is scaled up", "<path d='M10,50 A1,1 0 0 1 90,50'/>", 5000, 5000, 4000},
      {"tiny circle", "<circle cx='50' cy='50' r='0.5'/>", 5000, 5000, 50},
      {"huge circle", "<circle cx='50' cy='50' r='5000'/>", 5000, 5000, 500000},
  };
  for (const ArcCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported got = Import(Page(c.body));
    ASSERT_EQ(got.result, svgimport::kImportDone) << got.report.error;
    ASSERT_EQ(got.paths.size(), 1u);
    // px and py follow the current point of the record, which is the start of the next cubic.
    // worst keeps the largest radial error seen so far.
    double px = 0, py = 0, worst = 0;
    for (const PointImage& p : got.paths[0].points) {
      ASSERT_TRUE(p.kind == 'M' || p.kind == 'C') << p.kind;
      if (p.kind == 'C') {
        // t runs from 1/16 to 15/16. The end points are measured after the loop body, so together
        // every curve is sampled at 17 evenly spaced places.
        for (int i = 1; i < 16; ++i) {  // the curve itself, not only its ends
          const double t = i / 16.0, u = 1 - t;
          const double x = u * u * u * px + 3 * u * u * t * p.x[0] + 3 * u * t * t * p.x[1] + t * t * t * p.x[2];
          const double y = u * u * u * py + 3 * u * u * t * p.y[0] + 3 * u * t * t * p.y[1] + t * t * t * p.y[2];
          worst = std::max(worst, std::fabs(std::hypot(x - c.cx, y - c.cy) - c.r));
        }
      }
      // Updated after sampling, because the cubic just measured needed the previous end point as
      // its start.
      px = p.kind == 'C' ? p.x[2] : p.x[0];
      py = p.kind == 'C' ? p.y[2] : p.y[0];
      worst = std::max(worst, std::fabs(std::hypot(px - c.cx, py - c.cy) - c.r));
    }
    // 0.71 allows for rounding each coordinate to whole units: a half unit in both axes is
    // hypot(0.5, 0.5), about 0.707.
    EXPECT_LE(worst, svgimport::kArcTolerance + 0.71);
  }
  // The sweep flag picks the side: sweep 1 runs over the top of the page
  // (largest data y), sweep 0 under it.
  const Imported over = Import(Page("<path d='M10,50 A40,40 0 0 1 90,50'/>"));
  const Imported under = Import(Page("<path d='M10,50 A40,40 0 0 0 90,50'/>"));
  EXPECT_EQ(over.paths.at(0).top, 9000);
  EXPECT_EQ(over.paths.at(0).bottom, 5000);
  EXPECT_EQ(under.paths.at(0).bottom, 1000);
  EXPECT_EQ(under.paths.at(0).top, 5000);
}

// The boxes are compared with the geometric extent, within one unit, rather than with the extent
// of the curves' control points.
TEST(ImportShapes, BoxesOfRoundShapesAreTheirTrueExtent) {
  struct BoxCase {
    const char* name;
    std::string body;
    int32_t left, top, right, bottom;
  };
  // Rounding the corners leaves the box equal to the plain rectangle's, even when ry = 50 exceeds
  // the height. Rotating the ellipse by 90° about its centre swaps its extents: x 40–60, y 30–70,
  // that is data top 7000 and bottom 3000.
  const std::vector<BoxCase> cases = {
      {"ellipse", "<ellipse cx='50' cy='50' rx='20' ry='10'/>", 3000, 6000, 7000, 4000},
      {"rounded rect", "<rect x='10' y='10' width='30' height='20' rx='5'/>", 1000, 9000, 4000, 7000},
      {"rounded rect with ry only", "<rect x='10' y='10' width='30' height='20' ry='50'/>", 1000, 9000, 4000, 7000},
      {"rotated ellipse", "<ellipse cx='50' cy='50' rx='20' ry='10' transform='rotate(90 50 50)'/>",
       4000, 7000, 6000, 3000},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported got = Import(Page(c.body));
    ASSERT_EQ(got.paths.size(), 1u) << got.report.error;
    EXPECT_NEAR(got.paths[0].left, c.left, 1);
    EXPECT_NEAR(got.paths[0].top, c.top, 1);
    EXPECT_NEAR(got.paths[0].right, c.right, 1);
    EXPECT_NEAR(got.paths[0].bottom, c.bottom, 1);
  }
}

// ---- layers ----

const char* kLayered =
    "<svg xmlns='http://www.w3.org/2000/svg' "
    "xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' width='100mm' height='100mm' "
    "viewBox='0 0 100 100'>"
    "<line x1='0' y1='99' x2='1' y2='99'/>"
    "<g inkscape:groupmode='layer' id='layer1' inkscape:label='Cut'>"
    "<line x1='0' y1='0' x2='1' y2='0'/>"
    "<g inkscape:groupmode='layer' id='layer3' inkscape:label='Inner'><line x1='0' y1='2' x2='1' y2='2'/></g>"
    "</g>"
    "<g inkscape:groupmode='layer' id='layer2' inkscape:label='Print'>"
    "<line x1='0' y1='1' x2='1' y2='1'/></g>"
    "<g inkscape:groupmode='layer' id='layer4' inkscape:label='Hidden' style='display:none'>"
    "<line x1='0' y1='3' x2='1' y2='3'/></g>"
    "</svg>";

// Records always come in document order, whatever order the layer names are given in. That is why
// "Print", "Inner" yields Inner's line (9800) before Print's (9900).
TEST(ImportLayers, ChosenLayersOnly) {
  struct LayerCase {
    const char* name;
    std::vector<std::string> layers;
    const char* expected;
  };
  // The first case expects no line from the layer hidden by style, and expects the line outside
  // any layer (y 99, that is data 100) to come first.
  const std::vector<LayerCase> cases = {
      {"all shown content", {}, "M 0,100 L 100,100 | M 0,10000 L 100,10000 | M 0,9800 L 100,9800 | M 0,9900 L 100,9900"},
      {"one layer with its sublayer", {"Cut"}, "M 0,10000 L 100,10000 | M 0,9800 L 100,9800"},
      {"a sublayer alone", {"Inner"}, "M 0,9800 L 100,9800"},
      {"two layers", {"Print", "Inner"}, "M 0,9800 L 100,9800 | M 0,9900 L 100,9900"},
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOptions options;
    options.layers = c.layers;
    const Imported got = Import(kLayered, options);
    EXPECT_EQ(got.result, svgimport::kImportDone) << got.report.error;
    EXPECT_EQ(Text(got.paths), c.expected);
  }
}

TEST(ImportLayers, UnknownOrHiddenLayerIsReported) {
  ImportOptions options;
  // A misspelt label. The error must quote it and also name "Print", so a known layer appears in
  // the message.
  options.layers = {"Kut"};
  const Imported unknown = Import(kLayered, options);
  EXPECT_EQ(unknown.result, svgimport::kImportNoLayer);
  EXPECT_NE(unknown.report.error.find("\"Kut\""), std::string::npos) << unknown.report.error;
  EXPECT_NE(unknown.report.error.find("\"Print\""), std::string::npos) << unknown.report.error;
  EXPECT_TRUE(unknown.paths.empty());

  // A layer that exists but is hidden yields nothing drawn and one note naming it, instead of the
  // unknown-layer result.
  options.layers = {"Hidden"};
  const Imported hidden = Import(kLayered, options);
  EXPECT_EQ(hidden.result, svgimport::kImportNothing);
  ASSERT_EQ(hidden.report.notes.size(), 1u);
  EXPECT_NE(hidden.report.notes[0].find("layer \"Hidden\" is hidden"), std::string::npos)
      << hidden.report.notes[0];
}

// ---- what is not cut, and broken input ----

TEST(ImportSkipped, ImagesAndFlowedTextAreNamedWithTheirLine) {
  // Text is cut as outlines (lettering_test); images and flowed text are not.
  const Imported got = Import(Page(
      "<rect width='1' height='1'/>\n<text x='1' y='1'>Hello</text>\n"
      "<image width='5' height='5' xlink:href='data:,'/>\n<flowRoot/>\n"
      "<text display='none'>hidden</text>"));
  EXPECT_EQ(got.result, svgimport::kImportDone);
  ASSERT_EQ(got.report.notes.size(), 2u);
  EXPECT_EQ(got.report.notes[0].rfind("t.svg:3: an image", 0), 0u) << got.report.notes[0];
  EXPECT_EQ(got.report.notes[1].rfind("t.svg:4: flowed text", 0), 0u) << got.report.notes[1];

  // Only the image produces a note. The blank text yields neither outlines nor a note, and the
  // result is kImportNothing.
  const Imported nothing = Import(Page("<image width='5' height='5'/><text> </text>"));
  EXPECT_EQ(nothing.result, svgimport::kImportNothing);
  EXPECT_TRUE(nothing.paths.empty());
  EXPECT_EQ(nothing.report.notes.size(), 1u);
}

TEST(ImportBroken, ClearMessageWithThePlace) {
  std::string laughs = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'>";
  for (char c = 'b'; c <= 'h'; ++c) {
    laughs += std::string("<!ENTITY ") + c + " '";
    for (int i = 0; i < 10; ++i) laughs += std::string("&") + static_cast<char>(c - 1) + ";";
    laughs += "'>";
  }
  laughs += "]><svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'><path id='&h;' d='M0 0 L1 1'/></svg>";
  struct BrokenCase {
    const char* name;
    std::string svg;
    const char* says;  // part of the message
  };
  const std::vector<BrokenCase> cases = {
      {"not XML", "just words", "t.svg: line 1: not a readable XML file"},
      {"unclosed element", "<svg xmlns='http://www.w3.org/2000/svg'>\n<g>\n</svg>", "t.svg: line 3: not a readable XML file"},
      {"not SVG", "<html><body/></html>", "not an SVG drawing"},
      {"other namespace", "<svg xmlns='urn:x'/>", "not an SVG drawing"},
      {"path syntax", Page("\n<path d='M0 0 L5 x 5'/>"), "t.svg: line 2: "},
      {"transform syntax", Page("\n<rect width='1' height='1' transform='rotate(a)'/>"), "t.svg: line 2: "},
      {"absurd page", "<svg xmlns='http://www.w3.org/2000/svg' width='1e12mm' height='1'><rect width='1' height='1'/></svg>",
       "absurd page size"},
      {"absurd transform", Page("<rect width='1' height='1' transform='scale(1e300)'/>"), "beyond 10 km"},
      {"use loop", Page("<g id='a'><use xlink:href='#b'/></g>\n<g id='b'><use xlink:href='#a'/></g>"),
       "reference loop"},
      {"use of its own group", Page("<g id='a'><rect width='1' height='1'/><use xlink:href='#a'/></g>"),
       "reference loop"},
      {"billion laughs", laughs, "t.svg: line 1: "},
      {"external entity",
       "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>"
       "<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'><path id='&x;' d='M0 0 L1 1'/></svg>",
       "t.svg: line 1: "},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported got = Import(c.svg);
    EXPECT_EQ(got.result, svgimport::kImportBroken);
    EXPECT_NE(got.report.error.find(c.says), std::string::npos) << got.report.error;
    EXPECT_TRUE(got.paths.empty());
  }
}

TEST(ImportBroken, FanOutOfUsesIsBounded) {
  // Ten uses of ten uses of ... would be 10^8 rectangles.
  std::string body = "<defs><rect id='l0' width='1' height='1'/>";
  // Level n is a group of ten uses of level n−1. Level 8 alone would expand to 10^8 rectangles, so
  // the importer must stop with an error and not draw them.
  for (int level = 1; level <= 8; ++level) {
    body += "<g id='l" + std::to_string(level) + "'>";
    for (int i = 0; i < 10; ++i) body += "<use xlink:href='#l" + std::to_string(level - 1) + "'/>";
    body += "</g>";
  }
  body += "</defs><use xlink:href='#l8'/>";
  const Imported got = Import(Page(body));
  EXPECT_EQ(got.result, svgimport::kImportBroken);
  EXPECT_NE(got.report.error.find("uses to expand"), std::string::npos) << got.report.error;
}

// ---- the oracle: random drawings against their true outline ----

struct Pt {
  double x, y;
};

// The true outline as dense samples, and the SVG text that describes it.
struct Drawing {
  // svg is the text handed to the importer. pieces is the exact outline it describes, used as the
  // reference.
  std::string svg;
  std::vector<std::vector<Pt>> pieces;  // each a polyline of samples, in data units
};

// Holds the SVG matrix(a,b,c,d,e,f) form: x' = a·x + c·y + e and y' = b·x + d·y + f.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Pt operator()(Pt p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // Composes so that this matrix is applied first. With this = scale 2 and o = translate 10, the
  // result maps x to 2x + 10.
  Matrix then(const Matrix& o) const {  // o after this
    return {o.a * a + o.c * b, o.b * a + o.d * b, o.a * c + o.c * d, o.b * c + o.d * d,
            o.a * e + o.c * f + o.e, o.b * e + o.d * f + o.f};
  }
};

// %.17g writes enough digits that the importer reads back exactly the double used for sampling.
// The SVG text and the reference outline therefore describe the same geometry.
std::string Num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// Wraps one random path of 3 to 8 commands in 0 to 3 nested groups of random transforms. Each
// command is both appended to the d text and sampled densely through the same transforms, so
// pieces is the outline the text should produce.
Drawing RandomDrawing(std::mt19937& rng) {
  // Points stay between 20 and 180 mm on the 200 mm page.
  std::uniform_real_distribution<double> coord(20, 180), unit(0, 1), angle(-M_PI, M_PI);
  Drawing out;
  // Random transforms, outermost first.
  Matrix m;  // user space to page (mm, y down)
  std::string open, close;
  const int depth = std::uniform_int_distribution<int>(0, 3)(rng);
  std::vector<Matrix> stack;
  for (int i = 0; i < depth; ++i) {
    Matrix t;
    std::string text;
    switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
      case 0: {
        const double dx = unit(rng) * 40 - 20, dy = unit(rng) * 40 - 20;
        t.e = dx, t.f = dy;
        text = "translate(" + Num(dx) + "," + Num(dy) + ")";
        break;
      }
      case 1: {
        // The matrix is built as translate(c)·rotate·translate(−c), so e = cx − a·cx − c·cy keeps
        // (100,100) fixed.
        const double deg = unit(rng) * 360 - 180, cx = 100, cy = 100, r = deg * M_PI / 180;
        // rotate about (cx, cy) = translate(c) rotate translate(-c)
        t.a = std::cos(r), t.b = std::sin(r), t.c = -std::sin(r), t.d = std::cos(r);
        t.e = cx - t.a * cx - t.c * cy, t.f = cy - t.b * cx - t.d * cy;
        text = "rotate(" + Num(deg) + " 100 100)";
        break;
      }
      case 2: {
        const double sx = 0.6 + unit(rng) * 0.8, sy = 0.6 + unit(rng) * 0.8;
        // Scales by 0.6 to 1.4 about (100,100). The e and f terms equal the
        // translate–scale–translate sequence written in the text.
        t.a = sx, t.d = sy, t.e = 100 - 100 * sx, t.f = 100 - 100 * sy;
        text = "translate(100,100) scale(" + Num(sx) + "," + Num(sy) + ") translate(-100,-100)";
        break;
      }
      case 3: {
        const double deg = unit(rng) * 40 - 20;
        // A skew of at most ±20°. The translate by −tan·100 keeps the line y = 100 in place, so
        // the drawing cannot drift far off the page.
        t.c = std::tan(deg * M_PI / 180);
        t.e = -t.c * 100;
        text = "translate(" + Num(-t.c * 100) + ",0) skewX(" + Num(deg) + ")";
        break;
      }
      default: {
        const double r = unit(rng) * 0.4 - 0.2;
        // A mild fixed-offset matrix with a small random shear in b and c.
        t.a = 1, t.b = r, t.c = -r * 0.5, t.d = 1, t.e = 5, t.f = -5;
        text = "matrix(" + Num(t.a) + "," + Num(t.b) + "," + Num(t.c) + "," + Num(t.d) + "," +
               Num(t.e) + "," + Num(t.f) + ")";
        break;
      }
    }
    stack.push_back(t);
    open += "<g transform='" + text + "'>";
    close = "</g>" + close;
  }
  // stack is outermost first. Folding from the innermost outward makes m apply the innermost
  // group's transform first, as nested groups do.
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) m = m.then(*it);
  // Page: 200 x 200 mm, 1 user unit = 1 mm; data = (100 x, 100 (200 - y)).
  auto toData = [&](Pt p) {
    const Pt q = m(p);
    return Pt{q.x * 100, (200 - q.y) * 100};
  };
  // Samples about every 2 data units, so that chords stay far within the bound.
  auto sample = [&](auto f, int) {
    double length = 0;
    Pt prev = toData(f(0.0));
    for (int i = 1; i <= 64; ++i) {
      const Pt p = toData(f(i / 64.0));
      length += std::hypot(p.x - prev.x, p.y - prev.y);
      prev = p;
    }
    const int n = std::max(64, static_cast<int>(length / 2));
    std::vector<Pt> s;
    for (int i = 0; i <= n; ++i) s.push_back(toData(f(static_cast<double>(i) / n)));
    out.pieces.push_back(std::move(s));
  };

  std::string d;
  // start is the subpath start that Z returns to. It is never moved by later commands.
  Pt cur{coord(rng), coord(rng)}, start = cur;
  // The second cubic control and the quadratic control of the previous command, for the
  // reflections done by S and T.
  Pt lastC2{0, 0}, lastQ{0, 0};
  char lastKind = 'M';
  d = "M" + Num(cur.x) + "," + Num(cur.y);
  const int commands = std::uniform_int_distribution<int>(3, 8)(rng);
  for (int k = 0; k < commands; ++k) {
    const bool rel = unit(rng) < 0.5;
    // Relative numbers are taken from cur, which still holds the point before this command because
    // cur is only updated after the command is written.
    auto P = [&](Pt p) {  // a point in the chosen form
      return rel ? Num(p.x - cur.x) + "," + Num(p.y - cur.y) : Num(p.x) + "," + Num(p.y);
    };
    const Pt from = cur;
    char kind = "LHVCSQTAZ"[std::uniform_int_distribution<int>(0, 8)(rng)];
    if (kind == 'Z' && k + 1 == commands) kind = 'L';
    switch (kind) {
      case 'L': {
        const Pt to{coord(rng), coord(rng)};
        d += std::string(rel ? " l" : " L") + P(to);
        sample([&](double t) { return Pt{from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)}; }, 64);
        cur = to;
        break;
      }
      case 'H': {
        const Pt to{coord(rng), from.y};
        d += std::string(rel ? " h" : " H") + Num(rel ? to.x - from.x : to.x);
        sample([&](double t) { return Pt{from.x + t * (to.x - from.x), from.y}; }, 64);
        cur = to;
        break;
      }
      case 'V': {
        const Pt to{from.x, coord(rng)};
        d += std::string(rel ? " v" : " V") + Num(rel ? to.y - from.y : to.y);
        sample([&](double t) { return Pt{from.x, from.y + t * (to.y - from.y)}; }, 64);
        cur = to;
        break;
      }
      case 'C':
      case 'S': {
        Pt c1{coord(rng), coord(rng)};
        const Pt c2{coord(rng), coord(rng)}, to{coord(rng), coord(rng)};
        // S replaces the random first control with the reflection of the last second control about
        // the current point, but only after a C or S. Otherwise it uses the current point itself,
        // as the importer must do too.
        if (kind == 'S') {
          c1 = (lastKind == 'C' || lastKind == 'S') ? Pt{2 * from.x - lastC2.x, 2 * from.y - lastC2.y} : from;
          d += std::string(rel ? " s" : " S") + P(c2) + " " + P(to);
        } else {
          d += std::string(rel ? " c" : " C") + P(c1) + " " + P(c2) + " " + P(to);
        }
        sample([&](double t) {
          const double u = 1 - t;
          return Pt{u * u * u * from.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * to.x,
                    u * u * u * from.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * to.y};
        }, 400);
        lastC2 = c2;
        cur = to;
        break;
      }
      case 'Q':
      case 'T': {
        Pt q{coord(rng), coord(rng)};
        const Pt to{coord(rng), coord(rng)};
        // T reflects the last quadratic control in the same way, only after Q or T. Storing q in
        // lastQ afterwards lets a chain of T commands keep reflecting.
        if (kind == 'T') {
          q = (lastKind == 'Q' || lastKind == 'T') ? Pt{2 * from.x - lastQ.x, 2 * from.y - lastQ.y} : from;
          d += std::string(rel ? " t" : " T") + P(to);
        } else {
          d += std::string(rel ? " q" : " Q") + P(q) + " " + P(to);
        }
        sample([&](double t) {
          const double u = 1 - t;
          return Pt{u * u * from.x + 2 * u * t * q.x + t * t * to.x, u * u * from.y + 2 * u * t * q.y + t * t * to.y};
        }, 400);
        lastQ = q;
        cur = to;
        break;
      }
      case 'A': {
        // An arc given by its centre form, written as the endpoint form.
        const double rx = 5 + unit(rng) * 60, ry = 5 + unit(rng) * 60, phiDeg = unit(rng) * 360 - 180;
        const double phi = phiDeg * M_PI / 180, t1 = angle(rng);
        // The sweep lies within ±1.9π and is forced to at least 0.2 rad. The end point therefore
        // never returns to the start, a case the importer leaves out.
        double sweep = (unit(rng) * 2 - 1) * 1.9 * M_PI;
        if (std::fabs(sweep) < 0.2) sweep = 0.2;
        const double cp = std::cos(phi), sp = std::sin(phi);
        auto onEllipse = [&](Pt c, double th) {
          return Pt{c.x + rx * std::cos(th) * cp - ry * std::sin(th) * sp,
                    c.y + rx * std::cos(th) * sp + ry * std::sin(th) * cp};
        };
        const Pt o = onEllipse({0, 0}, t1);
        // The centre is placed so that angle t1 on the ellipse falls exactly on the current point.
        const Pt centre{from.x - o.x, from.y - o.y};
        const Pt to = onEllipse(centre, t1 + sweep);
        // The flags follow the sweep. For example, sweep −4 rad gives large-arc 1 (|−4| > π) and
        // sweep-flag 0 (negative).
        d += std::string(rel ? " a" : " A") + Num(rx) + "," + Num(ry) + " " + Num(phiDeg) + " " +
             (std::fabs(sweep) > M_PI ? "1" : "0") + " " + (sweep > 0 ? "1" : "0") + " " + P(to);
        sample([&](double t) { return onEllipse(centre, t1 + t * sweep); }, 800);
        cur = to;
        break;
      }
      case 'Z': {
        d += rel ? " z" : " Z";
        // The closing segment back to start is part of the true outline, so it is sampled like a
        // line.
        sample([&](double t) { return Pt{from.x + t * (start.x - from.x), from.y + t * (start.y - from.y)}; }, 64);
        cur = start;
        // The next command starts its own subpath at the start.
        break;
      }
    }
    lastKind = kind;
  }
  // A 200 × 200 mm page with viewBox 0 0 200 200, so one user unit is 1 mm, as toData assumes.
  out.svg = "<svg xmlns='http://www.w3.org/2000/svg' width='200mm' height='200mm' viewBox='0 0 200 200'>" +
            open + "<path d='" + d + "'/>" + close + "</svg>";
  return out;
}

// Projects p onto the line through a and b and clamps the parameter to the segment. A zero-length
// segment gives t = 0, which is the distance to a.
double DistanceToSegment(Pt p, Pt a, Pt b) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double len2 = vx * vx + vy * vy;
  double t = len2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * vx), p.y - (a.y + t * vy));
}

// The segments of a set of polylines in buckets, for the distance of a point
// to the nearest of them. Only the buckets around the point are searched: a
// point farther than one bucket from every segment reports kFar.
class SegmentGrid {
 public:
  // Edge of a square bucket in data units. Any segment closer than this to a point has a point in
  // the 3 × 3 block of buckets around it, so such a segment is always found.
  static constexpr double kCell = 50;
  static constexpr double kFar = 1e9;
  explicit SegmentGrid(const std::vector<std::vector<Pt>>& pieces) {
    for (const auto& piece : pieces)
      for (size_t i = 0; i + 1 < piece.size(); ++i) {
        const Pt a = piece[i], b = piece[i + 1];
        segments_.push_back({a, b});
        // Each segment is filed under every bucket of its bounding box. This may include buckets
        // it does not cross, but never misses one it does.
        const long x0 = Cell(std::min(a.x, b.x)), x1 = Cell(std::max(a.x, b.x));
        const long y0 = Cell(std::min(a.y, b.y)), y1 = Cell(std::max(a.y, b.y));
        for (long x = x0; x <= x1; ++x)
          for (long y = y0; y <= y1; ++y) cells_[Key(x, y)].push_back(segments_.size() - 1);
      }
  }
  double Distance(Pt p) const {
    double best = kFar;
    const long cx = Cell(p.x), cy = Cell(p.y);
    for (long x = cx - 1; x <= cx + 1; ++x)
      for (long y = cy - 1; y <= cy + 1; ++y) {
        auto found = cells_.find(Key(x, y));
        if (found == cells_.end()) continue;
        for (size_t i : found->second)
          best = std::min(best, DistanceToSegment(p, segments_[i].first, segments_[i].second));
      }
    return best;
  }

 private:
  static long Cell(double v) { return static_cast<long>(std::floor(v / kCell)); }
  // Packs x into the high 32 bits and y into the low 32, so distinct bucket pairs within 32-bit
  // range get distinct keys.
  static long long Key(long x, long y) { return (static_cast<long long>(x) << 32) ^ (y & 0xffffffffLL); }
  std::vector<std::pair<Pt, Pt>> segments_;
  std::unordered_map<long long, std::vector<size_t>> cells_;
};

// The imported outline as dense samples (drawn segments only, not moves).
std::vector<std::vector<Pt>> SampleImported(const std::vector<PathImage>& paths) {
  // Moves only reposition the pen. Each L becomes a two-point piece, and each C is sampled with n
  // = max(16, control-polygon length / 2) steps, so its samples also lie about 2 units apart.
  std::vector<std::vector<Pt>> pieces;
  for (const PathImage& path : paths) {
    Pt cur{0, 0};
    for (const PointImage& p : path.points) {
      if (p.kind == 'M') {
        cur = {static_cast<double>(p.x[0]), static_cast<double>(p.y[0])};
      } else if (p.kind == 'L') {
        const Pt to{static_cast<double>(p.x[0]), static_cast<double>(p.y[0])};
        pieces.push_back({cur, to});
        cur = to;
      } else if (p.kind == 'C') {
        std::vector<Pt> s;
        const double polygon = std::hypot(p.x[0] - cur.x, p.y[0] - cur.y) +
                               std::hypot(p.x[1] - p.x[0], p.y[1] - p.y[0]) +
                               std::hypot(p.x[2] - p.x[1], p.y[2] - p.y[1]);
        const int n = std::max(16, static_cast<int>(polygon / 2));
        for (int i = 0; i <= n; ++i) {
          const double t = static_cast<double>(i) / n, u = 1 - t;
          s.push_back({u * u * u * cur.x + 3 * u * u * t * p.x[0] + 3 * u * t * t * p.x[1] + t * t * t * p.x[2],
                       u * u * u * cur.y + 3 * u * u * t * p.y[0] + 3 * u * t * t * p.y[1] + t * t * t * p.y[2]});
        }
        pieces.push_back(std::move(s));
        cur = {static_cast<double>(p.x[2]), static_cast<double>(p.y[2])};
      }
    }
  }
  return pieces;
}

TEST(ImportOracle, RandomDrawingsFollowTheirTrueOutline) {
  // Arc pieces within the tolerance, every coordinate within half a unit of
  // rounding in each axis, and the sampling of both sides.
  const double allowed = svgimport::kArcTolerance + 0.71 + 0.1;
  // The fixed seed makes the 40 drawings the same on every run with a given standard library, so a
  // failure can be reproduced.
  std::mt19937 rng(20261216);
  for (int n = 0; n < 40; ++n) {
    const Drawing drawing = RandomDrawing(rng);
    SCOPED_TRACE(drawing.svg);
    const Imported got = Import(drawing.svg);
    ASSERT_EQ(got.result, svgimport::kImportDone) << got.report.error;
    const auto imported = SampleImported(got.paths);
    // Comparing both ways is needed. The first check catches imported stray segments, and the
    // second catches parts of the drawing the import lost.
    const SegmentGrid trueGrid(drawing.pieces), importedGrid(imported);
    // Every imported point lies on the true outline...
    double worstImported = 0;
    for (const auto& piece : imported)
      for (const Pt& p : piece) worstImported = std::max(worstImported, trueGrid.Distance(p));
    EXPECT_LE(worstImported, allowed);
    // ...and every point of the true outline lies on the imported one.
    double worstTrue = 0;
    for (const auto& piece : drawing.pieces)
      for (const Pt& p : piece) worstTrue = std::max(worstTrue, importedGrid.Distance(p));
    EXPECT_LE(worstTrue, allowed);
  }
}

// ---- drawings as drawing programs write them ----

std::string ReadFixture(const std::string& name) {
  // Reads the file whole and unchanged. A missing file gives an empty string, which the callers
  // reject before importing.
  std::ifstream in(std::string(BLADERUN_IMPORT_FIXTURES) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct KnownBox {
  int32_t left, top, right, bottom;
};

// The counts must match before the boxes are compared pairwise within one unit. On a count
// mismatch the full outline text is printed.
void ExpectBoxes(const std::vector<PathImage>& paths, const std::vector<KnownBox>& boxes) {
  ASSERT_EQ(paths.size(), boxes.size()) << Text(paths);
  for (size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE("path " + std::to_string(i));
    EXPECT_NEAR(paths[i].left, boxes[i].left, 1);
    EXPECT_NEAR(paths[i].top, boxes[i].top, 1);
    EXPECT_NEAR(paths[i].right, boxes[i].right, 1);
    EXPECT_NEAR(paths[i].bottom, boxes[i].bottom, 1);
  }
}

TEST(ImportRealDrawings, InkscapeDrawingWithLayersGroupsAndTransforms) {
  const std::string svg = ReadFixture("inkscape-a4.svg");
  ASSERT_FALSE(svg.empty());
  const Imported got = Import(svg);
  ASSERT_EQ(got.result, svgimport::kImportDone) << got.report.error;
  EXPECT_NEAR(got.report.pageWidthMm, 210, 1e-6);
  EXPECT_NEAR(got.report.pageHeightMm, 297, 1e-6);
  // A 100 x 50 mm rectangle 20 mm from the left and 30 mm from the top, a
  // circle of 40 mm across at (105, 150) mm, a star-like path in a moved
  // group, and the clone of the rectangle 60 mm lower; then the word "Sign"
  // (10.58 mm sans-serif, baseline 200 mm from the top) letter by letter.
  ASSERT_GT(got.paths.size(), 4u);
  // The rectangle is 20–120 mm across and 30–80 mm from the top of a 297 mm page, so data top (297
  // − 30)·100 = 26700. The circle's box is 85–125 mm across and 130–170 mm down, so top 16700. The
  // clone lies 6000 lower than the rectangle.
  ExpectBoxes(std::vector<PathImage>(got.paths.begin(), got.paths.begin() + 4),
              {{2000, 26700, 12000, 21700},
               {8500, 16700, 12500, 12700},
               {15000, 9700, 19000, 5700},
               {2000, 20700, 12000, 15700}});
  EXPECT_EQ(got.paths.size(), 4u + 6u);  // S, i (2), g (2), n
  // The letters are checked loosely. They stay right of the 20 mm margin, stay below baseline 9700
  // plus 11 mm of height, and stay above it minus 3 mm for the descender of "g".
  for (size_t i = 4; i < got.paths.size(); ++i) {
    EXPECT_GE(got.paths[i].left, 2000);
    EXPECT_LE(got.paths[i].top, 9700 + 1100);
    EXPECT_GE(got.paths[i].bottom, 9700 - 300);
  }
  EXPECT_TRUE(got.report.notes.empty());

  ImportOptions onlyCut;
  onlyCut.layers = {"Cut"};
  const Imported cut = Import(svg, onlyCut);
  ExpectBoxes(cut.paths, {{2000, 26700, 12000, 21700}, {8500, 16700, 12500, 12700}});
}

TEST(ImportRealDrawings, PlainSvgInPointsAndPixels) {
  const Imported points = Import(ReadFixture("plain-points.svg"));
  ASSERT_EQ(points.result, svgimport::kImportDone) << points.report.error;
  EXPECT_NEAR(points.report.pageWidthMm, 210, 0.01);
  EXPECT_NEAR(points.report.pageHeightMm, 297, 0.01);
  // A 100 mm square (283.465 pt) 10 mm in from the lower left corner.
  ExpectBoxes(points.paths, {{1000, 11000, 11000, 1000}});

  const Imported pixels = Import(ReadFixture("plain-pixels.svg"));
  ASSERT_EQ(pixels.result, svgimport::kImportDone) << pixels.report.error;
  // 400 x 300 px page; a 96 px circle (one inch across) at its centre.
  EXPECT_NEAR(pixels.report.pageHeightMm, 300 * 25.4 / 96, 1e-6);
  // The 400 × 300 px page is 105.83 × 79.375 mm. The circle's centre is at (52.92, 39.69) mm from
  // the top left and its radius is 12.7 mm. That gives left 4022, right 6562, and data y (79.375 −
  // 39.69)·100 ± 1270, that is 5239 and 2699.
  ExpectBoxes(pixels.paths, {{4022, 5239, 6562, 2699}});
}

// ---- profiles and the whole import ----

TEST(ImportProfiles, ShippedProfilesParse) {
  // Every file ending in ".profile" in the directory must parse and give a positive scale divisor.
  // seen makes the test fail if no such file is found.
  const std::filesystem::path dir(BLADERUN_PROFILES_DIR);
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".profile") continue;
    ++seen;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plottext::PlotImage image;
    std::string error;
    EXPECT_EQ(svgimport::ParseProfile(text, &image, &error), svgimport::kImportDone) << error;
    EXPECT_GT(image.header.scaleDivisor(), 0.0f);
  }
  EXPECT_GT(seen, 0);
}

TEST(ImportProfiles, ProfilesHoldHeaderLinesOnly) {
  struct ProfileCase {
    const char* name;
    std::string text;
    int result;
    const char* says;
  };
  const std::vector<ProfileCase> cases = {
      {"header lines", "# c\nheader.penUp = PU\nheader.copies = 2\n", svgimport::kImportDone, ""},
      {"a path", "header.copies = 1\npath 0\nM 1 2\n", svgimport::kImportProfile, "header lines only"},
      {"unknown field", "header.copiez = 1\n", svgimport::kImportProfile, "line 1"},
      {"text too long", "header.penUp = " + std::string(40, 'x') + "\n", svgimport::kImportProfile, "line 1"},
  };
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.name);
    plottext::PlotImage image;
    std::string error;
    EXPECT_EQ(svgimport::ParseProfile(c.text, &image, &error), c.result);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

class ImportDrawingFiles : public ::testing::Test {
 protected:
  // The directory name includes the process id and the test name, so concurrent runs and tests do
  // not share files. TearDown removes it with everything inside.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("bladerun-import-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Sorted names, so that tests can check that an import leaves exactly the expected files and no
  // temporaries.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::filesystem::path dir_;
};

TEST_F(ImportDrawingFiles, WritesHeaderAndPathsThatDecodeBack) {
  const std::string svg = Write("d.svg", Page("<rect x='10' y='20' width='30' height='40'/>"));
  const std::string profile = Write("p.profile", "header.penUp = PU\nheader.copies = 3\n");
  const std::string out = (dir_ / "job.plt").string();
  ImportReport report;
  svgimport::ImportOptions asDrawn;
  // drawingOrder is set so the record order stays as drawn. The check below compares one record
  // only.
  asDrawn.drawingOrder = true;
  ASSERT_EQ(svgimport::ImportDrawing(svg, profile, out, asDrawn, &report), svgimport::kImportDone) << report.error;
  std::ifstream in(out, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  plottext::PlotImage image;
  std::vector<std::string> warnings;
  std::string error;
  // The written file must decode without warnings. Its header carries the profile's penUp and
  // copies values.
  ASSERT_TRUE(plottext::DecodePlotBytes(bytes.data(), bytes.size(), &image, &warnings, &error)) << error;
  EXPECT_TRUE(warnings.empty());
  EXPECT_STREQ(image.header.penUp(), "PU");
  EXPECT_EQ(image.header.copies(), 3);
  // The work starts at 0,0; its place on the page is in the origin offsets (mm).
  EXPECT_EQ(Text(image.paths), "M 0,4000 L 3000,4000 L 3000,0 L 0,0 L 0,4000");
  // The rectangle's left edge is 10 mm. Its lower edge is at page y 60, that is 40 mm above the
  // bottom of the 100 mm page. These are the offsets removed from the outline.
  EXPECT_EQ(image.header.originX(), 10.0f);
  EXPECT_EQ(image.header.originY(), 40.0f);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"d.svg", "job.plt", "p.profile"}));
}

TEST_F(ImportDrawingFiles, FailureLeavesNoFileAndKeepsAnOldOne) {
  const std::string profile = Write("p.profile", "header.copies = 1\n");
  const std::string broken = Write("broken.svg", Page("<path d='M0 0 L'/>"));
  const std::string words = Write("words.svg", Page("<text> </text>"));
  const std::string out = (dir_ / "job.plt").string();
  ImportReport report;
  EXPECT_EQ(svgimport::ImportDrawing(broken, profile, out, {}, &report), svgimport::kImportBroken);
  EXPECT_EQ(report.error.rfind(broken + ": line 1: ", 0), 0u) << report.error;
  EXPECT_EQ(svgimport::ImportDrawing(words, profile, out, {}, &report), svgimport::kImportNothing);
  // A missing profile gives kImportFile. After three failed imports, the listing shows that none
  // of them created job.plt.
  EXPECT_EQ(svgimport::ImportDrawing(broken, (dir_ / "missing.profile").string(), out, {}, &report),
            svgimport::kImportFile);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"broken.svg", "p.profile", "words.svg"}));

  Write("job.plt", "an earlier job");
  // An earlier output file must keep its old content when a later import fails.
  EXPECT_EQ(svgimport::ImportDrawing(broken, profile, out, {}, &report), svgimport::kImportBroken);
  std::ifstream in(out);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "an earlier job");
}

}  // namespace
