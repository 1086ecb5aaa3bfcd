// The curve fitter: single arcs, the adaptive walk and its emitter calls,
// straight and degenerate segments, the biarc construction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "curves/curves.h"
#include "plotdata/plotdata.h"
#include "tests/support/arc_chain.h"

namespace {

using arc_chain::Calls;
using arc_chain::kPi;

constexpr double kArcHandle = 0.5522847498;  // four-point arc handle per unit radius, quarter circle

class FitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Calls().clear();
    FitInit(fit_);
  }
  int Fit(BezierSegment s) {
    start_ = s;
    return FitCurve(fit_, s, arcs_, arc_chain::Record);
  }
  // Emitted chain from the fitted segment's start.
  std::vector<arc_chain::Element> Chain() const { return arc_chain::Elements(start_.x0, start_.y0); }
  FitState fit_{};
  ArcBuffer arcs_{};
  BezierSegment start_{};
};

BezierSegment Seg(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                  double y3) {
  return {x0, x1, x2, x3, y0, y1, y2, y3};
}

// A quarter circle of radius r around (cx, cy) from angle a to a +/- 90 degrees.
BezierSegment Quarter(double cx, double cy, double r, double a, bool ccw) {
  const double s = ccw ? 1 : -1;
  const double b = a + s * kPi / 2;
  const double h = kArcHandle * r;
  const double x0 = cx + r * std::cos(a), y0 = cy + r * std::sin(a);
  const double x3 = cx + r * std::cos(b), y3 = cy + r * std::sin(b);
  // Tangents: counter-clockwise travel turns the radius by +90 degrees.
  return Seg(std::round(x0), std::round(y0), std::round(x0 - s * h * std::sin(a)),
             std::round(y0 + s * h * std::cos(a)), std::round(x3 + s * h * std::sin(b)),
             std::round(y3 - s * h * std::cos(b)), std::round(x3), std::round(y3));
}

// Half circle of radius r around the origin from (r, 0) to (-r, 0) in one segment.
BezierSegment Half(double r, bool ccw) {
  const double h = 4.0 / 3.0 * r * (ccw ? 1 : -1);
  return Seg(r, 0, r, h, -r, h, -r, 0);
}

struct QuarterCase {
  const char* name;
  double cx, cy, r, startAngle;
  bool ccw;
};

TEST_F(FitTest, QuarterCircleIsOneArc) {
  const QuarterCase cases[] = {
      {"ccw from east", 0, 0, 1000, 0, true},
      {"cw from east", 0, 0, 1000, 0, false},
      {"ccw from north, offset centre", 5000, -3000, 1000, kPi / 2, true},
      {"cw from south-west", 12000, 7000, 1000, 5 * kPi / 4, false},
  };
  for (const QuarterCase& c : cases) {
    SCOPED_TRACE(c.name);
    Calls().clear();
    ASSERT_EQ(Fit(Quarter(c.cx, c.cy, c.r, c.startAngle, c.ccw)), 1);
    ASSERT_EQ(Calls().size(), 1u);
    const arc_chain::Call& call = Calls()[0];
    EXPECT_EQ(call.first, 2);
    EXPECT_EQ(call.count, 1);
    EXPECT_EQ(call.kind, kPieceArcs);
    const ArcRecord& a = call.arcs.slot[2];
    EXPECT_LT(std::hypot(a.centerX - c.cx, a.centerY - c.cy), 20.0);
    EXPECT_NEAR(a.radius, c.r, 20.0);
    // Control points are whole units, so the end angles are a little off.
    EXPECT_NEAR(a.sweep, c.ccw ? kPi / 2 : -kPi / 2, 0.005);
    EXPECT_EQ(a.clockwise, c.ccw ? 0 : 1);
    EXPECT_EQ(a.endX, start_.x3);
    EXPECT_EQ(a.endY, start_.y3);
  }
}

// The tangent fitter: a circular segment is one arc (its two biarc halves
// lie on one circle and merge), an S with parallel ends is fitted rather
// than left to chords, and a long gentle curve needs fewer pieces than the walk.
TEST_F(FitTest, TangentFitterMergesACircleIntoOneArc) {
  FitSetMethod(fit_, kFitTangent);
  for (bool ccw : {true, false}) {
    SCOPED_TRACE(ccw ? "ccw" : "cw");
    Calls().clear();
    ASSERT_EQ(Fit(Quarter(5000, -3000, 4000, kPi / 2, ccw)), 1);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].count, 1);
    EXPECT_EQ(Calls()[0].kind, kPieceArcs);
    const ArcRecord& a = Calls()[0].arcs.slot[Calls()[0].first];
    EXPECT_LT(std::hypot(a.centerX - 5000, a.centerY + 3000), 20.0);
    EXPECT_NEAR(a.sweep, ccw ? kPi / 2 : -kPi / 2, 0.005);
    EXPECT_EQ(a.clockwise, ccw ? 0 : 1);
    EXPECT_EQ(a.endX, start_.x3);
    EXPECT_EQ(a.endY, start_.y3);
  }
}

TEST_F(FitTest, TangentFitterFitsParallelEndsAndKeepsTheTolerance) {
  FitSetMethod(fit_, kFitTangent);
  FitSetTolerances(fit_, 2.0, 0.0001);
  const BezierSegment s = Seg(0, 0, 5000, 0, 5000, 3000, 10000, 3000);
  ASSERT_EQ(Fit(s), 1);
  const auto chain = Chain();
  ASSERT_GE(chain.size(), 2u);
  EXPECT_LE(arc_chain::Deviation(s, chain), 2.0);
  EXPECT_EQ(chain.back().ex, 10000);
  EXPECT_EQ(chain.back().ey, 3000);
}

TEST_F(FitTest, TangentFitterNeedsFewerPiecesThanTheWalk) {
  const BezierSegment s = Seg(0, 0, 6000, 9000, 14000, -4000, 20000, 2000);
  size_t pieces[2];
  for (int32_t method : {kFitWalk, kFitTangent}) {
    FitInit(fit_);
    FitSetTolerances(fit_, 2.0, 0.0001);
    FitSetMethod(fit_, method);
    Calls().clear();
    ASSERT_EQ(Fit(s), 1);
    pieces[method] = Chain().size();
    EXPECT_LE(arc_chain::Deviation(s, Chain()), 2.0);
  }
  EXPECT_LT(pieces[kFitTangent] * 3, pieces[kFitWalk] * 2)
      << "walk " << pieces[kFitWalk] << ", tangent " << pieces[kFitTangent];
}

TEST_F(FitTest, HalfCircleKeepsItsSweepOfPi) {
  for (bool ccw : {true, false}) {
    SCOPED_TRACE(ccw ? "counter-clockwise" : "clockwise");
    Calls().clear();
    ASSERT_EQ(Fit(Half(1000, ccw)), 1);
    ASSERT_EQ(Calls().size(), 1u) << "a half circle in four-point form is one arc";
    const ArcRecord& a = Calls()[0].arcs.slot[2];
    EXPECT_DOUBLE_EQ(a.sweep, ccw ? kPi : -kPi);
    EXPECT_EQ(a.clockwise, ccw ? 0 : 1);
    EXPECT_LT(std::hypot(a.centerX, a.centerY), 20.0);
  }
}

TEST_F(FitTest, UnequalHandlesNeverTakeTheSingleArcPath) {
  // Handles 10 and 30 long along the tangents of a quarter circle of radius
  // 100: the lengths differ by the tolerance, so the segment is walked.
  const BezierSegment s = Seg(100, 0, 100, 10, 30, 100, 0, 100);
  ASSERT_EQ(Fit(s), 1);
  ASSERT_FALSE(Calls().empty());
  for (const arc_chain::Call& c : Calls())
    EXPECT_FALSE(c.first == 2 && c.count == 1) << "single-arc call";
  EXPECT_EQ(Calls().back().first, 2);
  EXPECT_EQ(Calls().back().count, 2);
}

TEST_F(FitTest, ParallelEndTangentsEmitNothing) {
  struct Case {
    const char* name;
    BezierSegment s;
  } cases[] = {
      {"S with both ends along +x", Seg(0, 0, 100, 0, 200, 100, 300, 100)},
      {"S with both ends along -y", Seg(0, 0, 0, -50, 80, -40, 80, -200)},
      {"straight segment", Seg(0, 0, 100, 100, 200, 200, 300, 300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calls().clear();
    EXPECT_EQ(Fit(c.s), 0);
    EXPECT_TRUE(Calls().empty());
  }
}

TEST_F(FitTest, NonFiniteCoordinatesEmitNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const BezierSegment cases[] = {
      Seg(nan, 0, 100, 0, 200, 100, 300, 400),
      Seg(0, 0, 100, inf, 200, 100, 300, 400),
      Seg(0, 0, 100, 0, 200, 100, -inf, 400),
  };
  for (const BezierSegment& s : cases) {
    Calls().clear();
    EXPECT_EQ(Fit(s), 0);
    EXPECT_TRUE(Calls().empty());
  }
}

// Every emitter call of a walk has one of two shapes, pieces in order; the
// chain joins and ends at P3.
void ExpectWalkPattern(const std::vector<arc_chain::Call>& calls, const BezierSegment& s,
                       const std::vector<arc_chain::Element>& chain) {
  ASSERT_GE(calls.size(), 2u);
  for (size_t i = 0; i + 1 < calls.size(); ++i) {
    EXPECT_EQ(calls[i].first, 0) << "call " << i;
    EXPECT_EQ(calls[i].count, 2) << "call " << i;
  }
  EXPECT_EQ(calls.back().first, 2);
  EXPECT_EQ(calls.back().count, 2);
  for (size_t i = 0; i < chain.size(); ++i)
    EXPECT_LE(arc_chain::JoinError(chain[i]), 1e-6 * (1 + std::fabs(chain[i].radius))) << "element " << i;
  ASSERT_FALSE(chain.empty());
  EXPECT_EQ(chain.back().ex, s.x3);
  EXPECT_EQ(chain.back().ey, s.y3);
}

TEST_F(FitTest, LongGentleCurveIsEmittedPieceByPiece) {
  const BezierSegment s = Seg(0, 0, 30000, 4000, 70000, -3000, 100000, 5000);
  ASSERT_EQ(Fit(s), 1);
  const auto chain = Chain();
  ExpectWalkPattern(Calls(), s, chain);
  EXPECT_LE(arc_chain::Deviation(s, chain), 20.0 * 1.5);
}

int32_t RecordAndFail(int32_t first, int32_t count, int32_t kind, ArcBuffer& arcs, double* work) {
  arc_chain::Record(first, count, kind, arcs, work);
  return 0;
}

TEST_F(FitTest, AFailingEmitterDoesNotStopTheWalk) {
  const BezierSegment s = Seg(0, 0, 30000, 4000, 70000, -3000, 100000, 5000);
  ASSERT_EQ(Fit(s), 1);
  const auto expected = Chain();
  Calls().clear();
  BezierSegment again = s;
  EXPECT_EQ(FitCurve(fit_, again, arcs_, RecordAndFail), 1);
  const auto chain = Chain();
  ASSERT_EQ(chain.size(), expected.size());
  for (size_t i = 0; i < chain.size(); ++i) {
    EXPECT_EQ(chain[i].ex, expected[i].ex) << "element " << i;
    EXPECT_EQ(chain[i].ey, expected[i].ey) << "element " << i;
  }
}

TEST_F(FitTest, ZeroLengthHandleStillFitsToTheEnd) {
  struct Case {
    const char* name;
    BezierSegment s;
  } cases[] = {
      {"P1 = P0 at the origin", Seg(0, 0, 0, 0, 400, 900, 1000, 1000)},
      {"P1 = P0 far out", Seg(3000000, 2000000, 3000000, 2000000, 3004000, 2009000, 3010000, 2010000)},
      {"P2 = P3", Seg(0, 0, 500, 0, 1000, 1000, 1000, 1000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calls().clear();
    ASSERT_EQ(Fit(c.s), 1);
    const auto chain = Chain();
    ASSERT_FALSE(chain.empty());
    for (const auto& e : chain) {
      EXPECT_TRUE(std::isfinite(e.ex) && std::isfinite(e.ey) && std::isfinite(e.sweep));
      if (e.radius >= 0) {
        EXPECT_TRUE(std::isfinite(e.cx) && std::isfinite(e.cy) && std::isfinite(e.radius));
      }
    }
    EXPECT_NEAR(chain.back().ex, c.s.x3, 1e-6);
    EXPECT_NEAR(chain.back().ey, c.s.y3, 1e-6);
    EXPECT_LE(arc_chain::Deviation(c.s, chain), 20.0 * 1.5);
  }
}

TEST_F(FitTest, TighterToleranceNeedsMorePiecesAndHoldsIt) {
  const BezierSegment curves[] = {
      Seg(0, 0, 2000, 6000, 8000, 6000, 10000, 0),
      Seg(0, 0, 10000, 0, 0, 10000, 10000, 12000),
  };
  for (const BezierSegment& s : curves) {
    size_t elements[2];
    const double tolerances[2] = {20.0, 2.0};
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE("maxDeviation " + std::to_string(tolerances[i]));
      Calls().clear();
      FitSetTolerances(fit_, tolerances[i], 0.0001);
      ASSERT_EQ(Fit(s), 1);
      const auto chain = Chain();
      elements[i] = chain.size();
      // The fitter's own samples: every quarter point of every piece.
      EXPECT_LE(arc_chain::Deviation(s, chain), tolerances[i] * 1.5);
    }
    EXPECT_GT(elements[1], elements[0]);
  }
}

TEST_F(FitTest, ExtremeSegmentsEndAtP3) {
  // Far beyond what a cutter draws, or degenerate: the walk is bounded and
  // still closes the chain at P3.
  struct Case {
    const char* name;
    BezierSegment s;
  } cases[] = {
      {"whole int32 range", Seg(2147483647, -2147483647, -2147483647, 2147483647, 2147483647,
                                2147483647, -2147483647, -2147483647)},
      {"squares overflow", Seg(0, 0, 1e200, 2e200, -1e200, 1e200, 3e200, 0)},
      {"tiny", Seg(0, 0, 1e-300, 1e-300, 2e-300, -1e-300, 3e-300, 5e-301)},
      {"closed loop", Seg(0, 0, 100, 100, 100, -100, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calls().clear();
    ASSERT_EQ(Fit(c.s), 1);
    const auto chain = Chain();
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain.back().ex, c.s.x3);
    EXPECT_EQ(chain.back().ey, c.s.y3);
  }
}

TEST_F(FitTest, InitAndTolerances) {
  fit_.t = 0.5;
  fit_.maxDeviation = 3;
  EXPECT_EQ(FitInit(fit_), 1);
  EXPECT_EQ(fit_.maxDeviation, 20.0);
  EXPECT_EQ(fit_.flatLimit, 0.0001);
  EXPECT_EQ(fit_.t, 0.0);
  EXPECT_EQ(FitSetTolerances(fit_, 2.5, 0.001), 1);
  EXPECT_EQ(fit_.maxDeviation, 2.5);
  EXPECT_EQ(fit_.flatLimit, 0.001);
}

// ---- the biarc construction ----

struct BiarcCase {
  const char* name;
  // Window points on a circle of radius 1000 around the origin, by angle.
  double a, b, c, d;
};

TEST(MakeBiarc, PointsOnACircleGiveArcsOfThatCircle) {
  const BiarcCase cases[] = {
      {"counter-clockwise", -0.4, 0.0, 0.4, 0.8},
      {"clockwise", 0.8, 0.4, 0.0, -0.4},
      {"wide piece", -1.2, 0.0, 1.2, 2.4},
  };
  for (const BiarcCase& c : cases) {
    SCOPED_TRACE(c.name);
    FitState fit{};
    FitInit(fit);
    auto at = [](double ang) { return FitPoint{1000 * std::cos(ang), 1000 * std::sin(ang)}; };
    fit.a = at(c.a);
    fit.b = at(c.b);
    fit.c = at(c.c);
    fit.d = at(c.d);
    ArcBuffer arcs{};
    ASSERT_EQ(MakeBiarc(fit, arcs), 1);
    const bool ccw = c.c > c.b;
    for (int i = 2; i <= 3; ++i) {
      const ArcRecord& r = arcs.slot[i];
      EXPECT_NEAR(r.radius, 1000, 30) << "slot " << i;
      EXPECT_LT(std::hypot(r.centerX, r.centerY), 30) << "slot " << i;
      EXPECT_EQ(r.clockwise, ccw ? 0 : 1) << "slot " << i;
      EXPECT_EQ(r.sweep > 0, ccw) << "slot " << i;
    }
    EXPECT_NEAR(arcs.slot[2].sweep + arcs.slot[3].sweep, c.c - c.b, 0.02);
    EXPECT_EQ(arcs.slot[3].endX, fit.c.x);
    EXPECT_EQ(arcs.slot[3].endY, fit.c.y);
  }
}

TEST(MakeBiarc, CollinearWindowIsStraight) {
  FitState fit{};
  FitInit(fit);
  fit.a = {-100, -50};
  fit.b = {0, 0};
  fit.c = {200, 100};
  fit.d = {300, 150};
  ArcBuffer arcs{};
  EXPECT_EQ(MakeBiarc(fit, arcs), 0);
  EXPECT_EQ(arcs.slot[3].endX, 200);
  EXPECT_EQ(arcs.slot[3].endY, 100);
}

TEST(MakeBiarc, SShapedWindowTurnsBothWays) {
  FitState fit{};
  FitInit(fit);
  // Tangent at B turned down from the chord, at C turned down again: an S.
  fit.a = {-100, 40};
  fit.b = {0, 0};
  fit.c = {1000, 0};
  fit.d = {1100, -40};
  ArcBuffer arcs{};
  ASSERT_EQ(MakeBiarc(fit, arcs), 1);
  EXPECT_NE(arcs.slot[2].clockwise, arcs.slot[3].clockwise);
  // The junction lies on both circles.
  const ArcRecord& a = arcs.slot[2];
  const ArcRecord& b = arcs.slot[3];
  EXPECT_NEAR(std::hypot(a.endX - b.centerX, a.endY - b.centerY), b.radius, 1e-6 * b.radius);
  EXPECT_NEAR(std::hypot(fit.b.x - a.centerX, fit.b.y - a.centerY), a.radius, 1e-6 * a.radius);
}

struct AngleCase {
  double x, y, expected;
};

TEST(Angles, VectorAngleCoversEveryQuadrant) {
  const AngleCase cases[] = {
      {1, 0, 0},           {1, 1, kPi / 4},        {0, 1, kPi / 2},   {0, 0, kPi / 2},
      {-1, 1, 3 * kPi / 4}, {-1, 0, kPi},          {-1, -1, 5 * kPi / 4},
      {0, -1, -kPi / 2},   {1, -1, -kPi / 4},
  };
  for (const AngleCase& c : cases)
    EXPECT_NEAR(VectorAngle(c.x, c.y), c.expected, 1e-12) << c.x << "," << c.y;
}

TEST(Angles, AngleBetweenIsSignedAndReachesBeyondAQuarter) {
  struct Case {
    double ax, ay, bx, by, expected;
  } cases[] = {
      {1, 0, 0, 1, kPi / 2},    {1, 0, 0, -1, -kPi / 2},  {1, 0, 1, 1, kPi / 4},
      {1, 0, -1, 1, 3 * kPi / 4}, {1, 0, -1, -1, 5 * kPi / 4}, {1, 0, -1, 0, kPi},
      {0, 1, 1, 0, -kPi / 2},   {2, 2, 3, 3, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(AngleBetween(c.ax, c.ay, c.bx, c.by), c.expected, 1e-12)
        << "(" << c.ax << "," << c.ay << ") to (" << c.bx << "," << c.by << ")";
}

// The walk decides which arc of a biarc each test sample lies on by the raw
// difference of two atan2 angles; SweepTest must answer exactly as
// that arithmetic does (the walk's bytes depend on it), including where the
// difference wraps at the cut at pi, at ties with the sweep, at sweeps of
// about half and a whole turn, on the axes with signed zeros, and for
// degenerate directions.
TEST(Angles, SweepTestAnswersAsTheAnglesDo) {
  uint64_t state = 0x9e3779b97f4a7c15ull;  // xorshift: the same cases on every run
  auto uniform = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  auto near = [&uniform](double v) {  // v, or just beside it
    const double r = uniform();
    if (r < 0.3) return v;
    const double tiny = std::ldexp(1.0, -20 - static_cast<int>(uniform() * 32));
    return r < 0.65 ? v + tiny : v - tiny;
  };
  const double pickedSweeps[] = {0, kPi, -kPi, 2 * kPi, -2 * kPi, kPi / 2, 1e-12};
  int mismatches = 0;
  for (int i = 0; i < 400000; ++i) {
    const double startAngle = uniform() < 0.2 ? near(kPi) * (uniform() < 0.5 ? 1 : -1) : (uniform() * 2 - 1) * kPi;
    const double sweep = uniform() < 0.4 ? near(pickedSweeps[i % 7]) : (uniform() * 4 - 2) * kPi;
    const double radius = std::ldexp(1.0, static_cast<int>(uniform() * 40) - 10);
    const FitPoint b = {radius * std::cos(startAngle), radius * std::sin(startAngle)};
    const FitPoint j = {radius * std::cos(startAngle + sweep), radius * std::sin(startAngle + sweep)};
    // Samples beside the start, beside the sweep's end either way round, on
    // the cut, or anywhere.
    const double pick = uniform();
    double sampleAngle = (uniform() * 2 - 1) * kPi;
    if (pick < 0.25)
      sampleAngle = startAngle + near(std::fabs(sweep)) * (uniform() < 0.5 ? 1 : -1);
    else if (pick < 0.4)
      sampleAngle = near(kPi) * (uniform() < 0.5 ? 1 : -1);
    else if (pick < 0.5)
      sampleAngle = startAngle + near(0.0);
    const double sampleRadius = radius * (0.5 + uniform());
    FitPoint q = {sampleRadius * std::cos(sampleAngle), sampleRadius * std::sin(sampleAngle)};
    if (pick > 0.97) q.y = uniform() < 0.5 ? 0.0 : -0.0;  // on an axis, either zero
    const bool expected = std::fabs(std::atan2(q.y, q.x) - std::atan2(b.y, b.x)) > std::fabs(sweep);
    if (SweepTest(b, j, sweep).Beyond(q) != expected && ++mismatches <= 10)
      ADD_FAILURE() << std::hexfloat << "b " << b.x << "," << b.y << " q " << q.x << "," << q.y
                    << " sweep " << sweep;
  }
  EXPECT_EQ(mismatches, 0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    FitPoint b, q, j;
    double sweep;
  } odd[] = {
      {{0, 0}, {1, 0}, {0, 1}, 1.0},   {{1, 0}, {0, 0}, {0, 1}, 1.0},  {{1, 0}, {nan, 1}, {0, 1}, 1.0},
      {{1, 0}, {-1, 1}, {0, 1}, nan},  {{1e200, 0}, {-1e200, 1e199}, {0, 1e200}, 1.0},
      {{1e-200, 0}, {0, 1e-200}, {-1e-200, 0}, 3.0},
  };
  for (const auto& c : odd)
    EXPECT_EQ(SweepTest(c.b, c.j, c.sweep).Beyond(c.q),
              std::fabs(std::atan2(c.q.y, c.q.x) - std::atan2(c.b.y, c.b.x)) > std::fabs(c.sweep));
}

// ---- straight segments ----

TEST(CurveIsStraight, OneDirectionInOrder) {
  struct Case {
    const char* name;
    double sx, sy;
    int32_t x[3], y[3];
    int expected;
  } cases[] = {
      {"diagonal in order", 0, 0, {100, 200, 300}, {100, 200, 300}, 1},
      {"along x", 10, 5, {20, 50, 90}, {5, 5, 5}, 1},
      {"along -y", 7, 100, {7, 7, 7}, {80, 40, -10}, 1},
      {"control point off the line", 0, 0, {100, 200, 300}, {101, 200, 300}, 0},
      {"P2 behind P1", 0, 0, {200, 100, 300}, {200, 100, 300}, 0},
      {"P3 before the start", 0, 0, {100, 200, -300}, {100, 200, -300}, 0},
      {"a bend", 0, 0, {100, 200, 200}, {0, 0, 100}, 0},
  };
  for (const Case& c : cases) {
    PointRecord p{};
    for (int i = 0; i < 3; ++i) {
      p.x[i] = c.x[i];
      p.y[i] = c.y[i];
    }
    p.kind = 'C';
    EXPECT_EQ(CurveIsStraight(c.sx, c.sy, &p), c.expected) << c.name;
  }
}

}  // namespace
