// The cut order: small drawings with a known best order, closed cuts started
// near the knife, pieces that must stay together, roll bands, and random
// drawings against an independent containment oracle.
#include "order/order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "plotdata/plot_text.h"
#include "records/header_block.h"

namespace {

using plottext::PathImage;
using plottext::PointImage;

PointImage Pt(char kind, int32_t x, int32_t y) {
  PointImage p;
  p.kind = static_cast<uint8_t>(kind);
  p.x[0] = x;
  p.y[0] = y;
  return p;
}
PointImage Curve(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x, int32_t y) {
  PointImage p;
  p.kind = 'C';
  p.x[0] = x1, p.y[0] = y1, p.x[1] = x2, p.y[1] = y2, p.x[2] = x, p.y[2] = y;
  return p;
}

// A closed square subpath, counter-clockwise from its lower left corner.
void AddSquare(PathImage* path, int32_t x, int32_t y, int32_t size) {
  path->points.push_back(Pt('M', x, y));
  path->points.push_back(Pt('L', x + size, y));
  path->points.push_back(Pt('L', x + size, y + size));
  path->points.push_back(Pt('L', x, y + size));
  path->points.push_back(Pt('L', x, y));
}
PathImage Square(int32_t x, int32_t y, int32_t size) {
  PathImage path;
  AddSquare(&path, x, y, size);
  return path;
}
// An open polyline.
PathImage Line(std::vector<std::pair<int32_t, int32_t>> points) {
  PathImage path;
  for (size_t i = 0; i < points.size(); ++i)
    path.points.push_back(Pt(i == 0 ? 'M' : 'L', points[i].first, points[i].second));
  return path;
}
// A circle of four cubic arcs, started at its rightmost point.
PathImage Circle(int32_t cx, int32_t cy, int32_t r) {
  const int32_t k = static_cast<int32_t>(r * 0.5523);
  PathImage path;
  path.points.push_back(Pt('M', cx + r, cy));
  path.points.push_back(Curve(cx + r, cy + k, cx + k, cy + r, cx, cy + r));
  path.points.push_back(Curve(cx - k, cy + r, cx - r, cy + k, cx - r, cy));
  path.points.push_back(Curve(cx - r, cy - k, cx - k, cy - r, cx, cy - r));
  path.points.push_back(Curve(cx + k, cy - r, cx + r, cy - k, cx + r, cy));
  return path;
}

// A cut named by its box: "left,bottom,right,top".
std::string Key(const std::vector<PointImage>& points) {
  int32_t l = INT32_MAX, b = INT32_MAX, r = INT32_MIN, t = INT32_MIN;
  for (const PointImage& p : points) {
    const int pairs = p.kind == 'C' ? 3 : 1;
    for (int k = 0; k < pairs; ++k) {
      l = std::min(l, p.x[k]), r = std::max(r, p.x[k]);
      b = std::min(b, p.y[k]), t = std::max(t, p.y[k]);
    }
  }
  return std::to_string(l) + "," + std::to_string(b) + "," + std::to_string(r) + "," +
         std::to_string(t);
}

// The cuts of a path list in order, one key per subpath.
std::vector<std::string> CutKeys(const std::vector<PathImage>& paths) {
  std::vector<std::string> keys;
  for (const PathImage& cut : cutorder::SplitCuts(paths)) keys.push_back(Key(cut.points));
  return keys;
}

std::vector<std::string> Ordered(std::vector<PathImage> paths, bool roll = false) {
  cutorder::OrderOptions options;
  options.roll = roll;
  EXPECT_EQ(cutorder::OrderPaths(&paths, options), cutorder::kOrderDone);
  return CutKeys(paths);
}

std::string SquareKey(int32_t x, int32_t y, int32_t size) {
  return Key(Square(x, y, size).points);
}

struct KnownCase {
  const char* name;
  std::vector<PathImage> drawing;
  std::vector<std::string> expected;
};

std::vector<KnownCase> KnownCases() {
  std::vector<KnownCase> cases;
  // Nested squares drawn outermost first, each in a record of its own.
  cases.push_back({"nested squares",
                   {Square(0, 0, 9000), Square(1000, 1000, 7000), Square(2000, 2000, 5000),
                    Square(3000, 3000, 3000)},
                   {SquareKey(3000, 3000, 3000), SquareKey(2000, 2000, 5000),
                    SquareKey(1000, 1000, 7000), SquareKey(0, 0, 9000)}});
  // Three letters with counters, drawn right to left, each letter one record
  // with its outline first: every counter goes just before its letter, and
  // the letters go left to right from the origin.
  {
    KnownCase c{"row of letters with counters", {}, {}};
    for (int i = 2; i >= 0; --i) {
      PathImage letter;
      AddSquare(&letter, i * 1500, 0, 1000);
      AddSquare(&letter, i * 1500 + 300, 300, 400);
      c.drawing.push_back(letter);
    }
    for (int i = 0; i < 3; ++i) {
      c.expected.push_back(SquareKey(i * 1500 + 300, 300, 400));
      c.expected.push_back(SquareKey(i * 1500, 0, 1000));
    }
    cases.push_back(c);
  }
  // Two clusters far apart, drawn alternately: one long jump, not five.
  {
    KnownCase c{"two clusters far apart", {}, {}};
    for (int i = 0; i < 3; ++i) {
      c.drawing.push_back(Square(i * 300, 0, 200));
      c.drawing.push_back(Square(90000 + i * 300, 0, 200));
    }
    for (int i = 0; i < 3; ++i) c.expected.push_back(SquareKey(i * 300, 0, 200));
    for (int i = 0; i < 3; ++i) c.expected.push_back(SquareKey(90000 + i * 300, 0, 200));
    cases.push_back(c);
  }
  // A square that shares an edge with the one around it is inside it; two
  // squares side by side with a shared edge are free.
  cases.push_back({"touching shapes",
                   {Square(0, 0, 2000), Square(0, 0, 1000), Square(2000, 0, 1000)},
                   {SquareKey(0, 0, 1000), SquareKey(0, 0, 2000), SquareKey(2000, 0, 1000)}});
  // Open paths inside a frame are free: they are cut where the knife passes.
  cases.push_back({"open paths between closed ones",
                   {Square(0, 0, 10000), Line({{9000, 9000}, {9500, 9500}}),
                    Square(8000, 8000, 500), Line({{100, 100}, {500, 100}})},
                   {Key(Line({{100, 100}, {500, 100}}).points), SquareKey(8000, 8000, 500),
                    Key(Line({{9000, 9000}, {9500, 9500}}).points), SquareKey(0, 0, 10000)}});
  // Curves: a circle touching the square it lies in, and a square whose
  // corners touch the circle around it.
  cases.push_back(
      {"inscribed circle and square",
       {Square(0, 0, 2000), Circle(1000, 1000, 1000), Circle(10000, 1000, 1000),
        Square(10000 - 707, 1000 - 707, 1414)},
       {Key(Circle(1000, 1000, 1000).points), SquareKey(0, 0, 2000),
        SquareKey(10000 - 707, 1000 - 707, 1414), Key(Circle(10000, 1000, 1000).points)}});
  return cases;
}

TEST(CutOrder, KnownBestOrders) {
  for (const KnownCase& c : KnownCases()) {
    EXPECT_EQ(Ordered(c.drawing), c.expected) << c.name;
    EXPECT_EQ(cutorder::MeasureCut([&] {
                std::vector<PathImage> p = c.drawing;
                cutorder::OrderPaths(&p, {});
                return p;
              }())
                  .violations,
              0)
        << c.name;
  }
}

TEST(CutOrder, DrawingOrderViolationsAreCounted) {
  // Outer first, three levels: each of the three inner squares lies after
  // every square around it.
  const std::vector<PathImage> drawing = {Square(0, 0, 9000), Square(1000, 1000, 7000),
                                          Square(2000, 2000, 5000)};
  EXPECT_EQ(cutorder::MeasureCut(drawing).violations, 3);
  // A letter whose outline comes before its counter in one record.
  PathImage letter;
  AddSquare(&letter, 0, 0, 1000);
  AddSquare(&letter, 300, 300, 400);
  EXPECT_EQ(cutorder::MeasureCut({letter}).violations, 1);
}

// A closed polygon from its corners.
PathImage Polygon(std::vector<std::pair<int32_t, int32_t>> corners) {
  corners.push_back(corners.front());
  PathImage path = Line(corners);
  return path;
}

TEST(CutOrder, InsideTestOnOutlinesWhoseBoxesDeceive) {
  // Each drawing is an outer outline first, then a shape within its box:
  // a violation means the shape was found inside. Shapes well clear of the
  // outline are decided at one point; those that touch it by many.
  const PathImage ell =
      Polygon({{0, 0}, {3000, 0}, {3000, 1000}, {1000, 1000}, {1000, 3000}, {0, 3000}});
  const PathImage cee = Polygon({{0, 0},
                                 {3000, 0},
                                 {3000, 800},
                                 {800, 800},
                                 {800, 2200},
                                 {3000, 2200},
                                 {3000, 3000},
                                 {0, 3000}});
  const PathImage slant = Polygon({{0, 0}, {4000, 0}, {0, 4000}});
  struct Case {
    const char* name;
    std::vector<PathImage> drawing;
    int violations;
  };
  const std::vector<Case> cases = {
      {"in the notch of an L, clear of it", {ell, Square(2000, 2000, 500)}, 0},
      {"in the arm of an L, clear of it", {ell, Square(1500, 300, 400)}, 1},
      {"in the notch of an L, on both its edges", {ell, Square(1000, 1000, 500)}, 0},
      {"in the arm of an L, on its outer edge", {ell, Square(0, 1500, 500)}, 1},
      {"across the edge of an L", {ell, Square(800, 800, 400)}, 0},
      // The slant edge's box covers these, the edge passes 70 from them.
      {"under the slant of a triangle", {slant, Square(1800, 1800, 150)}, 1},
      {"beyond the slant of a triangle", {slant, Square(2100, 2100, 150)}, 0},
      {"in the mouth of a C", {cee, Square(1500, 1200, 600)}, 0},
      {"in the back of a C", {cee, Square(200, 1200, 400)}, 1},
      // A disc, the hole of a ring and a dot in the hole: the dot lies inside
      // both outlines, the hole inside the disc.
      {"dot in the hole of a ring", {Circle(0, 0, 2000), Circle(0, 0, 1000), Circle(0, 0, 300)}, 3},
      {"dot in the ring's band", {Circle(0, 0, 2000), Circle(0, 0, 1000), Circle(1500, 0, 200)}, 2},
      {"dot in a corner of the disc's box", {Circle(0, 0, 2000), Circle(1700, 1700, 200)}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cutorder::MeasureCut(c.drawing).violations, c.violations) << c.name;
    std::vector<PathImage> ordered = c.drawing;
    ASSERT_EQ(cutorder::OrderPaths(&ordered, {}), cutorder::kOrderDone) << c.name;
    EXPECT_EQ(cutorder::MeasureCut(ordered).violations, 0) << c.name;
  }
}

TEST(CutOrder, ClosedCutStartsAtTheVertexNearestTheKnife) {
  // The knife ends the first cut at (10000, 10000); the square beside it is
  // drawn from its far corner and must start at (10100, 10100) instead,
  // running the same way round.
  PathImage square;
  square.points = {Pt('M', 11000, 11000), Pt('L', 10100, 11000), Pt('L', 10100, 10100),
                   Pt('L', 11000, 10100), Pt('L', 11000, 11000)};
  std::vector<PathImage> paths = {Line({{0, 0}, {10000, 10000}}), square};
  ASSERT_EQ(cutorder::OrderPaths(&paths, {}), cutorder::kOrderDone);
  ASSERT_EQ(paths.size(), 2u);
  const std::vector<PointImage>& p = paths[1].points;
  ASSERT_EQ(p.size(), 5u);
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {10100, 10100}, {11000, 10100}, {11000, 11000}, {10100, 11000}, {10100, 10100}};
  for (size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(p[i].kind, i == 0 ? 'M' : 'L');
    EXPECT_EQ(p[i].x[0], expected[i].first) << i;
    EXPECT_EQ(p[i].y[0], expected[i].second) << i;
  }
}

TEST(CutOrder, OpenPathsKeepTheirDirection) {
  // Entering the far line at its end would be shorter; it is cut as drawn.
  std::vector<PathImage> paths = {Line({{5000, 0}, {0, 0}}), Line({{0, 100}, {5000, 100}})};
  ASSERT_EQ(cutorder::OrderPaths(&paths, {}), cutorder::kOrderDone);
  const std::vector<PathImage> cuts = cutorder::SplitCuts(paths);
  ASSERT_EQ(cuts.size(), 2u);
  for (const PathImage& cut : cuts) {
    const bool first = cut.points[0].y[0] == 0;
    EXPECT_EQ(cut.points[0].x[0], first ? 5000 : 0);
  }
}

TEST(CutOrder, PiecesThatContinueAnotherStayWithIt) {
  // The second record starts with a line: it runs on from where the first
  // ended, so the two are cut together; the far square comes first from the
  // origin, and so does a record without a leading move at the very start.
  PathImage head;
  head.points = {Pt('L', 100, 100), Pt('L', 200, 100)};
  PathImage tail;
  tail.points = {Pt('L', 30000, 30000)};
  std::vector<PathImage> paths = {head, Line({{20000, 20000}, {25000, 25000}}), tail,
                                  Square(0, 0, 50)};
  const std::vector<std::string> before = CutKeys(paths);
  ASSERT_EQ(cutorder::OrderPaths(&paths, {}), cutorder::kOrderDone);
  const std::vector<std::string> after = CutKeys(paths);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0], before[0]);  // pinned first
  EXPECT_EQ(after[1], before[3]);  // the square near the origin
  EXPECT_EQ(after[2], before[1]);
  EXPECT_EQ(after[3], before[2]);  // still right after the line it continues
}

TEST(CutOrder, NothingToOrder) {
  std::vector<PathImage> paths;
  EXPECT_EQ(cutorder::OrderPaths(&paths, {}), cutorder::kOrderNothing);
  // Records without points are kept.
  paths = {PathImage{}, Square(0, 0, 10), PathImage{}};
  EXPECT_EQ(cutorder::OrderPaths(&paths, {}), cutorder::kOrderDone);
  size_t points = 0;
  for (const PathImage& p : paths) points += p.points.size();
  EXPECT_EQ(points, 5u);
}

TEST(CutOrder, RollDeviceByTheSheetMode) {
  HeaderBlock header{};
  EXPECT_TRUE(cutorder::IsRollDevice(header));
  header.set(hdr::sheetMode, int16_t{1});
  EXPECT_FALSE(cutorder::IsRollDevice(header));
}

TEST(CutOrder, RollCutsBandByBandAlongTheFeed) {
  // Two rows of squares along the roll, far apart across it, drawn row by
  // row: for sheets the knife runs along one row and back along the other;
  // on a roll it works through both rows together.
  std::vector<PathImage> drawing;
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i < 40; ++i) drawing.push_back(Square(i * 2000, row * 40000, 1000));
  std::vector<PathImage> sheets = drawing, roll = drawing;
  cutorder::OrderOptions options;
  ASSERT_EQ(cutorder::OrderPaths(&sheets, options), cutorder::kOrderDone);
  options.roll = true;
  ASSERT_EQ(cutorder::OrderPaths(&roll, options), cutorder::kOrderDone);
  const cutorder::CutFigures s = cutorder::MeasureCut(sheets), r = cutorder::MeasureCut(roll);
  // Every square pulls the media back by its width while it is cut; the
  // moves between them add the rest.
  EXPECT_GT(s.backwardPenUp, 60000);  // back along the whole second row
  EXPECT_LT(r.backwardPenUp, s.backwardPenUp / 4);
  EXPECT_LT(r.backwardMedia, s.backwardMedia);
  EXPECT_EQ(r.violations, 0);
}

// ---- random drawings ----

struct Rect {
  int32_t x, y, w, h;
};

// A cut in a form that ignores where a closed cut starts.
std::string Canonical(const PathImage& cut) {
  std::vector<std::string> pts;
  for (const PointImage& p : cut.points)
    pts.push_back(std::string(1, char(p.kind)) + std::to_string(p.x[0]) + "," +
                  std::to_string(p.y[0]));
  const bool closed = cut.points.size() > 2 && cut.points.front().x[0] == cut.points.back().x[0] &&
                      cut.points.front().y[0] == cut.points.back().y[0];
  if (!closed)
    return [&] {
      std::string s;
      for (const std::string& p : pts) s += p + " ";
      return s;
    }();
  // The ring of segment ends, rotated to its smallest entry.
  std::vector<std::string> ring;
  for (size_t i = 1; i < cut.points.size(); ++i) ring.push_back(pts[i]);
  std::rotate(ring.begin(), std::min_element(ring.begin(), ring.end()), ring.end());
  std::string s = "closed ";
  for (const std::string& p : ring) s += p + " ";
  return s;
}

std::map<std::string, int> CutSet(const std::vector<PathImage>& paths) {
  std::map<std::string, int> set;
  for (const PathImage& cut : cutorder::SplitCuts(paths)) ++set[Canonical(cut)];
  return set;
}

// Rectangles (some nested, some touching, some crossing), open lines between
// them, sometimes several subpaths to a record.
std::vector<PathImage> RandomDrawing(std::mt19937* rng, std::vector<Rect>* rects) {
  std::uniform_int_distribution<int> coord(0, 50000), size(200, 20000), pick(0, 9);
  std::vector<PathImage> paths;
  const int count = 20 + pick(*rng) * 8;
  for (int i = 0; i < count; ++i) {
    const int what = pick(*rng);
    if (what < 2) {
      paths.push_back(Line(
          {{coord(*rng), coord(*rng)}, {coord(*rng), coord(*rng)}, {coord(*rng), coord(*rng)}}));
      continue;
    }
    Rect r{coord(*rng), coord(*rng), size(*rng), size(*rng)};
    if (what < 6 && !rects->empty()) {
      // Inside an earlier one, sometimes flush with its edge.
      const Rect& o = (*rects)[std::uniform_int_distribution<size_t>(0, rects->size() - 1)(*rng)];
      if (o.w > 4 && o.h > 4) {
        r.w = std::max(1, o.w * (1 + pick(*rng)) / 12);
        r.h = std::max(1, o.h * (1 + pick(*rng)) / 12);
        r.x = pick(*rng) < 3 ? o.x : o.x + std::uniform_int_distribution<int>(0, o.w - r.w)(*rng);
        r.y = pick(*rng) < 3 ? o.y : o.y + std::uniform_int_distribution<int>(0, o.h - r.h)(*rng);
      }
    }
    rects->push_back(r);
    PathImage p;
    p.points = {Pt('M', r.x, r.y), Pt('L', r.x + r.w, r.y), Pt('L', r.x + r.w, r.y + r.h),
                Pt('L', r.x, r.y + r.h), Pt('L', r.x, r.y)};
    if (!paths.empty() && pick(*rng) < 3) {
      for (const PointImage& q : p.points) paths.back().points.push_back(q);
    } else {
      paths.push_back(p);
    }
  }
  return paths;
}

// Inner shapes cut after a rectangle around them, by box arithmetic alone.
int RectViolations(const std::vector<PathImage>& paths) {
  std::vector<Rect> order;
  for (const PathImage& cut : cutorder::SplitCuts(paths)) {
    if (cut.points.size() != 5 || cut.points[0].x[0] != cut.points[4].x[0] ||
        cut.points[0].y[0] != cut.points[4].y[0])
      continue;
    int32_t l = INT32_MAX, b = INT32_MAX, r = INT32_MIN, t = INT32_MIN;
    for (const PointImage& p : cut.points) {
      l = std::min(l, p.x[0]), r = std::max(r, p.x[0]), b = std::min(b, p.y[0]),
      t = std::max(t, p.y[0]);
    }
    order.push_back(Rect{l, b, r - l, t - b});
  }
  int violations = 0;
  for (size_t i = 0; i < order.size(); ++i)
    for (size_t j = i + 1; j < order.size(); ++j) {
      const Rect& a = order[j];  // cut later
      const Rect& o = order[i];
      const bool inside =
          a.x >= o.x && a.y >= o.y && a.x + a.w <= o.x + o.w && a.y + a.h <= o.y + o.h;
      const bool same = a.x == o.x && a.y == o.y && a.w == o.w && a.h == o.h;
      if (inside && !same) ++violations;
    }
  return violations;
}

TEST(CutOrder, LargeShuffledSheetOfLettersIsWalkedLetterByLetter) {
  // 20 x 20 letters (a square with a counter), 1,500 apart, in random order
  // and each counter drawn after its letter. Many more cuts than the walk
  // keeps taken ones in its tree, so the tree is packed anew several times.
  constexpr int kSide = 20;
  std::vector<PathImage> drawing;
  for (int row = 0; row < kSide; ++row)
    for (int col = 0; col < kSide; ++col) {
      PathImage letter;
      AddSquare(&letter, col * 1500, row * 1500, 1000);
      AddSquare(&letter, col * 1500 + 300, row * 1500 + 300, 400);
      drawing.push_back(letter);
    }
  std::mt19937 rng(7);
  std::shuffle(drawing.begin(), drawing.end(), rng);
  cutorder::CutFigures figures[2];
  for (bool roll : {false, true}) {
    std::vector<PathImage> ordered = drawing;
    cutorder::OrderOptions options;
    options.roll = roll;
    ASSERT_EQ(cutorder::OrderPaths(&ordered, options), cutorder::kOrderDone);
    EXPECT_EQ(CutSet(ordered), CutSet(drawing)) << "roll " << roll;
    figures[roll] = cutorder::MeasureCut(ordered);
    EXPECT_EQ(figures[roll].violations, 0) << "roll " << roll;
  }
  // Per letter at least: counter corner to letter corner (424) and letter
  // corner to the next counter's nearest corner (854). A walk that missed
  // nearer cuts, or jumped between far ones, lies well above this.
  const double leastPerLetter = 424 + 854;
  EXPECT_LT(figures[0].penUpTravel, 1.35 * kSide * kSide * leastPerLetter);
  // On a roll the walk goes along the feed: far less is pulled back.
  EXPECT_LT(figures[1].backwardPenUp, 0.4 * figures[0].backwardPenUp);
}

TEST(CutOrder, RandomDrawingsKeepTheirCutsAndPutInnerShapesFirst) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    std::vector<Rect> rects;
    const std::vector<PathImage> drawing = RandomDrawing(&rng, &rects);
    const cutorder::CutFigures drawn = cutorder::MeasureCut(drawing);
    for (bool roll : {false, true}) {
      std::vector<PathImage> ordered = drawing;
      cutorder::OrderOptions options;
      options.roll = roll;
      ASSERT_EQ(cutorder::OrderPaths(&ordered, options), cutorder::kOrderDone);
      EXPECT_EQ(CutSet(ordered), CutSet(drawing)) << "seed " << seed << " roll " << roll;
      EXPECT_EQ(RectViolations(ordered), 0) << "seed " << seed << " roll " << roll;
      const cutorder::CutFigures figures = cutorder::MeasureCut(ordered);
      EXPECT_EQ(figures.violations, 0) << "seed " << seed << " roll " << roll;
      if (!roll) {
        EXPECT_LE(figures.penUpTravel, drawn.penUpTravel + 1e-6) << "seed " << seed;
      }
    }
  }
}

TEST(CutOrder, NeverLongerThanADrawingOrderThatPutsInnerShapesFirst) {
  // Drawings already in a good order (rows of squares, inner first) and in
  // random orders that keep inner shapes first.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    std::vector<PathImage> drawing;
    const int rows = 1 + static_cast<int>(seed % 3);
    for (int row = 0; row < rows; ++row)
      for (int i = 0; i < 15; ++i) {
        drawing.push_back(Square(i * 1500 + 300, row * 1500 + 300, 400));
        drawing.push_back(Square(i * 1500, row * 1500, 1000));
      }
    if (seed > 10) {
      // Shuffle pairs, keeping each counter before its letter.
      std::vector<std::pair<PathImage, PathImage>> pairs;
      for (size_t i = 0; i < drawing.size(); i += 2) pairs.emplace_back(drawing[i], drawing[i + 1]);
      std::shuffle(pairs.begin(), pairs.end(), rng);
      drawing.clear();
      for (auto& [inner, outer] : pairs) {
        drawing.push_back(inner);
        drawing.push_back(outer);
      }
    }
    ASSERT_EQ(cutorder::MeasureCut(drawing).violations, 0);
    std::vector<PathImage> ordered = drawing;
    ASSERT_EQ(cutorder::OrderPaths(&ordered, {}), cutorder::kOrderDone);
    EXPECT_LE(cutorder::MeasureCut(ordered).penUpTravel,
              cutorder::MeasureCut(drawing).penUpTravel + 1e-6)
        << "seed " << seed;
    EXPECT_EQ(CutSet(ordered), CutSet(drawing)) << "seed " << seed;
  }
}

TEST(CutOrder, WholePlotOrderedByItsHeader) {
  plottext::PlotImage image;
  for (int i = 0; i < 30; ++i) {
    image.paths.push_back(Square(i * 2000, 0, 1000));
    image.paths.push_back(Square(i * 2000, 40000, 1000));
  }
  plottext::PlotImage roll = image, sheets = image;
  sheets.header.set(hdr::sheetMode, int16_t{1});
  ASSERT_EQ(cutorder::OrderPlot(&roll), cutorder::kOrderDone);
  ASSERT_EQ(cutorder::OrderPlot(&sheets), cutorder::kOrderDone);
  EXPECT_LT(cutorder::MeasureCut(roll.paths).backwardMedia,
            cutorder::MeasureCut(sheets.paths).backwardMedia);
}

}  // namespace
