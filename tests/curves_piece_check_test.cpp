// The piece checks on their own: whatever they accept keeps to the tolerance
// both ways, measured by brute force, on pieces that lie anywhere from well
// inside the tolerance to well beyond it; and pieces well inside are
// accepted.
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

// A cubic with its points anywhere in a square of 1,000 to 11,000 units.
BezierSegment RandomCubic(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0), pos(0.0, 1.0);
  const double size = 500 + pos(rng) * 5000;
  BezierSegment s{};
  for (double* v : {&s.x0, &s.y0, &s.x1, &s.y1, &s.x2, &s.y2, &s.x3, &s.y3}) *v = u(rng) * size;
  return s;
}

TEST(PieceCheck, WhatItAcceptsKeepsTheToleranceBothWays) {
  std::mt19937 rng(20261217);
  std::uniform_real_distribution<double> u(-1.0, 1.0), pos(0.0, 1.0);
  int accepted = 0, acceptedNearTheLimit = 0, wellInside = 0, wellInsideAccepted = 0;
  for (int i = 0; i < 400; ++i) {
    const BezierSegment s = RandomCubic(rng);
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

// The arc from a, leaving it in direction ta, to b, as an element with its
// sweep; a line where it is practically straight.
Element ArcLeaving(FitPoint a, FitPoint ta, FitPoint b) {
  const FitPoint v = {b.x - a.x, b.y - a.y}, n = {-ta.y, ta.x};
  const double bulge = v.x * n.x + v.y * n.y;
  const double chord2 = v.x * v.x + v.y * v.y;
  if (std::fabs(bulge) < 1e-7 * std::sqrt(chord2)) return curve_check::Line(a, b);
  const double r = chord2 / (2 * bulge);
  const FitPoint c = {a.x + r * n.x, a.y + r * n.y};
  const FitPoint from = {a.x - c.x, a.y - c.y}, to = {b.x - c.x, b.y - c.y};
  double sweep = std::atan2(from.x * to.y - from.y * to.x, from.x * to.x + from.y * to.y);
  if (r > 0 && sweep < 0) sweep += 2 * kPi;
  if (r < 0 && sweep > 0) sweep -= 2 * kPi;
  ArcRecord rec{c.x, c.y, std::fabs(r), b.x, b.y, sweep, r < 0 ? 1 : 0};
  return curve_check::Arc(a, rec);
}

// The biarc with equal handles from a (direction ta) to b (direction tb):
// two arcs that join without a kink.
std::vector<Element> BiarcOf(FitPoint a, FitPoint ta, FitPoint b, FitPoint tb) {
  const FitPoint v = {b.x - a.x, b.y - a.y}, t = {ta.x + tb.x, ta.y + tb.y};
  const double qa = 2 * (ta.x * tb.x + ta.y * tb.y - 1), qb = -2 * (v.x * t.x + v.y * t.y),
               qc = v.x * v.x + v.y * v.y;
  const double d = std::fabs(qa) < 1e-12 ? -qc / qb : (-qb - std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
  const FitPoint q0 = {a.x + d * ta.x, a.y + d * ta.y}, q1 = {b.x - d * tb.x, b.y - d * tb.y};
  const FitPoint j = {(q0.x + q1.x) / 2, (q0.y + q1.y) / 2};
  const double wl = Dist(q0, q1);
  const FitPoint tj = {(q1.x - q0.x) / wl, (q1.y - q0.y) / wl};
  return {ArcLeaving(a, ta, j), ArcLeaving(j, tj, b)};
}

FitPoint Turned(FitPoint d, double angle) {
  const double len = std::hypot(d.x, d.y), c = std::cos(angle), s = std::sin(angle);
  return {(d.x * c - d.y * s) / len, (d.x * s + d.y * c) / len};
}

FitPoint Tangent(const BezierSegment& s, double t) {
  const double u = 1 - t;
  return {3 * (u * u * (s.x1 - s.x0) + 2 * u * t * (s.x2 - s.x1) + t * t * (s.x3 - s.x2)),
          3 * (u * u * (s.y1 - s.y0) + 2 * u * t * (s.y2 - s.y1) + t * t * (s.y3 - s.y2))};
}

// Pieces as the tangent fitter builds them (biarcs from curve point to curve
// point), on tangents turned off the curve's by up to a fifth of a radian:
// from well inside the tolerance to well beyond, on loops and cusps too.
TEST(PieceCheck, TheJoinedMeasureKeepsTheToleranceBothWays) {
  std::mt19937 rng(20261218);
  std::uniform_real_distribution<double> u(-1.0, 1.0), pos(0.0, 1.0);
  int accepted = 0, acceptedNearTheLimit = 0, taken = 0, wellInside = 0, wellInsideAccepted = 0;
  for (int i = 0; i < 1500; ++i) {
    const BezierSegment s = RandomCubic(rng);
    const double t0 = pos(rng) * 0.8, t1 = std::min(1.0, t0 + 0.01 + pos(rng) * 0.2);
    const double tol = i % 2 ? 2.0 : 20.0;
    const double spread = 0.2 * pos(rng) * pos(rng);
    const FitPoint a = At(s, t0), b = At(s, t1);
    const FitPoint ta = Turned(Tangent(s, t0), spread * u(rng)), tb = Turned(Tangent(s, t1), spread * u(rng));
    const std::vector<Element> els =
        i % 5 == 0 ? std::vector<Element>{curve_check::Line(a, b)} : BiarcOf(a, ta, b, tb);
    const int n = static_cast<int>(els.size());
    const double joined = curve_check::JoinedDeviation(curve_check::Cubic(s), t0, t1, els.data(), n, tol);
    if (joined < 0) continue;
    ++taken;
    const double brute = BruteDeviation(s, t0, t1, els);
    SCOPED_TRACE(testing::Message() << "case " << i << " tol " << tol << " brute " << brute
                                    << " joined " << joined);
    if (joined <= tol) {
      ++accepted;
      if (brute > 0.8 * tol) ++acceptedNearTheLimit;
      EXPECT_LE(brute, tol * 1.001 + 0.01);
      // What it measures is the deviation, not only a pass: the fitter's
      // search aims by it (peaks between samples are looked for only near
      // the limit).
      EXPECT_GE(joined, brute * (joined > 0.8 * tol ? 0.999 : 0.9) - 0.01);
    }
    // The dense check agrees where it finds the piece well inside.
    const double dense = curve_check::PieceDeviation(s, t0, t1, els.data(), n, tol);
    if (brute < 0.5 * tol) {
      ++wellInside;
      if (joined <= tol) ++wellInsideAccepted;
      EXPECT_LE(dense, tol);
    }
  }
  // Most fitted pieces take the cheap road, and the cases reach the limit
  // from both sides.
  EXPECT_GT(taken, 1000);
  EXPECT_GT(accepted, 200);
  EXPECT_GT(acceptedNearTheLimit, 20);
  EXPECT_GT(wellInside, 100);
  EXPECT_EQ(wellInsideAccepted, wellInside);
}

// Chains the joined measure leaves to the dense check, which still answers.
TEST(PieceCheck, TheJoinedMeasureLeavesOtherChainsToTheDenseCheck) {
  const BezierSegment s{0, 300, 700, 1000, 0, 400, 400, 0};
  const double t0 = 0.2, t1 = 0.8;
  const FitPoint a = At(s, t0), b = At(s, t1), m = At(s, 0.5);
  const FitPoint ta = Turned(Tangent(s, t0), 0), tb = Turned(Tangent(s, t1), 0);
  std::vector<Element> smooth = BiarcOf(a, ta, b, tb);
  ASSERT_GE(curve_check::JoinedDeviation(curve_check::Cubic(s), t0, t1, smooth.data(), 2, 20.0), 0);
  struct Case {
    const char* what;
    std::vector<Element> els;
  };
  const Element overHalf = ArcLeaving(a, Turned({b.x - a.x, b.y - a.y}, kPi - 0.3), b);
  ASSERT_GT(std::fabs(overHalf.sweep), kPi);
  const FitPoint off = {a.x + 1, a.y};
  const Case cases[] = {
      {"a kink at the joint", {ArcThrough(a, At(s, 0.35), m), ArcThrough(m, At(s, 0.65), b)}},
      {"an arc of more than half a turn", {overHalf}},
      {"a chain that does not start on the curve", {ArcLeaving(off, ta, b)}},
      {"three elements", {smooth[0], smooth[1], curve_check::Line(b, b)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.els.size());
    EXPECT_LT(curve_check::JoinedDeviation(curve_check::Cubic(s), t0, t1, c.els.data(), n, 20.0), 0);
  }
}

}  // namespace
