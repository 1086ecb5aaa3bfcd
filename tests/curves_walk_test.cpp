// The walk keeps its output wherever the pieces it made before they were
// checked as a whole already keep to the tolerance: curves whose trial
// pieces strayed but whose final pieces did not, recorded in a fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "curves/curves.h"
#include "tests/support/arc_chain.h"

namespace {

struct Expected {
  BezierSegment seg{};
  double tolerance = 0;
  std::vector<arc_chain::Call> calls;
};

std::vector<Expected> LoadFixture() {
  std::vector<Expected> out;
  std::ifstream in(std::string(BLADERUN_CURVES_FIXTURES) + "/walk_within_tolerance.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string word;
    f >> word;
    if (word == "curve") {
      Expected e;
      BezierSegment& s = e.seg;
      f >> s.x0 >> s.y0 >> s.x1 >> s.y1 >> s.x2 >> s.y2 >> s.x3 >> s.y3 >> word >> e.tolerance;
      out.push_back(e);
      continue;
    }
    arc_chain::Call c{};
    f >> c.first >> c.count >> c.kind;
    const int lo = c.kind == kPieceStraight ? c.first + 1 : c.first;
    const int hi = c.kind == kPieceStraight ? lo + 1 : c.first + c.count;
    for (int k = lo; k < hi; ++k) {
      ArcRecord& a = c.arcs.slot[k];
      f >> word >> a.centerX >> a.centerY >> a.radius >> a.endX >> a.endY >> a.sweep >> a.clockwise;
    }
    if (!out.empty()) out.back().calls.push_back(c);
  }
  return out;
}

// Equal to far below a device step: the numbers went through text with 17
// digits, and another maths library may differ in the last bits.
bool Same(const ArcRecord& a, const ArcRecord& b) {
  const double eps = 1e-6;
  return std::fabs(a.centerX - b.centerX) <= eps * (1 + a.radius) &&
         std::fabs(a.centerY - b.centerY) <= eps * (1 + a.radius) &&
         std::fabs(a.radius - b.radius) <= eps * (1 + a.radius) && std::fabs(a.endX - b.endX) <= eps &&
         std::fabs(a.endY - b.endY) <= eps && std::fabs(a.sweep - b.sweep) <= 1e-9 &&
         a.clockwise == b.clockwise;
}

TEST(WalkOutput, PiecesAlreadyWithinTheToleranceStayAsTheyWere) {
  const std::vector<Expected> cases = LoadFixture();
  ASSERT_FALSE(cases.empty()) << "fixture missing";
  for (size_t i = 0; i < cases.size(); ++i) {
    const Expected& e = cases[i];
    SCOPED_TRACE("curve " + std::to_string(i + 1) + " at tolerance " + std::to_string(e.tolerance));
    // The recorded chain itself keeps to the tolerance, or it would be no
    // case for this test.
    arc_chain::Calls() = e.calls;
    ASSERT_LE(arc_chain::Deviation(e.seg, arc_chain::Elements(e.seg.x0, e.seg.y0)), e.tolerance);

    FitState fit{};
    FitInit(fit);
    FitSetTolerances(fit, e.tolerance, 0.0001);
    BezierSegment seg = e.seg;
    ArcBuffer arcs{};
    arc_chain::Calls().clear();
    ASSERT_EQ(FitCurve(fit, seg, arcs, arc_chain::Record), 1);
    const std::vector<arc_chain::Call> got = arc_chain::Calls();
    ASSERT_EQ(got.size(), e.calls.size());
    for (size_t k = 0; k < got.size(); ++k) {
      const arc_chain::Call& g = got[k];
      const arc_chain::Call& w = e.calls[k];
      ASSERT_EQ(g.first, w.first) << "call " << k;
      ASSERT_EQ(g.count, w.count) << "call " << k;
      ASSERT_EQ(g.kind, w.kind) << "call " << k;
      const int lo = w.kind == kPieceStraight ? w.first + 1 : w.first;
      const int hi = w.kind == kPieceStraight ? lo + 1 : w.first + w.count;
      for (int s = lo; s < hi; ++s) EXPECT_TRUE(Same(g.arcs.slot[s], w.arcs.slot[s])) << "call " << k << " slot " << s;
    }
  }
}

}  // namespace
