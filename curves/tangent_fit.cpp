// The tangent fitter: biarcs built on the cubic's own tangents, each piece
// as long as the tolerance allows, neighbouring arcs of one circle merged.
//
// Every piece runs from a curve point to a curve point with the curve's true
// direction at both ends, so pieces join without a kink and a piece of a
// gently curved stretch can be long. A piece is accepted only after
// piece_check has measured it both ways (by the joined measure such pieces
// allow, else densely): the chain never leaves the tolerance. A straight line
// is preferred wherever it keeps to the tolerance (it is the shortest command).
#include <algorithm>
#include <cassert>
#include <cmath>

#include "curves/curves.h"
#include "curves/piece_check.h"

namespace {

using curve_check::Element;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// Handle ratios tried for the joint of a biarc, besides equal handles.
constexpr double kMinRatio = 0.1, kMaxRatio = 10.0;
// Equal handles are tried only after a biarc that missed the tolerance by
// at most this factor: moving the joint rarely saves a worse one, and most
// tries of the search are meant to fail.
constexpr double kNearMiss = 1.5;
// The search for the longest piece stops at a piece that uses this share of
// the tolerance, when the bracket is this fraction of the piece found, or
// after this many tries with a piece in hand: searching on gains a few per
// cent of the arcs at most. Each try aims at kAim of the tolerance.
constexpr double kGoodEnough = 0.8;
constexpr double kBracketShare = 1.0 / 16.0;
constexpr int kMaxTries = 6;
constexpr double kAim = 0.9;
constexpr double kMinShrink = 0.25, kMaxGrowth = 2.0;
// Below this parameter length a piece that still does not fit is drawn as a
// line: its ends are closer than any device step (the walk always ends).
constexpr double kMinPiece = 1e-9;
// Two arcs merge into one when their centres and radii agree this closely,
// relative to the radius, and the merged arc still keeps to the curve.
constexpr double kSameCircle = 1e-3;
constexpr double kInside = 0.99;
// A merged arc's drawn end may miss the end of the arcs it replaces by this
// many data units (well below a device step).
constexpr double kMergedEndMiss = 0.25;
// What a candidate that cannot be measured deviates by.
constexpr double kBeyondAll = 1e300;

double Length(double x, double y) { return std::sqrt(x * x + y * y); }
double Dot(FitPoint a, FitPoint b) { return a.x * b.x + a.y * b.y; }
double Cross(FitPoint a, FitPoint b) { return a.x * b.y - a.y * b.x; }

using curve_check::Cubic;

// Unit direction of travel at t, leaving it (forward) or arriving at it. Where
// the speed is 0 (a zero-length handle, a cusp) the first derivative that is
// not gives the direction, with the sign the Taylor series gives it. Returns
// false when the curve does not move at all.
bool Direction(const Cubic& c, double t, bool forward, double scale, FitPoint* out) {
  const double tiny = 1e-12 * scale;
  FitPoint d = c.D1(t);
  if (Length(d.x, d.y) <= tiny) {
    d = c.D2(t);
    if (!forward) d = {-d.x, -d.y};
    if (Length(d.x, d.y) <= tiny) d = c.D3();
  }
  const double len = Length(d.x, d.y);
  if (!(len > tiny)) return false;
  *out = {d.x / len, d.y / len};
  return true;
}

// The arc from a with direction ta that ends at b, as a record (end b).
// Returns false when it is practically straight.
bool ArcFrom(FitPoint a, FitPoint ta, FitPoint b, ArcRecord* arc) {
  const FitPoint v = {b.x - a.x, b.y - a.y};
  const FitPoint n = {-ta.y, ta.x};
  const double chord2 = Dot(v, v);
  const double denom = 2 * Dot(n, v);
  // The bulge of the arc over its chord, v.n / |v|, below a millionth of the
  // chord: a line.
  if (!(std::fabs(denom) > 2e-6 * chord2 / std::max(std::sqrt(chord2), 1e-300))) return false;
  const double r = chord2 / denom;  // signed: positive turns left
  const FitPoint c = {a.x + r * n.x, a.y + r * n.y};
  // The sweep follows where it is needed: for the dense check, and once the
  // piece is taken (SetSweep).
  *arc = {c.x, c.y, std::fabs(r), b.x, b.y, r < 0 ? -0.0 : 0.0, r < 0 ? 1 : 0};
  return std::isfinite(c.x) && std::isfinite(c.y);
}

// The sweep of an arc from a built by ArcFrom; false when it is not finite.
bool SetSweep(FitPoint a, ArcRecord* arc) {
  const FitPoint from = {a.x - arc->centerX, a.y - arc->centerY};
  const FitPoint to = {arc->endX - arc->centerX, arc->endY - arc->centerY};
  double sweep = std::atan2(Cross(from, to), Dot(from, to));
  if (!arc->clockwise && sweep < 0) sweep += kTwoPi;
  if (arc->clockwise && sweep > 0) sweep -= kTwoPi;
  arc->sweep = sweep;
  return std::isfinite(sweep);
}

// A candidate piece: up to two elements, arcs or lines.
struct Piece {
  Element el[2];
  ArcRecord rec[2];
  int count;
};

// The sweeps of a candidate's arcs; false when one is not finite.
bool SetSweeps(Piece* p) {
  for (int i = 0; i < p->count; ++i) {
    if (!p->el[i].isArc) continue;
    if (!SetSweep(p->el[i].start, &p->rec[i])) return false;
    p->el[i].sweep = p->rec[i].sweep;
  }
  return true;
}

void AddArcOrLine(Piece* p, FitPoint a, FitPoint ta, FitPoint b) {
  ArcRecord r{};
  if (ArcFrom(a, ta, b, &r)) {
    p->rec[p->count] = r;
    p->el[p->count] = curve_check::Arc(a, r);
  } else {
    p->rec[p->count] = {0, 0, 0, b.x, b.y, 0, 0};
    p->el[p->count] = curve_check::Line(a, b);
  }
  ++p->count;
}

// The biarc from p0 (direction t0) to p1 (direction t1) whose handle lengths
// d1 and d2 = k d1 meet: the joint lies between the handles' ends.
bool Biarc(FitPoint p0, FitPoint t0, FitPoint p1, FitPoint t1, double k, Piece* out) {
  const FitPoint v = {p1.x - p0.x, p1.y - p0.y};
  const FitPoint t = {t0.x + k * t1.x, t0.y + k * t1.y};
  const double a = 2 * k * (Dot(t0, t1) - 1);
  const double b = -2 * Dot(v, t);
  const double c = Dot(v, v);
  double d1;
  if (std::fabs(a) < 1e-12) {
    if (!(b < 0)) return false;
    d1 = -c / b;
  } else {
    const double disc = b * b - 4 * a * c;
    if (!(disc >= 0)) return false;
    const double q = std::sqrt(disc);
    const double r1 = (-b + q) / (2 * a), r2 = (-b - q) / (2 * a);
    d1 = std::max(r1, r2);
  }
  if (!(d1 > 0) || !std::isfinite(d1)) return false;
  const double d2 = k * d1;
  const FitPoint q0 = {p0.x + d1 * t0.x, p0.y + d1 * t0.y};
  const FitPoint q1 = {p1.x - d2 * t1.x, p1.y - d2 * t1.y};
  const FitPoint w = {q1.x - q0.x, q1.y - q0.y};
  const double wl = Length(w.x, w.y);
  const FitPoint tj = wl > 0 ? FitPoint{w.x / wl, w.y / wl} : t0;
  const double f = d1 / (d1 + d2);
  const FitPoint j = {q0.x + f * w.x, q0.y + f * w.y};
  out->count = 0;
  AddArcOrLine(out, p0, t0, j);
  AddArcOrLine(out, j, tj, p1);
  return true;
}

class TangentWalk {
 public:
  TangentWalk(FitState& fit, const BezierSegment& seg, ArcBuffer& arcs, ArcEmitter emit)
      : fit_(fit), seg_(seg), cubic_(seg), arcs_(arcs), emit_(emit) {
    scale_ = 1.0;
    for (double v : {seg.x0, seg.x1, seg.x2, seg.x3, seg.y0, seg.y1, seg.y2, seg.y3})
      scale_ = std::max(scale_, std::fabs(v));
  }

  void Run() {
    double t0 = 0, guess = 1.0;
    FitPoint start = {seg_.x0, seg_.y0};
    while (t0 < 1.0) {
      Piece piece{};
      double found = 0;
      const double t1 = LongestPiece(t0, guess, start, &piece, &found);
      // Measured without them: the sweeps of its arcs, finite as its ends.
      const bool finite = SetSweeps(&piece);
      assert(finite);
      (void)finite;
      for (int i = 0; i < piece.count; ++i) Take(piece, i, t0, t1);
      // The next piece aimed as the search aims: the curve changes little
      // from one piece to the next, so its first try mostly fits.
      const double growth = found > 0 ? std::cbrt(kAim * Limit() / found) : kMaxGrowth;
      guess = std::min(1.0, t1 + std::clamp(growth, 1.0, kMaxGrowth) * (t1 - t0));
      start = EndOf(piece);
      t0 = t1;
    }
    Flush();
  }

 private:
  static FitPoint EndOf(const Piece& p) {
    const ArcRecord& r = p.rec[p.count - 1];
    return {r.endX, r.endY};
  }

  // The pieces are held a little inside the tolerance: the check samples
  // the curve, and what lies between its samples may reach a little further.
  double Limit() const { return fit_.maxDeviation * kInside; }

  FitPoint PointAt(double t) const { return t >= 1.0 ? FitPoint{seg_.x3, seg_.y3} : cubic_.At(t); }

  // A piece from t0 to t1 that keeps to the tolerance: a line if one does,
  // else the first of two biarcs that does. *deviation: the piece's largest
  // deviation, or for a failure the least one found (at least the
  // tolerance).
  bool TryPiece(double t0, double t1, FitPoint start, Piece* out, double* deviation) {
    const double tol = Limit();
    const FitPoint end = PointAt(t1);
    Piece line{};
    line.count = 1;
    line.rec[0] = {0, 0, 0, end.x, end.y, 0, 0};
    line.el[0] = curve_check::Line(start, end);
    double e = Deviation(t0, t1, &line);
    *deviation = e;
    if (e <= tol) {
      *out = line;
      return true;
    }
    FitPoint d0, d1;
    if (!Direction(cubic_, t0, true, scale_, &d0) || !Direction(cubic_, t1, false, scale_, &d1))
      return false;
    // Handles in the ratio of the curve's own speeds at the two ends (the
    // joint moves to where the curve runs slower), then equal handles.
    const FitPoint s0 = cubic_.D1(t0), s1 = cubic_.D1(t1);
    const double l0 = Length(s0.x, s0.y), l1 = Length(s1.x, s1.y);
    double ratio = l0 > 0 && l1 > 0 ? l1 / l0 : 1.0;
    ratio = std::clamp(ratio, kMinRatio, kMaxRatio);
    bool first = true;
    for (double k : {ratio, 1.0}) {
      if (!first && (ratio == 1.0 || *deviation > kNearMiss * tol)) break;
      Piece p{};
      if (Biarc(start, d0, end, d1, k, &p)) {
        e = Deviation(t0, t1, &p);
        if (first || e < *deviation) *deviation = e;
        if (e <= tol) {
          *out = p;
          return true;
        }
      }
      first = false;
    }
    return false;
  }

  // How far a candidate deviates: by the joined measure, which needs no
  // sweeps, or where that does not take it, by the dense check (the sweeps
  // set for it).
  double Deviation(double t0, double t1, Piece* p) {
    const double e = curve_check::JoinedDeviation(cubic_, t0, t1, p->el, p->count, Limit());
    if (e >= 0) return e;
    if (!SetSweeps(p)) return kBeyondAll;
    return curve_check::PieceDeviation(seg_, t0, t1, p->el, p->count, Limit());
  }

  // The longest piece from t0 that keeps to the tolerance, near enough: a
  // biarc's deviation grows about with the cube of its length, so each try
  // aims at the length that would just keep to the tolerance, held inside
  // the bracket of what fits and what does not. Returns the piece's end;
  // *found: its deviation.
  double LongestPiece(double t0, double guess, FitPoint start, Piece* out, double* found) {
    const double tol = Limit();
    double lo = t0, hi = 1.0;
    double t = std::clamp(guess, t0 + kMinPiece, 1.0);
    bool have = false, hiFails = false;
    int tries = 0;
    Piece p{};
    for (;;) {
      double e = 0;
      if (TryPiece(t0, t, start, &p, &e)) {
        *out = p;
        *found = e;
        have = true;
        lo = t;
        if (t >= 1.0 || e >= kGoodEnough * tol) return t;
      } else {
        hi = t;
        hiFails = true;
        if (!have && t - t0 <= kMinPiece) {
          // Nothing fits even this short: a line to the curve point.
          const FitPoint end = PointAt(t);
          out->count = 1;
          out->rec[0] = {0, 0, 0, end.x, end.y, 0, 0};
          out->el[0] = curve_check::Line(start, end);
          *found = 0;
          return t;
        }
      }
      if (have && (++tries >= kMaxTries || (hiFails && hi - lo <= kBracketShare * (lo - t0))))
        return lo;
      const double f = e > 0 ? std::cbrt(kAim * tol / e) : kMaxGrowth;
      double next = t0 + (t - t0) * std::clamp(f, kMinShrink, kMaxGrowth);
      if (next >= 1.0 && !hiFails) next = 1.0;
      if (!(next > lo && next < hi) && !(next == 1.0 && !hiFails)) {
        next = hiFails ? (have ? (lo + hi) / 2 : t0 + (t - t0) / 2) : std::min(1.0, t0 + 2 * (t - t0));
      }
      t = next;
    }
  }

  // Takes element i of an accepted piece (from t0 to t1): merges it into the
  // pending arc when both lie on one circle, else emits what is pending.
  void Take(const Piece& piece, int i, double t0, double t1) {
    const ArcRecord& r = piece.rec[i];
    const Element& e = piece.el[i];
    if (pending_ && pendingArc_ && e.isArc && SameCircle(arcs_.slot[0], r)) {
      ArcRecord merged = arcs_.slot[0];
      merged.sweep += r.sweep;
      merged.endX = r.endX;
      merged.endY = r.endY;
      const Element m = curve_check::Arc(pendingStart_, merged);
      if (std::fabs(merged.sweep) < kTwoPi && EndsAt(m, kMergedEndMiss) &&
          curve_check::PieceWithin(seg_, pendingT0_, t1, &m, 1, Limit())) {
        arcs_.slot[0] = merged;
        return;
      }
    }
    Flush();
    pending_ = true;
    pendingArc_ = e.isArc;
    pendingStart_ = e.start;
    pendingT0_ = t0;
    arcs_.slot[0] = r;
    arcs_.slot[1] = r;
  }

  // Whether the arc drawn from its start by its sweep ends within `miss` of
  // its given end (a merged arc must, or the device would stop short of it).
  static bool EndsAt(const Element& e, double miss) {
    const double c = std::cos(e.sweep), s = std::sin(e.sweep);
    const double vx = e.start.x - e.centre.x, vy = e.start.y - e.centre.y;
    const double ex = e.centre.x + vx * c - vy * s, ey = e.centre.y + vx * s + vy * c;
    return Length(ex - e.end.x, ey - e.end.y) <= miss;
  }

  static bool SameCircle(const ArcRecord& a, const ArcRecord& b) {
    const double r = std::max(a.radius, b.radius);
    return a.clockwise == b.clockwise && std::fabs(a.radius - b.radius) <= kSameCircle * r &&
           Length(a.centerX - b.centerX, a.centerY - b.centerY) <= kSameCircle * r;
  }

  void Flush() {
    if (!pending_) return;
    pending_ = false;
    if (pendingArc_)
      emit_(0, 1, kPieceArcs, arcs_, fit_.work);
    else
      emit_(0, 2, kPieceStraight, arcs_, fit_.work);
  }

  FitState& fit_;
  const BezierSegment& seg_;
  Cubic cubic_;
  ArcBuffer& arcs_;
  ArcEmitter emit_;
  double scale_;
  bool pending_ = false, pendingArc_ = false;
  FitPoint pendingStart_{};
  double pendingT0_ = 0;
};

}  // namespace

int32_t FitCurveTangent(FitState& fit, const BezierSegment& seg, ArcBuffer& arcs, ArcEmitter emit) {
  for (double v : {seg.x0, seg.x1, seg.x2, seg.x3, seg.y0, seg.y1, seg.y2, seg.y3})
    if (!std::isfinite(v)) return 0;
  TangentWalk(fit, seg, arcs, emit).Run();
  return 1;
}
