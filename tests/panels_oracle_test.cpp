// A geometric oracle for the splitters: random closed polygons and Bezier
// outlines are cut into row bands and each band into column strips, and the
// result must (1) lie within its band, (2) cover every point of the outline
// that lies in the band, and (3) with edge mode 0, form closed outlines
// together with the edge path.
#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "panels_fixture.h"

namespace {

using panels_test::Dump;
using panels_test::SplitTest;

struct Seg {
  bool curve;
  double x[4], y[4];  // a line uses points 0 and 3
};

double At(const double p[4], double t) {
  const double s = 1 - t;
  return s * s * s * p[0] + 3 * s * s * t * p[1] + 3 * s * t * t * p[2] + t * t * t * p[3];
}

// The drawn segments of a list (moves only move the pen).
std::vector<Seg> Segments(const PathRecord* list) {
  std::vector<Seg> out;
  double px = 0, py = 0;
  for (const PathRecord* path = list; path; path = path->next) {
    for (const PointRecord* p = path->firstPoint; p; p = p->next) {
      if (p->kind == 'L' || p->kind == 'l') {
        const double x = p->x[0], y = p->y[0];
        out.push_back({false, {px, px, x, x}, {py, py, y, y}});
      } else if (p->kind == 'C' || p->kind == 'c') {
        out.push_back({true,
                       {px, double(p->x[0]), double(p->x[1]), double(p->x[2])},
                       {py, double(p->y[0]), double(p->y[1]), double(p->y[2])}});
      }
      if (PointClassOf(p->kind) == kPointSingle) {
        px = p->x[0];
        py = p->y[0];
      } else if (PointClassOf(p->kind) == kPointCurve) {
        px = p->x[2];
        py = p->y[2];
      }
    }
  }
  return out;
}

// A segment as a polyline fine enough for distance checks.
std::vector<std::pair<double, double>> Flatten(const Seg& s, int steps) {
  std::vector<std::pair<double, double>> pts;
  const int n = s.curve ? steps : 1;
  for (int i = 0; i <= n; ++i) {
    const double t = double(i) / n;
    pts.push_back({At(s.x, t), At(s.y, t)});
  }
  return pts;
}

double DistanceToSegment(double px, double py, std::pair<double, double> a,
                         std::pair<double, double> b) {
  const double dx = b.first - a.first, dy = b.second - a.second;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - a.first) * dx + (py - a.second) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (a.first + t * dx), py - (a.second + t * dy));
}

struct Polyline {
  std::vector<std::pair<double, double>> pts;
  double left, right, bottom, top;
};

std::vector<Polyline> Polylines(const std::vector<Seg>& segs) {
  std::vector<Polyline> out;
  for (const Seg& s : segs) {
    Polyline p{Flatten(s, 96), 1e18, -1e18, 1e18, -1e18};
    for (auto [x, y] : p.pts) {
      p.left = std::min(p.left, x);
      p.right = std::max(p.right, x);
      p.bottom = std::min(p.bottom, y);
      p.top = std::max(p.top, y);
    }
    out.push_back(std::move(p));
  }
  return out;
}

double Distance(const std::vector<Polyline>& lines, double x, double y, double within) {
  double best = 1e18;
  for (const Polyline& p : lines) {
    if (x < p.left - within || x > p.right + within || y < p.bottom - within ||
        y > p.top + within) {
      continue;
    }
    for (size_t i = 0; i + 1 < p.pts.size(); ++i) {
      best = std::min(best, DistanceToSegment(x, y, p.pts[i], p.pts[i + 1]));
    }
  }
  return best;
}

// Grid points are multiples of 4; cut lines lie at 2 modulo 4, so no point
// of an outline lies on a cut line or within snapping distance of one.
// Outlines span `gSteps` grid steps: wide ones, and small ones where the
// rounding of cut curves weighs more.
int gSteps = 1000;
// Cut lines on the grid: vertices and moves fall on them (general position
// off).
bool gLinesOnGrid = false;
int32_t GridValue(std::mt19937& rng) {
  return 4 * std::uniform_int_distribution<int>(0, gSteps)(rng);
}
int32_t CutValue(std::mt19937& rng) {
  return 4 * std::uniform_int_distribution<int>(1, gSteps - 1)(rng) + (gLinesOnGrid ? 0 : 2);
}

std::string RandomOutline(std::mt19937& rng) {
  std::ostringstream s;
  const bool curves = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
  const int n = std::uniform_int_distribution<int>(curves ? 2 : 3, curves ? 5 : 10)(rng);
  const int32_t x0 = GridValue(rng), y0 = GridValue(rng);
  s << "M " << x0 << ' ' << y0;
  for (int i = 1; i <= n; ++i) {
    const int32_t x = i == n ? x0 : GridValue(rng), y = i == n ? y0 : GridValue(rng);
    if (curves) {
      s << " C " << GridValue(rng) << ' ' << GridValue(rng) << ' ' << GridValue(rng) << ' '
        << GridValue(rng) << ' ' << x << ' ' << y;
    } else {
      s << " L " << x << ' ' << y;
    }
  }
  return s.str();
}

// Cut lines at least two units away from every value in `avoid`: the
// outlines stay in general position (a vertex exactly on a line touches it
// without crossing, which a column counts as one crossing).
std::vector<int32_t> RandomBounds(std::mt19937& rng, const std::vector<int32_t>& avoid = {}) {
  std::vector<int32_t> b = {-2, 4 * gSteps + 2};
  for (int i = 0; i < 3; ++i) {
    int32_t c = CutValue(rng);
    while (!gLinesOnGrid && std::any_of(avoid.begin(), avoid.end(),
                                        [&](int32_t a) { return std::abs(a - c) < 2; })) {
      c = CutValue(rng);
    }
    b.push_back(c);
  }
  std::sort(b.begin(), b.end());
  b.erase(std::unique(b.begin(), b.end()), b.end());
  return b;
}

class SplitOracle : public SplitTest {
 protected:
  // Checks one split result against the list it was cut from; v is the
  // coordinate the cut lines are on (y for rows, x for columns).
  void Check(const PathRecord* from, const PathRecord* out, bool columns, int32_t low, int32_t high,
             const std::string& what) {
    ASSERT_NE(out, nullptr) << what << " split error " << SplitError();
    const std::vector<Seg> segs = Segments(out);
    auto v = [&](double x, double y) { return columns ? x : y; };

    // (1) Inside the band: a unit of widening for line points, three for
    // curve samples (a cut curve's control points are rounded, and a path is
    // copied whole by its box, which the path store takes from a subdivision
    // that rounds down).
    for (const Seg& s : segs) {
      const int steps = s.curve ? 32 : 1;
      const double slack = s.curve ? 3.0 : 1.0;
      for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const double value = v(At(s.x, t), At(s.y, t));
        ASSERT_GE(value, low - slack) << what << " out: " << Dump(out);
        ASSERT_LE(value, high + slack) << what << " out: " << Dump(out);
      }
    }

    // (2) Every point of the source well inside the band is on some piece.
    const std::vector<Polyline> lines = Polylines(segs);
    for (const Seg& s : Segments(from)) {
      const int steps = 24;
      for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const double x = At(s.x, t), y = At(s.y, t);
        if (v(x, y) < low + 3 || v(x, y) > high - 3) continue;
        const double tolerance = 3.0;
        const double d = Distance(lines, x, y, tolerance);
        ASSERT_LE(d, tolerance) << what << " lost point (" << x << ", " << y
                                << ")\nin:  " << Dump(from) << "\nout: " << Dump(out);
      }
    }

    // (3) Closed: every end of a drawn segment is met an even number of times.
    // An outline touching a line at a vertex counts there once and may leave
    // its line without edges: only checked in general position.
    if (gLinesOnGrid) return;
    std::map<std::pair<long, long>, int> degree;
    for (const Seg& s : segs) {
      ++degree[{std::lround(s.x[0]), std::lround(s.y[0])}];
      ++degree[{std::lround(s.x[3]), std::lround(s.y[3])}];
    }
    for (const auto& [at, n] : degree) {
      ASSERT_EQ(n % 2, 0) << what << " open end at (" << at.first << ", " << at.second
                          << ")\nin:  " << Dump(from) << "\nout: " << Dump(out);
    }
  }
};

struct Scale {
  int steps;
  bool linesOnGrid;
  std::vector<unsigned> found;  // seeds beyond the first 300 that once found a fault
};

class SplitOracleScales : public SplitOracle, public ::testing::WithParamInterface<Scale> {};

TEST_P(SplitOracleScales, RandomOutlinesCutIntoPanels) {
  gSteps = GetParam().steps;
  gLinesOnGrid = GetParam().linesOnGrid;
  std::vector<unsigned> seeds = GetParam().found;
  for (unsigned seed = 1; seed <= 300; ++seed) seeds.push_back(seed);
  for (unsigned seed : seeds) {
    std::mt19937 rng(seed);
    std::vector<std::string> shapes;
    const int count = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int i = 0; i < count; ++i) shapes.push_back(RandomOutline(rng));
    PathRecord* input = Input(shapes);
    const std::vector<int32_t> rows = RandomBounds(rng);
    for (size_t r = 0; r + 1 < rows.size(); ++r) {
      const std::string rowWhat = "seed " + std::to_string(seed) + " row " +
                                  std::to_string(rows[r]) + ".." + std::to_string(rows[r + 1]);
      PathRecord* row = Own(SplitRow(input, rows[r], rows[r + 1], kEdgeJoinPairs));
      ASSERT_NO_FATAL_FAILURE(Check(input, row, false, rows[r], rows[r + 1], rowWhat));
      PathBounds(row);            // as the driver does before it uses a row
      std::vector<int32_t> ends;  // x of every end point in the row
      for (const Seg& s : Segments(row)) {
        ends.push_back(static_cast<int32_t>(s.x[0]));
        ends.push_back(static_cast<int32_t>(s.x[3]));
      }
      const std::vector<int32_t> columns = RandomBounds(rng, ends);
      for (size_t c = 0; c + 1 < columns.size(); ++c) {
        const std::string what = rowWhat + " column " + std::to_string(columns[c]) + ".." +
                                 std::to_string(columns[c + 1]);
        PathRecord* panel = Own(SplitColumn(row, columns[c], columns[c + 1], kEdgeJoinPairs));
        ASSERT_NO_FATAL_FAILURE(Check(row, panel, true, columns[c], columns[c + 1], what));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Panels, SplitOracleScales,
                         ::testing::Values(
                             // 1292: a curve poking into the band and back to the same point.
                             Scale{1000, false, {1292}},
                             // 281: a curve passing a line at its flat inflection; 341: a cut piece
                             // touching the line inside with a control point far outside.
                             Scale{15, false, {281, 341}}, Scale{60, false, {}},
                             // Vertices and moves on the cut lines: the band may widen by a unit.
                             Scale{60, true, {}}, Scale{1000, true, {}}),
                         [](const auto& info) {
                           return "Steps" + std::to_string(info.param.steps) +
                                  (info.param.linesOnGrid ? "OnLines" : "");
                         });

}  // namespace
