// Private to curves/: whether a stretch of a cubic stays within a distance of
// the line or arcs meant to replace it, both ways. The fitters accept a piece
// only when this holds; a few samples at the quarter points alone let a curve
// that turns back on itself, or bulges between the samples, slip through.
#pragma once

#include <cstddef>
#include <vector>

#include "curves/curves.h"

namespace curve_check {

// The cubic in power form, for points and derivatives at any parameter.
struct Cubic {
  double ax[4], ay[4];
  explicit Cubic(const BezierSegment& s) {
    ax[0] = s.x0;
    ax[1] = 3 * (s.x1 - s.x0);
    ax[2] = 3 * (s.x0 - 2 * s.x1 + s.x2);
    ax[3] = -s.x0 + 3 * s.x1 - 3 * s.x2 + s.x3;
    ay[0] = s.y0;
    ay[1] = 3 * (s.y1 - s.y0);
    ay[2] = 3 * (s.y0 - 2 * s.y1 + s.y2);
    ay[3] = -s.y0 + 3 * s.y1 - 3 * s.y2 + s.y3;
  }
  FitPoint At(double t) const {
    return {((ax[3] * t + ax[2]) * t + ax[1]) * t + ax[0], ((ay[3] * t + ay[2]) * t + ay[1]) * t + ay[0]};
  }
  FitPoint D1(double t) const {
    return {(3 * ax[3] * t + 2 * ax[2]) * t + ax[1], (3 * ay[3] * t + 2 * ay[2]) * t + ay[1]};
  }
  FitPoint D2(double t) const { return {6 * ax[3] * t + 2 * ax[2], 6 * ay[3] * t + 2 * ay[2]}; }
  FitPoint D3() const { return {6 * ax[3], 6 * ay[3]}; }
};

// One drawn element, from its start point: a line to `end`, or an arc about
// `centre` by `sweep` (signed radians), of the radius its start gives. An
// arc's drawn end is its start turned by the sweep; where that misses `end`
// the device is taken to draw a line on to `end`.
struct Element {
  FitPoint start, end;
  FitPoint centre;
  double sweep;  // 0 with isArc false: a line
  bool isArc;
};

inline Element Line(FitPoint a, FitPoint b) { return {a, b, {0, 0}, 0, false}; }
inline Element Arc(FitPoint start, const ArcRecord& r) {
  return {start, {r.endX, r.endY}, {r.centerX, r.centerY}, r.sweep, true};
}

// The largest distance between the stretch of the cubic from parameter t0 to
// t1 and the elements, both ways (checked on dense samples, with a search
// for the peak near the limit); once it is found beyond `limit`, a value
// beyond it (the search stops there). NaN counts as beyond. At most 4
// elements.
double PieceDeviation(const BezierSegment& seg, double t0, double t1, const Element* els,
                      int count, double limit);
// PieceDeviation(...) <= tolerance.
bool PieceWithin(const BezierSegment& seg, double t0, double t1, const Element* els, int count,
                 double tolerance);

// The deviation of a chain of one or two elements that runs from the
// curve's point at t0 to its point at t1 and joins without a kink (a fitted
// piece), as PieceDeviation tells it, but cheaper: where the stretch runs
// through the elements' wedges in order, the curve's distances from them
// bound the deviation both ways, and the elements need no test points of
// their own. An arc's sweep is read for its sign only: it must end at its
// given end (within a billionth of its radius). Returns a negative value for
// a chain it does not take; PieceDeviation measures those.
double JoinedDeviation(const Cubic& cubic, double t0, double t1, const Element* els, int count,
                       double limit);

// One piece of a chain that replaces the whole cubic: its stretch and its
// one or two elements.
struct ChainPiece {
  double t0, t1;
  Element el[2];
  int count;
};

// PieceDeviation of piece `which` of the chain, where the rest of the chain
// and the rest of the curve may stand in: its stretch of the cubic against
// every element of the chain, its elements against every stretch. A piece
// that keeps to its own stretch keeps to this too; one that does not may
// still lie within the tolerance of the curve where the curve runs near
// itself.
double ChainPieceDeviation(const BezierSegment& seg, const std::vector<ChainPiece>& chain,
                           std::size_t which, double limit);

}  // namespace curve_check
