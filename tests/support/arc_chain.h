// Records what the curve fitter hands to its emitter and measures the emitted
// chain against the curve: joins, end point and distances both ways.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "curves/curves.h"

namespace arc_chain {

inline constexpr double kPi = 3.14159265358979323846;

struct Call {
  int first, count, kind;
  ArcBuffer arcs;
};

// One drawn element: a line (radius < 0) or an arc from its start point.
struct Element {
  double sx, sy;    // start
  double ex, ey;    // end as the fitter gave it
  double cx, cy;    // centre (arcs)
  double radius;    // -1 for a line
  double sweep;
};

inline std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}

// An emitter that only records its calls.
inline int32_t Record(int32_t first, int32_t count, int32_t kind, ArcBuffer& arcs, double* work) {
  Calls().push_back({first, count, kind, arcs});
  // The emitter may use the work area freely.
  for (int i = 0; i < kFitWorkSize; ++i) work[i] = std::numeric_limits<double>::quiet_NaN();
  return 1;
}

// Point of an element at fraction u of its length.
inline void PointAt(const Element& e, double u, double& px, double& py) {
  if (e.radius < 0) {
    px = e.sx + u * (e.ex - e.sx);
    py = e.sy + u * (e.ey - e.sy);
    return;
  }
  // Arcs start where the previous element ended; their drawn shape is the
  // turn of that start point about the centre.
  const double a = u * e.sweep;
  const double vx = e.sx - e.cx, vy = e.sy - e.cy;
  px = e.cx + vx * std::cos(a) - vy * std::sin(a);
  py = e.cy + vx * std::sin(a) + vy * std::cos(a);
}

// The elements the recorded calls draw, from (x0, y0) on.
inline std::vector<Element> Elements(double x0, double y0) {
  std::vector<Element> out;
  double x = x0, y = y0;
  for (const Call& c : Calls()) {
    if (c.kind == kPieceStraight) {
      const ArcRecord& a = c.arcs.slot[c.first + 1];
      out.push_back({x, y, a.endX, a.endY, 0, 0, -1, 0});
      x = a.endX;
      y = a.endY;
      continue;
    }
    for (int i = c.first; i < c.first + c.count; ++i) {
      const ArcRecord& a = c.arcs.slot[i];
      out.push_back({x, y, a.endX, a.endY, a.centerX, a.centerY, a.radius, a.sweep});
      // Where the drawn arc stops off its end the engine cuts on to the end.
      double dx, dy;
      PointAt(out.back(), 1.0, dx, dy);
      if (std::hypot(dx - a.endX, dy - a.endY) > 1e-9 * (1 + a.radius))
        out.push_back({dx, dy, a.endX, a.endY, 0, 0, -1, 0});
      x = a.endX;
      y = a.endY;
    }
  }
  return out;
}

// How far an element's drawn end lies from the end the fitter gave, and how
// far its start lies off its circle: both 0 for a chain that joins.
inline double JoinError(const Element& e) {
  if (e.radius < 0) return 0;
  double px, py;
  PointAt(e, 1.0, px, py);
  const double endGap = std::hypot(px - e.ex, py - e.ey);
  const double startOff = std::fabs(std::hypot(e.sx - e.cx, e.sy - e.cy) - e.radius);
  return std::max(endGap, startOff);
}

inline double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double u = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  u = std::clamp(u, 0.0, 1.0);
  return std::hypot(px - (ax + u * dx), py - (ay + u * dy));
}

// Exact distance of a point from a drawn element.
inline double ElementDistance(const Element& e, double px, double py) {
  if (e.radius < 0) return SegmentDistance(px, py, e.sx, e.sy, e.ex, e.ey);
  double endX, endY;
  PointAt(e, 1.0, endX, endY);
  const double toEnds = std::min(std::hypot(px - e.sx, py - e.sy), std::hypot(px - endX, py - endY));
  // Angle of the point from the start, in the arc's own turning direction.
  double a = std::atan2(py - e.cy, px - e.cx) - std::atan2(e.sy - e.cy, e.sx - e.cx);
  if (e.sweep < 0) a = -a;
  a = std::fmod(a, 2 * kPi);
  if (a < 0) a += 2 * kPi;
  if (a <= std::fabs(e.sweep))
    return std::min(toEnds, std::fabs(std::hypot(px - e.cx, py - e.cy) - std::hypot(e.sx - e.cx, e.sy - e.cy)));
  return toEnds;
}

// A bound no larger than the element's distance, cheap to compute.
inline double ElementLowerBound(const Element& e, double px, double py) {
  if (e.radius < 0) return SegmentDistance(px, py, e.sx, e.sy, e.ex, e.ey);
  return std::fabs(std::hypot(px - e.cx, py - e.cy) - std::hypot(e.sx - e.cx, e.sy - e.cy));
}

// Distance of a point from the chain. Starting from element `hint` (the
// nearest one for a neighbouring point) lets the cheap bound skip most others;
// hint is updated.
inline double ChainDistance(const std::vector<Element>& els, double px, double py, size_t& hint) {
  if (hint >= els.size()) hint = 0;
  double best = ElementDistance(els[hint], px, py);
  for (size_t i = 0; i < els.size(); ++i) {
    if (i == hint || ElementLowerBound(els[i], px, py) >= best) continue;
    const double d = ElementDistance(els[i], px, py);
    if (d < best) {
      best = d;
      hint = i;
    }
  }
  return best;
}

// Distance of a point from the curve: every sample that could lie next to the
// nearest curve point (no farther than the nearest sample plus its own
// spacing) is refined by a golden-section search between its neighbours.
struct CurveSamples {
  const BezierSegment& s;
  std::vector<FitPoint> p;
  std::vector<double> spacing;  // larger distance to a neighbouring sample
  CurveSamples(const BezierSegment& seg, int n) : s(seg), spacing(n + 1, 0.0) {
    for (int i = 0; i <= n; ++i) p.push_back(BezierPoint(seg, static_cast<double>(i) / n));
    for (int i = 0; i < n; ++i) {
      const double gap = std::hypot(p[i + 1].x - p[i].x, p[i + 1].y - p[i].y);
      spacing[i] = std::max(spacing[i], gap);
      spacing[i + 1] = std::max(spacing[i + 1], gap);
    }
  }
  double Refine(double px, double py, int i) const {
    const int n = static_cast<int>(p.size()) - 1;
    double lo = std::max(0, i - 1) / static_cast<double>(n);
    double hi = std::min(n, i + 1) / static_cast<double>(n);
    auto dist = [&](double t) {
      const FitPoint q = BezierPoint(s, t);
      return std::hypot(px - q.x, py - q.y);
    };
    const double g = 0.6180339887498949;
    for (int k = 0; k < 40; ++k) {
      const double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
      if (dist(m1) < dist(m2)) hi = m2; else lo = m1;
    }
    return dist((lo + hi) / 2);
  }
  double Distance(double px, double py) const {
    auto d = [&](size_t i) { return std::sqrt((px - p[i].x) * (px - p[i].x) + (py - p[i].y) * (py - p[i].y)); };
    double bestD = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < p.size(); ++i) bestD = std::min(bestD, d(i));
    double best = bestD;
    for (size_t i = 0; i < p.size(); ++i)
      if (d(i) <= bestD + spacing[i]) best = std::min(best, Refine(px, py, static_cast<int>(i)));
    return best;
  }
};

// The larger of: farthest curve sample from the chain, farthest chain sample
// from the curve (both sampled densely; `perElement` steps along each
// element).
inline double Deviation(const BezierSegment& s, const std::vector<Element>& els, int perElement = 8) {
  constexpr int kCurveSamples = 1000;
  const int kPerElement = perElement;
  double worst = 0;
  size_t hint = 0;
  for (int i = 0; i <= kCurveSamples; ++i) {
    const FitPoint q = BezierPoint(s, static_cast<double>(i) / kCurveSamples);
    worst = std::max(worst, ChainDistance(els, q.x, q.y, hint));
  }
  const CurveSamples curve(s, kCurveSamples);
  for (const Element& e : els)
    for (int i = 0; i <= kPerElement; ++i) {
      double px, py;
      PointAt(e, static_cast<double>(i) / kPerElement, px, py);
      worst = std::max(worst, curve.Distance(px, py));
    }
  return worst;
}

}  // namespace arc_chain
