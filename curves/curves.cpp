// Biarc fitting of cubic Bezier segments.
#include "curves/curves.h"

#include <cmath>
#include <vector>

#include "curves/piece_check.h"
#include "plotdata/plotdata.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

constexpr double kNudge = 1e-13;          // moves a coordinate off an exact tie
constexpr double kParallelSweep = 1e-9;   // end tangents closer than this are parallel
constexpr double kStraightAngle = 1e-9;   // directions closer than this are one
constexpr double kZeroLength = 1e-6;      // stands in for a length of exactly 0
constexpr double kHandleLength = 4.0 / 3.0;  // arc handle per unit radius, times tan(sweep/4)
// A handle shorter than this gives no direction; the tangent comes from the
// next distinct control point instead.
constexpr double kNoDirection = 1e-6;
// Parameter bounds of the walk: a piece whose start lies this close to 0 is
// the first one; an end this close to 1 is the end of the segment.
constexpr double kParamEps = 1e-12;
// A piece this short that still does not fit is taken as a chord; after this
// many tries the rest of the segment is one chord. Both keep the walk finite
// for every input; neither is reached by curves of the path store.
constexpr double kMinStep = 1e-9;
constexpr int kMaxTries = 100000;

enum class PieceMode { kNormal, kShortened, kRefit };

double Positive(double a) { return a < 0 ? a + kTwoPi : a; }

// Into [-pi, pi] for a difference of two angles of [0, 2pi).
double Reduce(double a) {
  if (a > kPi) return a - kTwoPi;
  if (a < -kPi) return a + kTwoPi;
  return a;
}

FitPoint Rotate(FitPoint v, double d) {
  const double c = std::cos(d), s = std::sin(d);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Plain square roots: coordinates of the path store are far from overflowing
// a square, and hypot's care costs several times more in the inner loop.
double Length(double x, double y) { return std::sqrt(x * x + y * y); }
double Distance(FitPoint p, FitPoint q) { return Length(p.x - q.x, p.y - q.y); }

// Unit vector of v; a length of exactly 0 counts as kZeroLength.
FitPoint Unit(FitPoint v) {
  double len = Length(v.x, v.y);
  if (len == 0) len = kZeroLength;
  return {v.x / len, v.y / len};
}

// A point beyond `from` on the far side of `to`, placed so that the tangent
// estimated at `to` from it and the chord equals the true end tangent, whose
// centre-to-curve angle is endAngle.
FitPoint PhantomPoint(FitPoint chordStart, FitPoint chordEnd, FitPoint at, FitPoint away,
                      double endAngle) {
  const double ang = Positive(std::atan2(chordEnd.x - chordStart.x, chordStart.y - chordEnd.y));
  const double d = 2.0 * Reduce(endAngle - ang);
  const FitPoint r = Rotate({at.x - away.x, at.y - away.y}, d);
  return {at.x + r.x, at.y + r.y};
}

// Fits when the distance is within the tolerance; NaN never fits.
bool Within(double distance, double tolerance) { return distance <= tolerance; }

// The tangent direction at one end: the handle, or where it has no length
// the next control point that gives one.
FitPoint EndTangent(FitPoint end, FitPoint h1, FitPoint h2, FitPoint far, bool atStart) {
  const FitPoint cand[3] = {h1, h2, far};
  for (const FitPoint& p : cand) {
    const FitPoint v = atStart ? FitPoint{p.x - end.x, p.y - end.y} : FitPoint{end.x - p.x, end.y - p.y};
    if (std::hypot(v.x, v.y) >= kNoDirection) return v;
  }
  return atStart ? FitPoint{h1.x - end.x, h1.y - end.y} : FitPoint{end.x - h1.x, end.y - h1.y};
}

// The segment as one arc, when its handles have the lengths and directions of
// the usual four-point form of an arc. Returns 1 when it was emitted.
int32_t TrySingleArc(FitState& fit, const BezierSegment& s, double sweep, ArcBuffer& arcs,
                     ArcEmitter emit) {
  const double tol = fit.maxDeviation;
  const double l1 = std::hypot(s.x0 - s.x1, s.y0 - s.y1);
  const double l2 = std::hypot(s.x3 - s.x2, s.y3 - s.y2);
  if (!(std::fabs(std::ceil(l1) - std::ceil(l2)) < tol)) return 0;
  const double k = std::tan(sweep / 4.0) * kHandleLength;
  double r1 = std::fabs(s.y1 - s.y0) < std::fabs(s.x0 - s.x1)
                  ? (s.x0 - s.x1) / (k * std::sin(fit.a0))
                  : (s.y1 - s.y0) / (k * std::cos(fit.a0));
  double r2 = std::fabs(s.y2 - s.y3) < std::fabs(s.x2 - s.x3)
                  ? (s.x2 - s.x3) / (k * std::sin(fit.a3))
                  : (s.y2 - s.y3) / (k * std::cos(fit.a3));
  r1 = std::fabs(r1);
  r2 = std::fabs(r2);
  if (!(std::fabs(r1 - r2) < tol)) return 0;
  const double c1x = s.x0 - r1 * std::cos(fit.a0), c1y = s.y0 - r1 * std::sin(fit.a0);
  const double c2x = s.x3 - r2 * std::cos(fit.a3), c2y = s.y3 - r2 * std::sin(fit.a3);
  if (!(std::fabs(c1x - c2x) < tol) || !(std::fabs(c1y - c2y) < tol)) return 0;
  arcs.slot[2] = {c1x, c1y, r1, s.x3, s.y3, sweep, sweep < 0 ? 1 : 0};
  // The tests above let the radii at the two ends differ by up to the
  // tolerance, so the arc drawn from P0 can end well off P3: it must still
  // keep to the curve, with the line on to P3 that follows it.
  const curve_check::Element arc = curve_check::Arc({s.x0, s.y0}, arcs.slot[2]);
  if (!curve_check::PieceWithin(s, 0.0, 1.0, &arc, 1, tol)) return 0;
  emit(2, 1, kPieceArcs, arcs, fit.work);
  return 1;
}

// Signed sweep of an arc of signed radius r from direction `from` to `to`.
double ArcSweep(FitPoint from, FitPoint to, double r) {
  const double sign = r >= 0 ? 1.0 : -1.0;
  double sw = AngleBetween(from.x, from.y, to.x, to.y) * sign;
  if (sw < 0) sw += kTwoPi;
  if (sw > kTwoPi) sw -= kTwoPi;
  return r < 0 ? -sw : sw;
}

}  // namespace

int32_t FitInit(FitState& fit) {
  fit = FitState{};
  fit.maxDeviation = 20.0;
  fit.flatLimit = 0.0001;
  return 1;
}

int32_t FitSetTolerances(FitState& fit, double maxDeviation, double flatLimit) {
  fit.maxDeviation = maxDeviation;
  fit.flatLimit = flatLimit;
  return 1;
}

FitPoint BezierPoint(const BezierSegment& s, double t) {
  const double u = 1.0 - t;
  const double w0 = u * u * u, w1 = 3.0 * t * u * u, w2 = 3.0 * t * t * u, w3 = t * t * t;
  return {w0 * s.x0 + w1 * s.x1 + w2 * s.x2 + w3 * s.x3,
          w0 * s.y0 + w1 * s.y1 + w2 * s.y2 + w3 * s.y3};
}

double VectorAngle(double x, double y) {
  if (x == 0) return y >= 0 ? kPi / 2 : -kPi / 2;
  const double a = std::atan(y / x);
  return x < 0 ? a + kPi : a;
}

double AngleBetween(double ax, double ay, double bx, double by) {
  const double cross = ax * by - ay * bx;
  const double dot = ax * bx + ay * by;
  if (dot == 0) return cross >= 0 ? kPi / 2 : -kPi / 2;
  const double a = std::atan(cross / dot);
  return dot < 0 ? a + kPi : a;
}

// Where the two angles differ by more than this, atan2's error (a unit in
// the last place) cannot change the answer, and cosines are compared in its
// place: they change no faster than the angles.
constexpr double kSweepClear = 1e-9;
// Products of lengths outside this range lose the cosines to overflow or
// underflow: atan2 decides.
constexpr double kSweepNormLow = 1e-290, kSweepNormHigh = 1e290;

SweepTest::SweepTest(FitPoint b, FitPoint j, double sweep)
    : b_(b), size_(std::fabs(sweep)), lengthB_(Length(b.x, b.y)) {
  // The angle between b and j is the sweep, or a full turn less it: the
  // same cosine either way.
  const double normJ = lengthB_ * Length(j.x, j.y);
  cosSweep_ = normJ > kSweepNormLow && normJ < kSweepNormHigh ? (b.x * j.x + b.y * j.y) / normJ
                                                               : std::nan("");
}

bool SweepTest::Beyond(FitPoint q) const {
  const FitPoint b = b_;
  // The walk's own arithmetic, for directions too close to a tie to tell
  // otherwise (and for anything not finite).
  const auto byAngles = [&] { return std::fabs(std::atan2(q.y, q.x) - std::atan2(b.y, b.x)) > size_; };
  const double norm = lengthB_ * Length(q.x, q.y);
  if (!(norm > kSweepNormLow && norm < kSweepNormHigh) || std::isnan(cosSweep_)) return byAngles();
  // The unsigned angle between b and q, by its cosine.
  const double cosBQ = (b.x * q.x + b.y * q.y) / norm;
  // atan2's angles run from -pi to pi: the difference of two on either side
  // of the cut at pi is a full turn less the angle between them. It wraps
  // when the turn from the lower one (y below 0, by its sign) anticlockwise
  // to the upper one is more than half a turn.
  bool wraps = false;
  if (std::signbit(b.y) != std::signbit(q.y)) {
    const FitPoint lower = std::signbit(b.y) ? b : q, upper = std::signbit(b.y) ? q : b;
    const double turn = (lower.x * upper.y - lower.y * upper.x) / norm;
    if (turn < -kSweepClear)
      wraps = true;
    else if (!(turn > kSweepClear))
      return byAngles();
  }
  // Not wrapped the difference is the angle (at most half a turn), wrapped a
  // full turn less it (at least half a turn).
  if (size_ < kPi - kSweepClear) {
    if (wraps) return true;
  } else if (size_ > kPi + kSweepClear) {
    if (!wraps) return false;
  } else {
    return byAngles();
  }
  // Either way a larger difference is a smaller cosine when not wrapped and
  // a larger one when wrapped.
  const double lead = wraps ? cosBQ - cosSweep_ : cosSweep_ - cosBQ;
  if (lead > kSweepClear) return true;
  if (lead < -kSweepClear) return false;
  return byAngles();
}

namespace {

// Sweep of slot 3 from its centre, its direction and the junction (slot 2's end).
void SetSecondSweep(ArcBuffer& arcs) {
  const ArcRecord& a = arcs.slot[2];
  ArcRecord& b = arcs.slot[3];
  b.sweep = ArcSweep({a.endX - b.centerX, a.endY - b.centerY},
                     {b.endX - b.centerX, b.endY - b.centerY}, b.clockwise ? -1.0 : 1.0);
}

// MakeBiarc; the second sweep is left to the caller when withSecondSweep is
// false (the fit test needs only the first, and most tries fail).
int32_t BuildBiarc(const FitState& fit, ArcBuffer& arcs, bool withSecondSweep) {
  const FitPoint& A = fit.a;
  const FitPoint& B = fit.b;
  const FitPoint& C = fit.c;
  const FitPoint& D = fit.d;
  ArcRecord& first = arcs.slot[2];
  ArcRecord& second = arcs.slot[3];
  second.endX = C.x;
  second.endY = C.y;

  const FitPoint uAB = Unit({B.x - A.x, B.y - A.y});
  double L = Distance(B, C);
  if (L == 0) L = kZeroLength;
  const FitPoint uBC = {(C.x - B.x) / L, (C.y - B.y) / L};
  const FitPoint uCD = Unit({D.x - C.x, D.y - C.y});
  const FitPoint tB = Unit({(uAB.x + uBC.x) / 2, (uAB.y + uBC.y) / 2});
  const FitPoint tC = Unit({(uBC.x + uCD.x) / 2, (uBC.y + uCD.y) / 2});
  const FitPoint m1 = {(tB.x + uBC.x) / 2, (tB.y + uBC.y) / 2};
  const FitPoint m2 = {(uBC.x + tC.x) / 2, (uBC.y + tC.y) / 2};
  const double cr1 = tB.x * uBC.y - tB.y * uBC.x;
  const double cr2 = tC.x * uBC.y - tC.y * uBC.x;
  const double s = cr1 >= 0 ? 1.0 : -1.0;
  const double det = m1.x * m2.y - m2.x * m1.y;

  if (!(std::fabs(cr1 * cr2) >= fit.flatLimit)) return 0;

  FitPoint J, c1, c2;
  double r1, r2;
  if (cr1 * cr2 >= 0 || std::fabs(det) <= fit.flatLimit) {
    // The tangents lie on one side of the chord (or the bisectors are
    // parallel): build the junction from the angles.
    double phiB = VectorAngle(tB.x, tB.y);
    double phiC = VectorAngle(tC.x, tC.y);
    const double phi = VectorAngle(uBC.x, uBC.y);
    if (std::fabs(phiB - phi) > 1.5 * kPi) phiB += phi - phiB >= 0 ? kTwoPi : -kTwoPi;
    if (std::fabs(phiC - phi) > 1.5 * kPi) phiC += phi - phiC >= 0 ? kTwoPi : -kTwoPi;
    const double alpha = phi - phiB, beta = phi - phiC;
    const double gamma = (alpha + beta) / 2;
    // J lies at angle theta = phi - delta from B; sin(alpha) and sin(beta)
    // are the cross products already at hand, and the centres lie on the
    // normals of the unit tangents.
    const double delta = (alpha - beta) / 4;
    const double cosDelta = std::cos(delta), sinDelta = std::sin(delta);
    const double d = (L / 2) / cosDelta;
    const double sinGamma = std::sin(gamma);
    r1 = (L / 2) / (sinGamma + cr1);
    r2 = (-L / 2) / (cr2 + sinGamma);
    const FitPoint dirJ = {uBC.x * cosDelta + uBC.y * sinDelta, uBC.y * cosDelta - uBC.x * sinDelta};
    J = {B.x + d * dirJ.x, B.y + d * dirJ.y};
    c1 = {B.x - r1 * tB.y, B.y + r1 * tB.x};
    c2 = {C.x - r2 * tC.y, C.y + r2 * tC.x};
  } else {
    // The junction is where the bisector lines from B and C meet; each centre
    // is where the normal at its end meets the normal at J.
    const double k1 = m1.y * B.x - m1.x * B.y;
    const double k2 = m2.y * C.x - m2.x * C.y;
    J = {(m1.x * k2 - m2.x * k1) / det, (m1.y * k2 - m2.y * k1) / det};
    const double pB = tB.x * B.x + tB.y * B.y;
    const double pC = tC.x * C.x + tC.y * C.y;
    const double pJ = uBC.x * J.x + uBC.y * J.y;
    c1 = {(uBC.y * pB - tB.y * pJ) / cr1, (tB.x * pJ - uBC.x * pB) / cr1};
    c2 = {(uBC.y * pC - tC.y * pJ) / cr2, (tC.x * pJ - uBC.x * pC) / cr2};
    r1 = s * Distance(c1, J);
    r2 = s * Distance(c2, J);
  }

  const double sweep1 = ArcSweep({B.x - c1.x, B.y - c1.y}, {J.x - c1.x, J.y - c1.y}, r1);
  first = {c1.x, c1.y, std::fabs(r1), J.x, J.y, sweep1, r1 < 0 ? 1 : 0};
  second = {c2.x, c2.y, std::fabs(r2), C.x, C.y, 0.0, r2 < 0 ? 1 : 0};
  if (withSecondSweep) SetSecondSweep(arcs);
  return 1;
}

// An accepted piece of the walk: its stretch of the curve, its start point,
// kind (0 a line to the end of `second`, 1 a biarc) and slots; in a draft,
// whether it strays from its own stretch of the curve.
struct WalkPiece {
  double t0, t1;
  FitPoint start;
  int32_t kind;
  ArcRecord first, second;
  bool strays;
};

int PieceElements(const WalkPiece& p, curve_check::Element* els) {
  if (p.kind == 0) {
    els[0] = curve_check::Line(p.start, {p.second.endX, p.second.endY});
    return 1;
  }
  els[0] = curve_check::Arc(p.start, p.first);
  els[1] = curve_check::Arc({p.first.endX, p.first.endY}, p.second);
  return 2;
}

// Whether the piece and its stretch of the curve keep within `tolerance` of
// each other.
bool PieceKeepsTolerance(const BezierSegment& seg, const WalkPiece& p, double tolerance) {
  curve_check::Element els[2];
  const int n = PieceElements(p, els);
  return curve_check::PieceWithin(seg, p.t0, p.t1, els, n, tolerance);
}

// Whether a draft's pieces all keep to the tolerance: each of its own
// stretch of the curve or, where the curve runs near itself, of the curve
// and the chain as a whole.
bool DraftKeepsTolerance(const BezierSegment& seg, const std::vector<WalkPiece>& draft,
                         double tolerance) {
  std::vector<curve_check::ChainPiece> chain;
  for (size_t i = 0; i < draft.size(); ++i) {
    if (!draft[i].strays) continue;
    if (chain.empty()) {
      for (const WalkPiece& p : draft) {
        curve_check::ChainPiece c{p.t0, p.t1, {}, 0};
        c.count = PieceElements(p, c.el);
        chain.push_back(c);
      }
    }
    if (!(curve_check::ChainPieceDeviation(seg, chain, i, tolerance) <= tolerance)) return false;
  }
  return true;
}

}  // namespace

int32_t MakeBiarc(const FitState& fit, ArcBuffer& arcs) { return BuildBiarc(fit, arcs, true); }

namespace {

// FitPiece; with whole false only the quarter points are tested (a draft of
// the walk, whose pieces are checked as a whole when they are final).
int32_t TestPiece(FitState& fit, const BezierSegment& seg, ArcBuffer& arcs, bool whole) {
  fit.q3 = BezierPoint(seg, fit.t - fit.step / 4);
  fit.q2 = BezierPoint(seg, fit.t - fit.step / 2);
  fit.q1 = BezierPoint(seg, fit.t - 3 * fit.step / 4);
  const FitPoint* q[3] = {&fit.q1, &fit.q2, &fit.q3};
  const double tol = fit.maxDeviation;
  const FitPoint B = fit.b;
  for (;;) {
    // At the end of the segment the walk's phantom D stands.
    if (fit.t < 1.0) fit.d = BezierPoint(seg, std::fmin(fit.t + fit.nextStep, 1.0));
    const int32_t kind = BuildBiarc(fit, arcs, false);
    const FitPoint C = fit.c;
    bool fits = true;
    if (kind == 0) {
      for (int j = 1; j <= 3 && fits; ++j) {
        const FitPoint L = {B.x + j * (C.x - B.x) / 4, B.y + j * (C.y - B.y) / 4};
        fits = Within(Distance(*q[j - 1], L), tol);
      }
    } else {
      const ArcRecord& s1 = arcs.slot[2];
      const ArcRecord& s2 = arcs.slot[3];
      const FitPoint c1 = {s1.centerX, s1.centerY}, c2 = {s2.centerX, s2.centerY};
      const SweepTest onFirst({B.x - c1.x, B.y - c1.y}, {s1.endX - c1.x, s1.endY - c1.y}, s1.sweep);
      const double rad1 = Distance(B, c1), rad2 = Distance(C, c2);
      bool onSecond = false;
      for (int j = 0; j < 3 && fits; ++j) {
        const FitPoint Q = *q[j];
        // The reference point is the start (or end) turned about the centre
        // to the sample's angle, so its distance from the sample is radial.
        double off = 0;
        if (!onSecond) {
          if (onFirst.Beyond({Q.x - c1.x, Q.y - c1.y}))
            onSecond = true;
          else
            off = Distance(Q, c1) - rad1;
        }
        if (onSecond) off = Distance(Q, c2) - rad2;
        fits = Within(std::fabs(off), tol);
      }
    }
    if (fits) {
      if (kind == 1) SetSecondSweep(arcs);
      // The quarter points alone miss a curve that bulges between them or
      // runs back on itself: the whole piece must keep to the tolerance.
      if (whole) {
        const WalkPiece p{fit.t - fit.step, fit.t, fit.b, kind, arcs.slot[2], arcs.slot[3], false};
        fits = PieceKeepsTolerance(seg, p, fit.maxDeviation);
      }
    }
    if (fits) return kind + 1;
    if (fit.t >= 1.0) return 0;
    if (fit.nextStep <= fit.step / 2) return 0;
    // A nearer look-ahead point changes the tangent at C.
    fit.nextStep /= 2;
  }
}

}  // namespace

int32_t FitPiece(FitState& fit, const BezierSegment& seg, ArcBuffer& arcs) {
  return TestPiece(fit, seg, arcs, true);
}

namespace {

// The adaptive walk from P0 to P3. With `draft`, pieces pass on the
// quarter-point test, and each final piece is checked as a whole and kept in
// *draft; without it, every piece is checked as a whole when it is tried,
// and emitted.
void Walk(FitState& fit, BezierSegment& s, ArcBuffer& arcs, ArcEmitter emit,
          std::vector<WalkPiece>* draft) {
  const FitPoint P0 = {s.x0, s.y0}, P3 = {s.x3, s.y3};
  fit.t = 0;
  fit.step = 1.0;
  fit.nextStep = 0;
  fit.prevStep = 0;
  fit.b = P0;
  fit.c = P3;
  fit.a = fit.d = fit.savedA = fit.savedB = P0;
  PieceMode mode = PieceMode::kNormal;
  int32_t r = 0;
  int32_t previousKind = kPieceStraight;
  WalkPiece pending{};
  int tries = 0;
  while (fit.t < 1.0) {
    mode = PieceMode::kNormal;
    fit.nextStep = 0;
    double pieceStart;
    for (;;) {
      ++tries;
      pieceStart = fit.t;
      fit.t += fit.step;
      if (1.0 - fit.t <= kParamEps) fit.t = 1.0;
      if (fit.nextStep == 0) fit.nextStep = 1.0 - fit.t <= 2 * fit.step ? 1.0 - fit.t : 2 * fit.step;
      if (fit.t == 1.0) {
        fit.c = P3;
        fit.d = PhantomPoint(fit.b, fit.c, fit.c, fit.b, fit.a3);
      } else {
        fit.c = BezierPoint(s, fit.t);
      }
      if (pieceStart <= kParamEps) fit.a = PhantomPoint(fit.b, fit.c, fit.b, fit.c, fit.a0);

      r = TestPiece(fit, s, arcs, draft == nullptr);
      if (r == 0 && tries >= kMaxTries) {
        // Give up refining: the rest of the segment becomes one chord.
        fit.t = 1.0;
        fit.c = P3;
        arcs.slot[3].endX = P3.x;
        arcs.slot[3].endY = P3.y;
        r = 1;
        mode = PieceMode::kNormal;
        break;
      }
      if (r == 0 && fit.step <= kMinStep) {
        arcs.slot[3].endX = fit.c.x;
        arcs.slot[3].endY = fit.c.y;
        r = 1;
      }
      if (r == 0) {
        fit.t = pieceStart;
        if (mode == PieceMode::kRefit) {
          fit.step = fit.step * 3 / 4;
        } else {
          fit.step /= 2;
          if (fit.t > kParamEps) mode = PieceMode::kShortened;
        }
        fit.nextStep = 0;
        continue;
      }
      if (mode == PieceMode::kShortened) {
        // Fit the previous piece again with this shorter look-ahead, so that
        // its end tangent agrees with the new piece.
        mode = PieceMode::kRefit;
        fit.t = pieceStart;
        fit.nextStep = fit.step;
        fit.step = fit.prevStep;
        fit.t -= fit.prevStep;
        if (fit.t < 0) fit.t = 0;
        fit.a = fit.savedA;
        fit.b = fit.savedB;
        continue;
      }
      break;
    }
    // A refitted piece replaces the previous one, which was not yet emitted.
    if (pieceStart > kParamEps && mode != PieceMode::kRefit) {
      if (draft) {
        pending.strays = !PieceKeepsTolerance(s, pending, fit.maxDeviation);
        draft->push_back(pending);
      } else {
        emit(0, 2, previousKind, arcs, fit.work);
      }
    }
    pending = {pieceStart, fit.t, fit.b, r - 1, arcs.slot[2], arcs.slot[3], false};
    arcs.slot[0] = arcs.slot[2];
    arcs.slot[1] = arcs.slot[3];
    previousKind = r - 1;
    fit.savedA = fit.a;
    fit.savedB = fit.b;
    fit.a = fit.b;
    fit.b = fit.c;
    fit.c = fit.d;
    fit.prevStep = fit.step;
    fit.step = fit.nextStep;
  }
  if (draft) {
    pending.strays = !PieceKeepsTolerance(s, pending, fit.maxDeviation);
    draft->push_back(pending);
  } else {
    emit(2, 2, r - 1, arcs, fit.work);
  }
}

}  // namespace

int32_t FitSetMethod(FitState& fit, int32_t method) {
  fit.method = method == kFitTangent ? kFitTangent : kFitWalk;
  return 1;
}

int32_t FitCurve(FitState& fit, BezierSegment& s, ArcBuffer& arcs, ArcEmitter emit) {
  if (fit.method == kFitTangent) return FitCurveTangent(fit, s, arcs, emit);
  // No such coordinates come from the path store; a caller that has them
  // gets the parallel-tangents answer and draws chords or nothing.
  const double all[8] = {s.x0, s.x1, s.x2, s.x3, s.y0, s.y1, s.y2, s.y3};
  for (double v : all)
    if (!std::isfinite(v)) return 0;

  // Exact ties would give undefined angles below.
  const bool tie[6] = {s.x0 - s.x1 == 0, s.x0 - s.x3 == 0, s.x2 - s.x3 == 0,
                       s.y0 - s.y1 == 0, s.y0 - s.y3 == 0, s.y2 - s.y3 == 0};
  if (tie[0]) s.x0 += kNudge;
  if (tie[1]) s.x0 += kNudge;
  if (tie[2]) s.x2 += kNudge;
  if (tie[3]) s.y0 += kNudge;
  if (tie[4]) s.y0 += kNudge;
  if (tie[5]) s.y2 += kNudge;

  // End angles: the tangent turned by -90 degrees. The nudge alone leaves the
  // direction of a zero-length handle arbitrary (or, at large coordinates,
  // undefined), so such a handle borrows the direction of the next control point.
  const FitPoint P0 = {s.x0, s.y0}, P1 = {s.x1, s.y1}, P2 = {s.x2, s.y2}, P3 = {s.x3, s.y3};
  const FitPoint t0 = EndTangent(P0, P1, P2, P3, true);
  const FitPoint t3 = EndTangent(P3, P2, P1, P0, false);
  fit.a0 = Positive(std::atan2(-t0.x, t0.y));
  fit.a3 = Positive(std::atan2(-t3.x, t3.y));

  double sweep = fit.a3 - fit.a0;
  if (std::fabs(sweep) < kParallelSweep) return 0;
  if (sweep > kPi)
    sweep -= kTwoPi;
  else if (sweep < -kPi)
    sweep += kTwoPi;
  if (sweep < 0) {
    fit.a0 += kPi;
    fit.a3 += kPi;
  }

  if (TrySingleArc(fit, s, sweep, arcs, emit)) return 1;

  // The walk runs first as a draft on the quarter-point test alone, keeping
  // its pieces, each checked as a whole once it is final. A draft whose
  // pieces all keep to the tolerance is emitted as it stands. Otherwise the
  // walk runs again with every piece it tries checked as a whole. (A draft
  // also tries pieces that it fits again later and throws away; those need
  // not keep to the tolerance, and checking them at once would change
  // good pieces after them.)
  std::vector<WalkPiece> pieces;
  pieces.reserve(64);
  Walk(fit, s, arcs, emit, &pieces);
  if (DraftKeepsTolerance(s, pieces, fit.maxDeviation)) {
    for (size_t i = 0; i < pieces.size(); ++i) {
      // The last piece goes out from slots 2 and 3, the others from 0 and 1.
      const int first = i + 1 == pieces.size() ? 2 : 0;
      arcs.slot[0] = arcs.slot[first] = pieces[i].first;
      arcs.slot[1] = arcs.slot[first + 1] = pieces[i].second;
      emit(first, 2, pieces[i].kind, arcs, fit.work);
    }
    return 1;
  }
  Walk(fit, s, arcs, emit, nullptr);
  return 1;
}

int32_t CurveIsStraight(double startX, double startY, const PointRecord* point) {
  const double X0 = std::trunc(startX), Y0 = std::trunc(startY);
  const double x1 = point->x[0], y1 = point->y[0];
  const double x2 = point->x[1], y2 = point->y[1];
  const double x3 = point->x[2], y3 = point->y[2];
  const double g1 = Positive(std::atan2(X0 - x1, Y0 - y1));
  const double g2 = Positive(std::atan2(x1 - x2, y1 - y2));
  const double g3 = Positive(std::atan2(startX - x3, Y0 - y3));
  if (!(std::fabs(g3 - g2) <= kStraightAngle)) return 0;
  return std::fabs(g2 - g1) < kStraightAngle ? 1 : 0;
}
