// The piece check on its own: whatever it accepts keeps to the tolerance both
// ways, measured by brute force, on pieces that lie anywhere from well inside
// the tolerance to well beyond it; and pieces well inside are accepted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "curves/curves.h"
#include "curves/piece_check.h"
#include "tests/support/arc_chain.h"

namespace {

using curve_check::Element;

constexpr double kPi = 3.14159265358979323846;

FitPoint At(const BezierSegment& s, double t) { return BezierPoint(s, t); }
double Dist(FitPoint a, FitPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The arc from a through m to b as an element; a line where the three points
// are nearly in a row.
Element ArcThrough(FitPoint a, FitPoint m, FitPoint b) {
  const double d = 2 * (a.x * (m.y - b.y) + m.x * (b.y - a.y) + b.x * (a.y - m.y));
  const double chord = Dist(a, b);
  if (std::fabs(d) < 1e-9 * chord * chord) return curve_check::Line(a, b);
  const double a2 = a.x * a.x + a.y * a.y, m2 = m.x * m.x + m.y * m.y, b2 = b.x * b.x + b.y * b.y;
  const FitPoint c = {(a2 * (m.y - b.y) + m2 * (b.y - a.y) + b2 * (a.y - m.y)) / d,
                      (a2 * (b.x - m.x) + m2 * (a.x - b.x) + b2 * (m.x - a.x)) / d};
  auto angle = [&](FitPoint p) { return std::atan2(p.y - c.y, p.x - c.x); };
  auto ccw = [](double from, double to) {
    double s = to - from;
    while (s < 0) s += 2 * kPi;
    while (s >= 2 * kPi) s -= 2 * kPi;
    return s;
  };
  // Turning counter-clockwise from a, does the arc pass m before b?
  const double toM = ccw(angle(a), angle(m)), toB = ccw(angle(a), angle(b));
  const double sweep = toM <= toB ? toB : toB - 2 * kPi;
  ArcRecord r{c.x, c.y, Dist(a, c), b.x, b.y, sweep, sweep < 0 ? 1 : 0};
  return curve_check::Arc(a, r);
}

// The stretch of s from t0 to t1 as a cubic of its own (de Casteljau).
BezierSegment Stretch(const BezierSegment& s, double t0, double t1) {
  auto split = [](const BezierSegment& c, double t, bool keepFirst) {
    auto lerp = [t](FitPoint a, FitPoint b) { return FitPoint{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; };
    const FitPoint p0{c.x0, c.y0}, p1{c.x1, c.y1}, p2{c.x2, c.y2}, p3{c.x3, c.y3};
    const FitPoint a = lerp(p0, p1), b = lerp(p1, p2), d = lerp(p2, p3);
    const FitPoint ab = lerp(a, b), bd = lerp(b, d), m = lerp(ab, bd);
    return keepFirst ? BezierSegment{p0.x, a.x, ab.x, m.x, p0.y, a.y, ab.y, m.y}
                     : BezierSegment{m.x, bd.x, d.x, p3.x, m.y, bd.y, d.y, p3.y};
  };
  const BezierSegment tail = split(s, t0, false);
  return split(tail, (t1 - t0) / (1 - t0), true);
}

// The largest distance both ways between the stretch and the elements, by
// the tests' own brute measure, with 100 steps along each element.
double BruteDeviation(const BezierSegment& s, double t0, double t1, const std::vector<Element>& els) {
  std::vector<arc_chain::Element> chain;
  for (const Element& e : els)
    chain.push_back({e.start.x, e.start.y, e.end.x, e.end.y, e.centre.x, e.centre.y,
                     e.isArc ? Dist(e.start, e.centre) : -1.0, e.sweep});
  return arc_chain::Deviation(Stretch(s, t0, t1), chain, 100);
}

TEST(PieceCheck, WhatItAcceptsKeepsTheToleranceBothWays) {
  std::mt19937 rng(20261217);
  std::uniform_real_distribution<double> u(-1.0, 1.0), pos(0.0, 1.0);
  int accepted = 0, acceptedNearTheLimit = 0, wellInside = 0, wellInsideAccepted = 0;
  for (int i = 0; i < 400; ++i) {
    const double size = 500 + pos(rng) * 5000;
    BezierSegment s{};
    s.x0 = u(rng) * size;
    s.y0 = u(rng) * size;
    s.x1 = u(rng) * size;
    s.y1 = u(rng) * size;
    s.x2 = u(rng) * size;
    s.y2 = u(rng) * size;
    s.x3 = u(rng) * size;
    s.y3 = u(rng) * size;
    const double t0 = pos(rng) * 0.8, t1 = std::min(1.0, t0 + 0.02 + pos(rng) * 0.3);
    const double tol = i % 2 ? 2.0 : 20.0;
    // One arc or two through curve points, their inner points pushed off the
    // curve by up to three tolerances; the chain starts and ends on it.
    const FitPoint a = At(s, t0), b = At(s, t1);
    auto pushed = [&](double t) {
      const FitPoint p = At(s, t);
      const double r = 3 * tol * pos(rng), th = 2 * kPi * pos(rng);
      return FitPoint{p.x + r * std::cos(th), p.y + r * std::sin(th)};
    };
    std::vector<Element> els;
    if (i % 3 == 0) {
      els.push_back(ArcThrough(a, pushed((t0 + t1) / 2), b));
    } else {
      const double tm = t0 + (t1 - t0) * (0.3 + 0.4 * pos(rng));
      const FitPoint j = pushed(tm);
      els.push_back(ArcThrough(a, pushed((t0 + tm) / 2), j));
      els.push_back(ArcThrough(j, pushed((tm + t1) / 2), b));
    }
    const bool within = curve_check::PieceWithin(s, t0, t1, els.data(), static_cast<int>(els.size()), tol);
    const double brute = BruteDeviation(s, t0, t1, els);
    SCOPED_TRACE(testing::Message() << "case " << i << " tol " << tol << " brute " << brute);
    if (within) {
      ++accepted;
      if (brute > 0.8 * tol) ++acceptedNearTheLimit;
      // The brute measure samples: a hair of slack.
      EXPECT_LE(brute, tol * 1.001 + 0.01);
    }
    if (brute < 0.5 * tol) {
      ++wellInside;
      if (within) ++wellInsideAccepted;
    }
  }
  // The cases reach the limit from both sides, and what is well inside is
  // taken (a check that refused good pieces would make every fit longer).
  EXPECT_GT(accepted, 40);
  EXPECT_GT(acceptedNearTheLimit, 5);
  EXPECT_GT(wellInside, 20);
  EXPECT_EQ(wellInsideAccepted, wellInside);
}

}  // namespace
