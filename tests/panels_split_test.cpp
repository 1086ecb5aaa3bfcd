// The row and column splitters on hand-made cases, and the geometry under
// them (line crossings, curve roots, bisection, cutting a curve).
#include <cmath>
#include <string>
#include <vector>

#include "panels/split_geometry.h"
#include "panels/splitter.h"
#include "panels_fixture.h"

namespace {

using panels_test::Dump;
using panels_test::SplitTest;

constexpr const char* kSquare = "M 0 0 L 0 100 L 100 100 L 100 0 L 0 0";
constexpr const char* kSquareRight = "M 200 0 L 200 100 L 300 100 L 300 0 L 200 0";

struct SplitCase {
  const char* name;
  bool columns;
  std::vector<std::string> input;
  int32_t low, high, edgeMode;
  std::string expected;
};

class SplitCases : public SplitTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitCases, GiveTheExpectedPaths) {
  const SplitCase& c = GetParam();
  PathRecord* input = Input(c.input);
  const std::string before = Dump(input);
  gRecords->app->splitError = 99;
  PathRecord* out = Own(c.columns ? SplitColumn(input, c.low, c.high, c.edgeMode)
                                  : SplitRow(input, c.low, c.high, c.edgeMode));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(SplitError(), kSplitOk);
  EXPECT_EQ(Dump(out), c.expected);
  ExpectLinked(out);
  EXPECT_EQ(Dump(input), before) << "the input list must not change";
}

// clang-format off
const SplitCase kSplitCases[] = {
    // A square cut to a band: two upright pieces, each starting with a move on
    // a cut line, closed by the edge path.
    {"SquareJoinPairs", false, {kSquare}, 40, 60, kEdgeJoinPairs,
     "1N: M 0 40 L 0 60 M 100 60 L 100 40 | 2s: M 0 40 L 100 40 M 0 60 L 100 60"},
    {"SquareOtherModeJoinsPairs", false, {kSquare}, 40, 60, 7,
     "1N: M 0 40 L 0 60 M 100 60 L 100 40 | 2s: M 0 40 L 100 40 M 0 60 L 100 60"},
    {"SquareNoEdges", false, {kSquare}, 40, 60, kEdgeNone,
     "1N: M 0 40 L 0 60 M 100 60 L 100 40"},
    // Two crossings per line leave nothing between shapes to join.
    {"SquareJoinGapsAlone", false, {kSquare}, 40, 60, kEdgeJoinGaps,
     "1N: M 0 40 L 0 60 M 100 60 L 100 40"},
    {"TwoShapesJoinPairs", false, {kSquare, kSquareRight}, 40, 60, kEdgeJoinPairs,
     "1N: M 0 40 L 0 60 M 100 60 L 100 40 | 2N: M 200 40 L 200 60 M 300 60 L 300 40"
     " | 3s: M 0 40 L 100 40 M 200 40 L 300 40 M 0 60 L 100 60 M 200 60 L 300 60"},
    {"TwoShapesJoinGaps", false, {kSquare, kSquareRight}, 40, 60, kEdgeJoinGaps,
     "1N: M 0 40 L 0 60 M 100 60 L 100 40 | 2N: M 200 40 L 200 60 M 300 60 L 300 40"
     " | 3s: M 100 40 L 200 40 M 100 60 L 200 60"},
    // Slanted sides: entering from below and leaving through the top in one
    // line, then entering from above and leaving through the bottom.
    {"TriangleSlantedSides", false, {"M 0 0 L 100 100 L 200 0 L 0 0"}, 40, 60, kEdgeJoinPairs,
     "1N: M 40 40 L 60 60 M 140 60 L 160 40 | 2s: M 40 40 L 160 40 M 60 60 L 140 60"},
    // Lines starting inside the band: kept, and cut where they leave.
    {"LinesFromInside", false, {"M 10 50 L 30 55 L 30 90 M 50 50 L 50 10 l 70 50"}, 40, 60,
     kEdgeNone, "1N: M 10 50 L 30 55 L 30 60 M 50 50 L 50 40 M 65 40 l 70 50"},
    // Paths wholly inside are copied whole, points of every kind included;
    // paths outside are left out.
    {"InsideCopiedOutsideLeft", false,
     {"M 0 45 L 10 50 T 20 50 C 30 41 40 59 50 50", "M 0 0 L 100 30", "M 0 70 L 10 90"}, 40,
     60, kEdgeJoinPairs, "1N: M 0 45 L 10 50 T 20 50 C 30 41 40 59 50 50"},
    // Points of other kinds are not carried into a clipped path.
    {"OtherKindsDroppedWhenClipped", false, {"M 0 50 T 5 50 L 10 50 L 10 100"}, 40, 60,
     kEdgeNone, "1N: M 0 50 L 10 50 L 10 60"},
    // An open path meeting a line once adds no crossing there; the square's
    // two still close it.
    {"OddCrossingsAddNothingToRows", false, {kSquare, "M 50 0 L 50 50"}, 40, 60,
     kEdgeJoinPairs,
     "1N: M 0 40 L 0 60 M 100 60 L 100 40 | 2N: M 50 40 L 50 50"
     " | 3s: M 0 40 L 100 40 M 0 60 L 100 60"},
    // A curve that touches a line from inside at both ends and stays inside
    // between is kept; one that dips out between its ends is dropped, and the
    // pen is taken to its end before the line that follows.
    {"CurveTouchingFromInsideKept", false, {"M 0 0 L 0 40 C 30 65 70 65 100 40 L 100 0"}, 40,
     60, kEdgeJoinPairs,
     "1N: M 0 40 L 0 40 C 30 65 70 65 100 40 L 100 40 | 2s: M 0 40 L 100 40"},
    {"CurveDippingOutDropped", false, {"M 0 0 L 0 40 C 30 15 70 15 100 40 L 100 0"}, 40, 60,
     kEdgeJoinPairs, "1N: M 0 40 L 0 40 M 100 40 L 100 40 | 2s: M 0 40 L 100 40"},
    // The band holds nothing: one placeholder of moves, on the given lines.
    // Coordinates near the int32 limits: differences are taken wide, the
    // slope stays a 32-bit float (so 2e9 - 1000 is 1999998976 as a float).
    {"HugeDiamond", false,
     {"M 0 -2000000000 L 2000000000 0 L 0 2000000000 L -2000000000 0 L 0 -2000000000"}, -1000,
     1000, kEdgeJoinPairs,
     "1N: M 1999999000 -1000 L 2000000000 0 L 1999998976 1000"
     " M -1999999000 1000 L -2000000000 0 L -1999998976 -1000"
     " | 2s: M -1999998976 -1000 L 1999999000 -1000 M -1999999000 1000 L 1999998976 1000"},
    {"EmptyBandPlaceholder", false, {"M 0 0 L 100 30"}, 40, 60, kEdgeJoinPairs,
     "1D: m 0 40 m 0 60"},
    {"EmptyListPlaceholder", false, {}, -5, 5, kEdgeJoinPairs, "1D: m 0 -5 m 0 5"},

    // Columns: the square turned, cut to a strip.
    {"ColumnTurnedRectangle", true, {"M 0 0 L 100 0 L 100 50 L 0 50 L 0 0"}, 40, 60,
     kEdgeJoinPairs,
     "1N: M 40 0 L 60 0 M 60 50 L 40 50 | 2s: M 40 0 L 40 50 M 60 0 L 60 50"},
    {"ColumnTwoShapesJoinGaps", true,
     {"M 0 0 L 100 0 L 100 50 L 0 50 L 0 0", "M 0 80 L 100 80 L 100 90 L 0 90 L 0 80"}, 40, 60,
     kEdgeJoinGaps,
     "1N: M 40 0 L 60 0 M 60 50 L 40 50 | 2N: M 40 80 L 60 80 M 60 90 L 40 90"
     " | 3s: M 40 50 L 40 80 M 60 50 L 60 80"},
    // A move on x = bandLow does not widen the strip: the path after it that
    // starts one unit left of the line is clipped, not copied.
    {"ColumnMoveOnLineDoesNotWiden", true, {"M 40 10 L 100 10", "M 39 20 L 50 20"}, 40, 60,
     kEdgeNone, "1N: M 40 10 L 60 10 | 2N: M 40 20 L 50 20"},
    // A curve outside the strip but for its end on x = bandHigh leaves a move
    // to that end.
    {"ColumnCurveEndingOnLineLeavesMove", true, {"M 50 0 L 100 0 C 90 10 70 10 60 0"}, 40, 60,
     kEdgeNone, "1N: M 50 0 L 60 0 M 60 0"},
    // Three crossings of one path on a line all count in a column; with one
    // more from another path the line gets edges (pairs in ascending order).
    {"ColumnOddCrossingsKept", true,
     {"M 0 0 L 100 10 L 0 20 L 100 30", "M 0 50 L 50 50"}, 40, 60, kEdgeJoinPairs,
     "1N: M 40 4 L 60 6 M 60 14 L 40 16 M 40 24 L 60 26 | 2N: M 40 50 L 50 50"
     " | 3s: M 40 4 L 40 16 M 40 24 L 40 50"},
    {"ColumnEmptyStripPlaceholder", true, {"M 0 0 L 10 30"}, 40, 60, kEdgeJoinPairs,
     "1D: m 40 0 m 60 0"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Panels, SplitCases, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows: the same zig-zag as ColumnOddCrossingsKept, turned, gives no edges on
// the low line, where its three crossings are odd.
TEST_F(SplitTest, RowOddCrossingsOfOnePathAddNothing) {
  PathRecord* input = Input({"M 0 0 L 10 100 L 20 0 L 30 100", "M 50 0 L 50 50"});
  PathRecord* out = Own(SplitRow(input, 40, 60, kEdgeJoinPairs));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Dump(out), "1N: M 4 40 L 6 60 M 14 60 L 16 40 M 24 40 L 26 60 | 2N: M 50 40 L 50 50");
}

// A move exactly on bandLow of a crossing path widens the band downward for
// the rest of the split: the next path, one unit lower, is then inside and
// copied whole, and the edges run on the widened line.
TEST_F(SplitTest, MoveOnLowLineWidensTheBandForLaterPaths) {
  PathRecord* input = Input({"M 10 40 L 10 100", "M 50 39 L 50 50", kSquareRight});
  PathRecord* out = Own(SplitRow(input, 40, 60, kEdgeJoinPairs));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Dump(out),
            "1N: M 10 40 L 10 60 | 2N: M 50 39 L 50 50"
            " | 3N: M 200 39 L 200 60 M 300 60 L 300 39"
            " | 4s: M 200 39 L 300 39 M 200 60 L 300 60");
}

TEST_F(SplitTest, PathInsideTheBandDoesNotWiden) {
  PathRecord* input = Input({"M 10 40 L 10 50", "M 50 39 L 50 50"});
  PathRecord* out = Own(SplitRow(input, 40, 60, kEdgeJoinPairs));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Dump(out), "1N: M 10 40 L 10 50 | 2N: M 50 40 L 50 50");
}

// The next split starts from the lines it is given, not from the widened ones.
TEST_F(SplitTest, WideningEndsWithTheSplit) {
  PathRecord* input = Input({"M 10 40 L 10 100", "M 50 39 L 50 50"});
  Own(SplitRow(input, 40, 60, kEdgeJoinPairs));
  PathRecord* second = Own(SplitRow(input->next, 40, 60, kEdgeJoinPairs));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Dump(second), "2N: M 50 40 L 50 50");
}

// A path that does not begin with a move starts where the path before it
// ended: its line is clipped as the cutter would draw it.
TEST_F(SplitTest, PathWithoutLeadingMoveStartsAtThePreviousEnd) {
  PathRecord* input = Input({"M 0 0 L 0 10", "L 0 100"});
  PathRecord* out = Own(SplitRow(input, 40, 60, kEdgeNone));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Dump(out), "2N: M 0 40 L 0 60");
}

// The row result of a square is closed by its edges; cutting a column out of
// that row keeps the pieces of both the square and the row's edges.
TEST_F(SplitTest, ColumnOfARowPanel) {
  PathRecord* input = Input({kSquare});
  PathRecord* row = Own(SplitRow(input, 40, 60, kEdgeJoinPairs));
  ASSERT_NE(row, nullptr);
  PathBounds(row);
  PathRecord* panel = Own(SplitColumn(row, 50, 150, kEdgeJoinPairs));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(Dump(panel),
            "1N: M 100 60 L 100 40 | 2s: M 50 40 L 100 40 M 50 60 L 100 60"
            " | 3s: M 50 40 L 50 60");
}

// ---- curves ----

// The curve's value at t in double precision, for checks independent of the
// float arithmetic of the splitter.
double Bez(const double p[4], double t) {
  const double s = 1 - t;
  return s * s * s * p[0] + 3 * s * s * t * p[1] + 3 * s * t * t * p[2] + t * t * t * p[3];
}
// The parameter where a monotone stretch [ta, tb] of p meets c.
double Solve(const double p[4], double c, double ta, double tb) {
  for (int i = 0; i < 200; ++i) {
    const double tm = (ta + tb) / 2;
    if ((Bez(p, ta) - c) * (Bez(p, tm) - c) <= 0)
      tb = tm;
    else
      ta = tm;
  }
  return (ta + tb) / 2;
}

TEST_F(SplitTest, CurveThroughTheBandKeepsOnePieceFromLineToLine) {
  PathRecord* input = Input({"M 0 0 C 30 0 70 100 100 100"});
  PathRecord* out = Own(SplitRow(input, 40, 60, kEdgeJoinPairs));
  ASSERT_NE(out, nullptr);
  // One crossing on each line: odd, so no edge path.
  ASSERT_EQ(out->next, nullptr);
  const PointRecord* m = out->firstPoint;
  ASSERT_NE(m, nullptr);
  const PointRecord* c = m->next;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->next, nullptr);
  EXPECT_EQ(m->kind, 'M');
  EXPECT_EQ(c->kind, 'C');
  EXPECT_EQ(m->y[0], 40);
  EXPECT_EQ(c->y[2], 60);
  const double xs[4] = {0, 30, 70, 100}, ys[4] = {0, 0, 100, 100};
  EXPECT_NEAR(m->x[0], Bez(xs, Solve(ys, 40, 0, 1)), 2.0);
  EXPECT_NEAR(c->x[2], Bez(xs, Solve(ys, 60, 0, 1)), 2.0);
}

TEST_F(SplitTest, CurveDippingIntoTheBandIsClosedAlongTheLine) {
  PathRecord* input = Input({"M 0 0 C 30 100 70 100 100 0"});
  PathRecord* out = Own(SplitRow(input, 40, 90, kEdgeJoinPairs));
  ASSERT_NE(out, nullptr);
  ASSERT_NE(out->next, nullptr);
  const PointRecord* m = out->firstPoint;
  const PointRecord* c = m->next;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(m->y[0], 40);
  EXPECT_EQ(c->y[2], 40);
  // Symmetric curve: the crossings mirror each other about x = 50.
  EXPECT_NEAR(m->x[0] + c->x[2], 100, 2);
  const std::string edge =
      "2s: M " + std::to_string(m->x[0]) + " 40 L " + std::to_string(c->x[2]) + " 40";
  EXPECT_EQ(Dump(out->next), edge);
}

// A curve meeting each line three times gives seven pieces; the three inside
// the band are all kept, each from one line to a line.
TEST_F(SplitTest, CurveWithThreeCrossingsOnEachLineKeepsEveryInsidePiece) {
  PathRecord* input = Input({"M 0 -130 C 100 657 200 -556 300 230"});
  PathRecord* out = Own(SplitRow(input, 40, 60, kEdgeJoinPairs));
  ASSERT_NE(out, nullptr);
  std::vector<const PointRecord*> pts;
  for (const PointRecord* p = out->firstPoint; p; p = p->next) pts.push_back(p);
  ASSERT_EQ(pts.size(), 6u) << Dump(out);
  const double ys[4] = {-130, 657, -556, 230};
  for (size_t i = 0; i < pts.size(); i += 2) {
    EXPECT_EQ(pts[i]->kind, 'M');
    EXPECT_EQ(pts[i + 1]->kind, 'C');
    const int32_t from = pts[i]->y[0], to = pts[i + 1]->y[2];
    EXPECT_TRUE(from == 40 || from == 60) << from;
    EXPECT_TRUE(to == 40 || to == 60) << to;
  }
  // The three stretches inside, by their start in curve order.
  // y turns at t = 0.2692 and 0.7310.
  const double stretches[3][2] = {{Solve(ys, 40, 0, 0.269), Solve(ys, 60, 0, 0.269)},
                                  {Solve(ys, 60, 0.27, 0.73), Solve(ys, 40, 0.27, 0.73)},
                                  {Solve(ys, 40, 0.732, 1), Solve(ys, 60, 0.732, 1)}};
  const double xs[4] = {0, 100, 200, 300};
  for (const auto& s : stretches) {
    const double x0 = Bez(xs, s[0]), x1 = Bez(xs, s[1]);
    bool found = false;
    for (size_t i = 0; i < pts.size(); i += 2) {
      found |= std::fabs(pts[i]->x[0] - x0) <= 2 && std::fabs(pts[i + 1]->x[2] - x1) <= 2;
    }
    EXPECT_TRUE(found) << "no piece from x " << x0 << " to " << x1 << " in " << Dump(out);
  }
  // Three crossings per line are odd: no edges.
  EXPECT_EQ(out->next, nullptr);
}

TEST(CutCurveTest, SevenPiecesChainFromStartToEnd) {
  static panels::SplitState state;
  state.bandLow = 40;
  state.bandHigh = 60;
  const panels::Piece whole{{0, 100, 200, 300}, {-130, 657, -556, 230}};
  const int n = panels::CutCurve(state, whole);
  ASSERT_EQ(n, 7);
  // Every piece but the last along the curve ends where another begins.
  int ends = 0, starts = 0;
  for (int i = 0; i < n; ++i) {
    const panels::Piece& a = state.pieceTable[i];
    if (a.u[0] == 0 && a.v[0] == -130) ++starts;
    if (a.u[3] == 300 && a.v[3] == 230) {
      ++ends;
      continue;
    }
    int next = 0;
    for (int j = 0; j < n; ++j) {
      const panels::Piece& b = state.pieceTable[j];
      if (j != i && b.u[0] == a.u[3] && b.v[0] == a.v[3]) ++next;
    }
    EXPECT_EQ(next, 1) << "piece " << i << " ends at " << a.u[3] << "," << a.v[3];
    EXPECT_TRUE(a.v[3] == 40 || a.v[3] == 60) << "piece " << i << " ends off the lines";
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
}

// ---- failures ----

// Zig-zags meeting y = 40 (or x = 40) `crossings` times per path.
std::string ZigZag(bool columns, int crossings, int offset) {
  std::string s;
  for (int i = 0; i <= crossings; ++i) {
    const int along = offset + i, across = (i % 2 == 0) ? 0 : 50;
    const int x = columns ? across : along, y = columns ? along : across;
    s += (i == 0 ? "M " : " L ") + std::to_string(x) + " " + std::to_string(y);
  }
  return s;
}

struct LimitCase {
  const char* name;
  bool columns;
  int paths, crossingsPerPath;
  int32_t expected;
};

class SplitLimits : public SplitTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(SplitLimits, TooManyCrossingsFailTheSplit) {
  const LimitCase& c = GetParam();
  std::vector<std::string> paths;
  for (int i = 0; i < c.paths; ++i) paths.push_back(ZigZag(c.columns, c.crossingsPerPath, 0));
  PathRecord* input = Input(paths);
  PathRecord* out = Own(c.columns ? SplitColumn(input, 40, 60, kEdgeJoinPairs)
                                  : SplitRow(input, 40, 60, kEdgeJoinPairs));
  EXPECT_EQ(SplitError(), c.expected);
  EXPECT_EQ(out == nullptr, c.expected != kSplitOk);
}

const LimitCase kLimitCases[] = {
    {"RowPathAtLimit", false, 1, 1999, kSplitOk},
    {"RowPathOverLimit", false, 1, 2000, kSplitTooManyCrossings},
    {"RowLineAtLimit", false, 1, 1998, kSplitOk},
    {"RowLineOverLimit", false, 2, 1000, kSplitTooManyCrossings},
    {"RowLineJustUnder", false, 2, 998, kSplitOk},
    {"ColumnPathAtLimit", true, 1, 199, kSplitOk},
    {"ColumnPathOverLimit", true, 1, 200, kSplitTooManyCrossings},
    // Odd counts are kept in columns, and count toward the line's limit.
    {"ColumnLineAtLimit", true, 9, 111, kSplitOk},
    {"ColumnLineOverLimit", true, 8, 125, kSplitTooManyCrossings},
};

INSTANTIATE_TEST_SUITE_P(Panels, SplitLimits, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every allocation that can fail does so once: the split then returns null
// with -1 and leaves nothing behind (the sanitizer tree checks for leaks),
// except the placeholder, which may come back without its moves.
TEST_F(SplitTest, ExhaustedMemoryFailsCleanly) {
  struct Case {
    bool columns;
    std::vector<std::string> paths;
  };
  const Case inputs[] = {
      {false, {kSquare, kSquareRight, "M 0 50 L 1 50", "M 0 0 C 30 100 70 100 100 0"}},
      {true, {"M 0 0 L 100 0 L 100 50 L 0 50 L 0 0", "M 50 0 L 50 100"}},
  };
  for (const Case& in : inputs) {
    PathRecord* input = Input(in.paths);
    for (long okBefore = 0;; ++okBefore) {
      FailNodeAllocationsAfter(okBefore);
      PathRecord* out = in.columns ? SplitColumn(input, 40, 60, kEdgeJoinPairs)
                                   : SplitRow(input, 40, 60, kEdgeJoinPairs);
      FailNodeAllocationsAfter(-1);
      if (out) {
        EXPECT_EQ(SplitError(), kSplitOk) << okBefore;
        FreePaths(out);
        break;
      }
      EXPECT_EQ(SplitError(), kSplitNoMemory) << "after " << okBefore << " nodes";
      ASSERT_LT(okBefore, 1000);
    }
  }
  // The empty band's placeholder without memory for its points.
  PathRecord* input = Input({"M 0 0 L 1 1"});
  FailNodeAllocationsAfter(2);
  PathRecord* out = Own(SplitRow(input, 40, 60, kEdgeJoinPairs));
  FailNodeAllocationsAfter(-1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Dump(out), "1D: m 0 40");
  FailNodeAllocationsAfter(0);
  EXPECT_EQ(SplitRow(input, 40, 60, kEdgeJoinPairs), nullptr);
  FailNodeAllocationsAfter(-1);
  EXPECT_EQ(SplitError(), kSplitNoMemory);
}

// ---- geometry ----

struct LineCase {
  bool onX;  // LineCrossX, else LineCrossY
  int32_t ax, ay, bx, by, c;
  int32_t expected;
};

TEST(LineCrossTest, Table) {
  const LineCase cases[] = {
      {false, 0, 40, 100, 40, 40, 50},  // along the line: the middle
      {false, -7, 40, 0, 40, 40, -3},   // ... halved toward zero
      {false, 5, 0, 5, 100, 50, 5},     // upright
      {false, 0, 0, 10, 30, 20, 7},     // float slope, distance from B truncated
      {false, 10, 30, 0, 0, 20, 6},     // the same line from the other end
      {false, 0, 0, 100, 100, 40, 40},
      {false, -2000000000, -2000000000, 2000000000, 2000000000, 0, 0},  // no overflow
      {false, -2000000000, 0, 2000000000, 1000, 500, 0},
      {true, 0, 10, 100, 10, 40, 10},  // along y: its y
      {true, 40, 0, 40, -7, 40, -3},   // along the cut line: the middle
      {true, 0, 0, 30, 10, 20, 7},
      {true, 30, 10, 0, 0, 20, 6},
  };
  for (const LineCase& c : cases) {
    const int32_t got = c.onX ? panels::LineCrossX(c.ax, c.ay, c.bx, c.by, c.c)
                              : panels::LineCrossY(c.ax, c.ay, c.bx, c.by, c.c);
    EXPECT_EQ(got, c.expected) << (c.onX ? "x" : "y") << " = " << c.c << " on (" << c.ax << ","
                               << c.ay << ")-(" << c.bx << "," << c.by << ")";
  }
}

TEST(SplitBezierTest, RoundsHalvesTowardZeroAndKeepsTheEnds) {
  struct Case {
    int32_t p[4];
    float t;
    int32_t left[4], right[4];
  };
  const Case cases[] = {
      {{0, 1, 3, 0}, 0.5f, {0, 0, 1, 1}, {1, 2, 1, 0}},
      {{0, -1, -3, 0}, 0.5f, {0, 0, -1, -1}, {-1, -2, -1, 0}},
      {{0, 100, 200, 300}, 0.25f, {0, 25, 50, 75}, {75, 150, 225, 300}},
      // Beyond a float's whole numbers the ends stay exact.
      {{16777217, 16777217, 16777217, 16777217},
       0.5f,
       {16777217, 16777216, 16777216, 16777216},
       {16777216, 16777216, 16777216, 16777217}},
  };
  for (const Case& c : cases) {
    const panels::Piece piece{{c.p[0], c.p[1], c.p[2], c.p[3]}, {c.p[0], c.p[1], c.p[2], c.p[3]}};
    panels::Piece left, right;
    panels::SplitBezier(piece, c.t, &left, &right);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(left.u[i], c.left[i]) << "left " << i << " of " << c.p[1];
      EXPECT_EQ(left.v[i], c.left[i]);
      EXPECT_EQ(right.u[i], c.right[i]) << "right " << i << " of " << c.p[1];
      EXPECT_EQ(right.v[i], c.right[i]);
    }
  }
}

TEST(DerivativeRootsTest, Table) {
  struct Case {
    int32_t p[4];
    std::vector<float> roots;
  };
  const Case cases[] = {
      {{0, 100, 100, 0}, {0.5f}},                     // hump: derivative linear
      {{0, 100, -100, 0}, {0.2113249f, 0.7886751f}},  // S: two roots, ascending
      {{0, 10, 20, 30}, {}},                          // straight
      {{0, 0, 0, 0}, {}},                             // a point
      {{0, 100, 180, 240}, {}},                       // linear derivative, root at 2.5
      {{0, 0, 0, 100}, {0.0f}},                       // double root at the start
  };
  for (const Case& c : cases) {
    float roots[2];
    const int n = panels::DerivativeRoots(panels::BezierPowerForm(c.p), roots);
    ASSERT_EQ(n, static_cast<int>(c.roots.size())) << c.p[1] << " " << c.p[2] << " " << c.p[3];
    for (int i = 0; i < n; ++i) EXPECT_NEAR(roots[i], c.roots[i], 1e-5) << i;
  }
}

TEST(CurveCrossingsTest, CountsMonotoneStretchesThatCross) {
  struct Case {
    int32_t v[4];
    int32_t c;
    int count;
  };
  const Case cases[] = {
      {{-130, 657, -556, 230}, 40, 3},
      {{-130, 657, -556, 230}, 60, 3},
      {{-130, 657, -556, 230}, 500, 0},
      {{0, 100, -100, 0}, 10, 2},
      {{0, 0, 100, 100}, 25, 1},
      {{0, 0, 100, 100}, 50, 1},    // the first halving lands exactly on the line
      {{40, 100, 100, 40}, 40, 0},  // touching at the ends
      {{16, 28, 16, 28}, 22, 1},    // passing the line at its flat inflection
      {{16, 28, 16, 28}, 21, 1},
      {{0, 30, 30, 0}, 22, 2},
  };
  for (const Case& c : cases) {
    const panels::Piece piece{{0, 1, 2, 3}, {c.v[0], c.v[1], c.v[2], c.v[3]}};
    const panels::CurveCrossing got = panels::CurveCrossings(piece, c.c);
    EXPECT_EQ(got.count, c.count) << "line " << c.c << " curve " << c.v[1] << " " << c.v[2];
    if (got.count == 0) {
      EXPECT_EQ(got.t, 1.0f);
    } else {
      const double p[4] = {double(c.v[0]), double(c.v[1]), double(c.v[2]), double(c.v[3])};
      EXPECT_NEAR(Bez(p, got.t), c.c, 1.0) << "line " << c.c;
    }
  }
}

TEST(BisectCrossingTest, IntervalNeedingNoHalvingGivesItsMiddle) {
  const int32_t p[4] = {0, 1, 2, 3};  // v = 3t
  const panels::PowerForm f = panels::BezierPowerForm(p);
  float t = -1;
  ASSERT_EQ(panels::BisectCrossing(f, 1, 0.2f, 0.5f, &t), 1);
  EXPECT_FLOAT_EQ(t, 0.35f);
  EXPECT_EQ(panels::BisectCrossing(f, 2, 0.2f, 0.5f, &t), 0);  // no crossing inside
}

// With huge coordinates, neighbouring floats of t are still units apart: the
// halving ends anyway, near the line.
TEST(BisectCrossingTest, SteepCurveEnds) {
  const int32_t p[4] = {-2000000000, -2000000000, 2000000000, 2000000000};
  const panels::PowerForm f = panels::BezierPowerForm(p);
  float t = -1;
  ASSERT_EQ(panels::BisectCrossing(f, 12345, 0.0f, 1.0f, &t), 1);
  const double pd[4] = {-2e9, -2e9, 2e9, 2e9};
  EXPECT_NEAR(Bez(pd, t), 12345, 1000);
}

}  // namespace
