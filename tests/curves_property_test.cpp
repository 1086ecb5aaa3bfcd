// Random cubic segments of every shape through the fitter: the chain joins, ends
// at P3 and stays near the curve.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "curves/curves.h"
#include "tests/support/arc_chain.h"

namespace {

using arc_chain::Calls;

enum class Shape { kArbitrary, kS, kLoop, kCusp, kNearStraight, kTiny, kLong };

const char* ShapeName(Shape s) {
  switch (s) {
    case Shape::kArbitrary: return "arbitrary";
    case Shape::kS: return "S";
    case Shape::kLoop: return "loop";
    case Shape::kCusp: return "cusp";
    case Shape::kNearStraight: return "near-straight";
    case Shape::kTiny: return "tiny";
    case Shape::kLong: return "long";
  }
  return "?";
}

// Whole data units, as the path store holds them.
BezierSegment Make(std::mt19937& rng, Shape shape) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_real_distribution<double> pos(0.0, 1.0);
  auto R = [](double v) { return std::round(v); };
  const double ox = R(u(rng) * 50000), oy = R(u(rng) * 50000);
  double size = 2000 + pos(rng) * 20000;
  BezierSegment s{};
  auto set = [&](double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                 double y3) {
    s = {R(ox + x0), R(ox + x1), R(ox + x2), R(ox + x3), R(oy + y0), R(oy + y1), R(oy + y2), R(oy + y3)};
  };
  switch (shape) {
    case Shape::kArbitrary:
      set(u(rng) * size, u(rng) * size, u(rng) * size, u(rng) * size, u(rng) * size, u(rng) * size,
          u(rng) * size, u(rng) * size);
      break;
    case Shape::kS: {  // control points on opposite sides of the chord
      const double h1 = (0.2 + pos(rng)) * size, h2 = (0.2 + pos(rng)) * size;
      set(0, 0, 0.3 * size, h1, 0.7 * size, -h2, size, u(rng) * 0.2 * size);
      break;
    }
    case Shape::kLoop:  // handles crossing over: the curve loops
      set(0, 0, (1.2 + pos(rng)) * size, (0.5 + pos(rng)) * size, -(0.2 + pos(rng)) * size,
          (0.5 + pos(rng)) * size, size, u(rng) * 0.1 * size);
      break;
    case Shape::kCusp:  // P1 and P2 swapped along the chord: zero speed inside
      set(0, 0, size, size * 0.6, 0, size * 0.6, size, 0);
      s.x1 += R(u(rng) * 3);
      s.y2 += R(u(rng) * 3);
      break;
    case Shape::kNearStraight:
      set(0, 0, 0.33 * size, u(rng) * 0.004 * size, 0.66 * size, u(rng) * 0.004 * size, size,
          u(rng) * 0.004 * size);
      break;
    case Shape::kTiny:
      size = 2 + pos(rng) * 60;
      set(u(rng) * size, u(rng) * size, u(rng) * size, u(rng) * size, u(rng) * size, u(rng) * size,
          u(rng) * size, u(rng) * size);
      break;
    case Shape::kLong:
      size = 100000 + pos(rng) * 400000;
      set(0, 0, u(rng) * size, u(rng) * size, u(rng) * size, u(rng) * size, size, u(rng) * size);
      break;
  }
  return s;
}

// Direction of travel at the start or end of a drawn element.
double Heading(const arc_chain::Element& e, bool atStart) {
  if (e.radius < 0) return std::atan2(e.ey - e.sy, e.ex - e.sx);
  double px = e.sx, py = e.sy;
  if (!atStart) arc_chain::PointAt(e, 1.0, px, py);
  const double vx = px - e.cx, vy = py - e.cy;
  return e.sweep >= 0 ? std::atan2(vx, -vy) : std::atan2(-vx, vy);
}

double AngleGap(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 2 * arc_chain::kPi);
  return std::min(d, 2 * arc_chain::kPi - d);
}

// Both fitters on random segments of every shape: the chain joins, ends at P3,
// leaves and arrives along the segment's own tangents and keeps within the
// tolerance everywhere, both ways. The tangent fitter needs fewer pieces.
class FitProperty : public ::testing::TestWithParam<int32_t> {};

TEST_P(FitProperty, RandomSegmentsJoinEndAtP3AndStayWithinTheTolerance) {
  const int32_t method = GetParam();
  std::mt19937 rng(20261216);
  const Shape shapes[] = {Shape::kArbitrary, Shape::kS,    Shape::kLoop, Shape::kCusp,
                          Shape::kNearStraight, Shape::kTiny, Shape::kLong};
  const double tolerances[] = {2.0, 20.0};
  double worst = 0;
  std::string worstCase;
  int fitted = 0, parallel = 0;
  long pieces = 0;
  for (double tol : tolerances) {
    for (Shape shape : shapes) {
      for (int n = 0; n < 30; ++n) {
        const BezierSegment s = Make(rng, shape);
        BezierSegment work = s;
        FitState fit{};
        FitInit(fit);
        FitSetTolerances(fit, tol, 0.0001);
        FitSetMethod(fit, method);
        ArcBuffer arcs{};
        Calls().clear();
        const int r = FitCurve(fit, work, arcs, arc_chain::Record);
        char name[200];
        std::snprintf(name, sizeof name, "%s tol %.0f: %.0f,%.0f %.0f,%.0f %.0f,%.0f %.0f,%.0f",
                      ShapeName(shape), tol, s.x0, s.y0, s.x1, s.y1, s.x2, s.y2, s.x3, s.y3);
        if (r == 0) {
          EXPECT_NE(method, kFitTangent) << "the tangent fitter fits every finite segment";
          EXPECT_TRUE(Calls().empty()) << name;
          ++parallel;
          continue;
        }
        ++fitted;
        const auto chain = arc_chain::Elements(s.x0, s.y0);
        ASSERT_FALSE(chain.empty()) << name;
        pieces += static_cast<long>(chain.size());
        // A single arc of the walk may stop short of P3 (the line on to P3
        // follows); every other piece joins exactly.
        const bool single = method == kFitWalk && Calls().size() == 1 && Calls()[0].count == 1;
        for (size_t i = 0; i < chain.size(); ++i)
          ASSERT_LE(arc_chain::JoinError(chain[i]),
                    single ? 2.5 * tol : 1e-6 * (1 + std::fabs(chain[i].radius)))
              << name << " element " << i;
        EXPECT_NEAR(chain.back().ex, s.x3, 1e-6) << name;
        EXPECT_NEAR(chain.back().ey, s.y3, 1e-6) << name;
        // The chain leaves P0 and reaches P3 along the segment's own tangents,
        // so that it joins the path's neighbouring lines without a kink (a
        // line of the tangent fitter within the tolerance may cut across).
        if (shape != Shape::kTiny && shape != Shape::kCusp && chain.front().radius >= 0 &&
            chain.back().radius >= 0 && !single) {
          EXPECT_LT(AngleGap(Heading(chain.front(), true), std::atan2(s.y1 - s.y0, s.x1 - s.x0)), 0.05)
              << name;
          EXPECT_LT(AngleGap(Heading(chain.back(), false), std::atan2(s.y3 - s.y2, s.x3 - s.x2)), 0.05)
              << name;
        }
        const double multiple = arc_chain::Deviation(s, chain) / tol;
        EXPECT_LE(multiple, 1.0 + 1e-9) << name << " pieces " << chain.size();
        if (multiple > worst) {
          worst = multiple;
          worstCase = name;
        }
      }
    }
  }
  std::printf("method %d: fitted %d, parallel ends %d, %.2f pieces each; worst deviation %.4f x "
              "maxDeviation (%s)\n",
              method, fitted, parallel, fitted ? static_cast<double>(pieces) / fitted : 0.0, worst,
              worstCase.c_str());
  ::testing::Test::RecordProperty("worst_multiple", std::to_string(worst));
  EXPECT_GT(fitted, parallel);
}

INSTANTIATE_TEST_SUITE_P(Methods, FitProperty, ::testing::Values(kFitWalk, kFitTangent),
                         [](const ::testing::TestParamInfo<int32_t>& p) {
                           return std::string(p.param == kFitWalk ? "Walk" : "Tangent");
                         });

// Curves that run back along themselves, loops and S-bends, with the pieces
// the walk once let through: the cusp-like turn-around lost a 1.6 mm spur at
// a tolerance of 164 units.
struct HardCase {
  const char* name;
  BezierSegment s;
  double tolerance;
};

TEST(FitHardCurves, EveryFittedCurveKeepsTheToleranceBothWays) {
  const HardCase cases[] = {
      {"turn-around", {9203, 8616, 10384, 10116, 57081, 56483, 58517, 57541}, 164},
      {"turn-around, fine", {9203, 8616, 10384, 10116, 57081, 56483, 58517, 57541}, 2},
      {"cusp", {0, 10000, 0, 10000, 0, 6000, 6000, 0}, 20},
      {"loop", {0, 15000, -5000, 3000, 0, 8000, 8000, 0}, 20},
      {"tight loop", {0, 3000, -2000, 500, 0, 2500, 2500, 0}, 2},
      {"S-bend", {0, 4000, 6000, 10000, 0, 5000, -5000, 0}, 2},
      {"S-bend, parallel ends", {0, 5000, 5000, 10000, 0, 0, 3000, 3000}, 20},
      {"handles crossing", {0, 12000, -2000, 10000, 0, 7000, 7000, 200}, 20},
  };
  for (int32_t method : {kFitWalk, kFitTangent}) {
    for (const HardCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (method == kFitWalk ? ", walk" : ", tangent"));
      FitState fit{};
      FitInit(fit);
      FitSetTolerances(fit, c.tolerance, 0.0001);
      FitSetMethod(fit, method);
      ArcBuffer arcs{};
      BezierSegment work = c.s;
      Calls().clear();
      if (!FitCurve(fit, work, arcs, arc_chain::Record)) {
        EXPECT_EQ(method, kFitWalk) << "only the walk leaves parallel ends to chords";
        continue;
      }
      const auto chain = arc_chain::Elements(c.s.x0, c.s.y0);
      EXPECT_LE(arc_chain::Deviation(c.s, chain), c.tolerance * (1 + 1e-9));
      EXPECT_NEAR(chain.back().ex, c.s.x3, 1e-6);
      EXPECT_NEAR(chain.back().ey, c.s.y3, 1e-6);
    }
  }
}

}  // namespace
