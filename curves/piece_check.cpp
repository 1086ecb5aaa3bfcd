// The dense check of a fitted piece against its stretch of the cubic.
#include "curves/piece_check.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace curve_check {
namespace {

// Curve samples per piece, in the order they are tested: the middle first, so
// that a piece that fails (most tries of a fitter do) fails after a few.
constexpr int kSamples = 16;
constexpr int kOrder[kSamples - 1] = {8, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15};
// Points tested along each element: at eighths of its sweep or length.
constexpr int kElementPoints = 8;
constexpr double kElementStep = 1.0 / kElementPoints;
// What a piece that cannot be measured (NaN) deviates by.
constexpr double kBeyond = 1e300;
// Above this share of the tolerance a sample's neighbourhood is searched for
// a higher peak, in this many golden-section steps.
constexpr double kRefineAbove = 0.8;
constexpr int kPeakSteps = 10;
// Newton steps that move a curve point nearer to an element's point.
constexpr int kNewtonSteps = 3;
// Elements: each arc may bring a closing line to its given end.
constexpr int kMaxDrawn = 8;

struct Drawn {
  FitPoint start, end;  // a line's ends, an arc's drawn ends
  FitPoint centre;
  double radius, sweep;
  FitPoint bisector;  // sum of the unit vectors to the arc's two ends
  bool isArc;
  // An arc's ends seen from its centre, the sweep's sign, and whether the
  // sweep is at most half a turn: set once, read for every test point.
  FitPoint vs{}, ve{};
  double sign = 1;
  bool halfTurn = true;
};

double Length(double x, double y) { return std::sqrt(x * x + y * y); }
double Cross(FitPoint a, FitPoint b) { return a.x * b.y - a.y * b.x; }
double Dot(FitPoint a, FitPoint b) { return a.x * b.x + a.y * b.y; }
FitPoint Sub(FitPoint a, FitPoint b) { return {a.x - b.x, a.y - b.y}; }
double Distance2(FitPoint a, FitPoint b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// The distance from p to the segment ab; with kFoot, *foot is its nearest
// point.
template <bool kFoot = false>
double SegmentDistance(FitPoint p, FitPoint a, FitPoint b, FitPoint* foot = nullptr) {
  const FitPoint d = Sub(b, a), v = Sub(p, a);
  const double len2 = Dot(d, d);
  const double u = std::clamp(len2 > 0 ? Dot(v, d) / len2 : 0, 0.0, 1.0);
  if constexpr (kFoot) *foot = {a.x + u * d.x, a.y + u * d.y};
  return Length(v.x - u * d.x, v.y - u * d.y);
}

// Whether direction v from the centre lies within the arc's sweep. Inlined
// into both forms of Nearest: it is the heart of the check's inner loop.
[[gnu::always_inline]] inline bool InSweep(const Drawn& e, FitPoint v) {
  const double sgn = e.sign;
  const FitPoint vs = e.vs, ve = e.ve;
  // The unit vectors of the two ends add up to a vector inside the smaller
  // wedge between them: the sweep itself up to half a turn, beyond that the
  // part of the circle the arc leaves out.
  if (e.halfTurn)
    return Cross(vs, v) * sgn >= 0 && Cross(v, ve) * sgn >= 0 && Dot(v, e.bisector) >= 0;
  const bool inGap = Cross(ve, v) * sgn > 0 && Cross(v, vs) * sgn > 0 && Dot(v, e.bisector) > 0;
  return !inGap;
}

// The distance from p to element e; with kFoot, *foot is where on e the
// nearest point lies (the quick proof needs it, the dense check does not).
template <bool kFoot>
double Nearest(const Drawn& e, FitPoint p, FitPoint* foot) {
  if (!e.isArc) return SegmentDistance<kFoot>(p, e.start, e.end, foot);
  const FitPoint v = Sub(p, e.centre);
  // Within the arc's wedge the nearest point of the circle lies on the arc.
  if (InSweep(e, v)) {
    const double len = Length(v.x, v.y);
    if constexpr (kFoot)
      *foot = len > 0 ? FitPoint{e.centre.x + v.x * (e.radius / len), e.centre.y + v.y * (e.radius / len)}
                      : e.start;
    return std::fabs(len - e.radius);
  }
  const double ds = Length(p.x - e.start.x, p.y - e.start.y), de = Length(p.x - e.end.x, p.y - e.end.y);
  if constexpr (kFoot) *foot = de < ds ? e.end : e.start;
  return std::min(ds, de);
}

FitPoint DrawnPoint(const Drawn& e, double u) {
  if (!e.isArc) return {e.start.x + u * (e.end.x - e.start.x), e.start.y + u * (e.end.y - e.start.y)};
  const double a = u * e.sweep, c = std::cos(a), s = std::sin(a);
  const FitPoint v = Sub(e.start, e.centre);
  return {e.centre.x + v.x * c - v.y * s, e.centre.y + v.x * s + v.y * c};
}


// Samples of a stretch of the curve, its ends included, and how far the
// curve may stray from the chord between two neighbouring samples.
struct Samples {
  double ts[kSamples + 1];
  FitPoint qs[kSamples + 1];
  double sag;
};

// Distance from p to a curve point near sample k: Newton's method on the
// squared distance, held between the neighbouring samples. Any curve point
// gives an upper bound of the true distance, so a step that wanders only
// makes the check stricter, never looser.
double NearCurveDistance(const Cubic& c, const Samples& sm, int k, FitPoint p) {
  const double* ts = sm.ts;
  const double lo = ts[std::max(0, k - 1)], hi = ts[std::min(kSamples, k + 1)];
  double best = Length(sm.qs[k].x - p.x, sm.qs[k].y - p.y);
  double t = ts[k];
  for (int i = 0; i < kNewtonSteps; ++i) {
    const FitPoint q = c.At(t), d1 = c.D1(t), d2 = c.D2(t);
    const FitPoint w = Sub(q, p);
    const double f = Dot(w, d1), df = Dot(d1, d1) + Dot(w, d2);
    if (!(df > 0)) break;
    t = std::clamp(t - f / df, lo, hi);
    const FitPoint r = c.At(t);
    best = std::min(best, Length(r.x - p.x, r.y - p.y));
  }
  return best;
}

// An upper bound of the distance from p to the stretch, near enough to tell
// whether it is within `limit`: the nearest sample, found by walking from
// *near (test points come in the curve's order; updated), refined towards
// the curve point between its neighbours where it is not near enough, and
// where that still is not, the nearest of all samples refined.
double StretchDistance(const Cubic& c, const Samples& sm, FitPoint p, int* near, double limit) {
  double d2 = Distance2(sm.qs[*near], p);
  for (int step : {1, -1}) {
    for (int k = *near + step; k >= 0 && k <= kSamples; k += step) {
      const double e2 = Distance2(sm.qs[k], p);
      if (!(e2 < d2)) break;
      d2 = e2;
      *near = k;
    }
  }
  double d = std::sqrt(d2);
  if (d > kRefineAbove * limit) {
    // The chords on either side of the nearest sample, widened by the sag,
    // bound the distance from above; beyond the limit Newton looks closer.
    const int k = *near;
    double chord = d;
    if (k > 0) chord = std::min(chord, SegmentDistance(p, sm.qs[k - 1], sm.qs[k]) + sm.sag);
    if (k < kSamples) chord = std::min(chord, SegmentDistance(p, sm.qs[k], sm.qs[k + 1]) + sm.sag);
    d = chord;
    if (d > limit) d = std::min(d, NearCurveDistance(c, sm, k, p));
  }
  if (d <= limit) return d;
  for (int k = 0; k <= kSamples; ++k) {
    const double e2 = Distance2(sm.qs[k], p);
    if (e2 < d2) {
      d2 = e2;
      *near = k;
    }
  }
  return std::min({d, std::sqrt(d2), NearCurveDistance(c, sm, *near, p)});
}

// Whether an arc's circle, and so the arc, lies at least `d` from p. Squares
// only: most points lie near one element of a chain and well away from the
// other circles, which need no closer look then.
bool CircleAtLeast(const Drawn& e, FitPoint p, double d) {
  const double r2 = Distance2(p, e.centre);
  const double out = e.radius + d;
  if (r2 >= out * out) return true;
  const double in = e.radius - d;
  return in >= 0 && r2 <= in * in;
}

// The distance from q to the nearest of the elements; with kFoot, *which is
// that element and *foot its nearest point.
template <bool kFoot>
double NearestOfChain(FitPoint q, const Drawn* drawn, int n, int* which, FitPoint* foot) {
  double best = Nearest<kFoot>(drawn[0], q, foot);
  if constexpr (kFoot) *which = 0;
  for (int i = 1; i < n; ++i) {
    if (drawn[i].isArc && best <= 0x1p1000 && CircleAtLeast(drawn[i], q, best)) continue;
    FitPoint at;
    const double d = Nearest<kFoot>(drawn[i], q, &at);
    if (d < best) {
      best = d;
      if constexpr (kFoot) {
        *which = i;
        *foot = at;
      }
    }
  }
  return best;
}

double ChainDistance(FitPoint q, const Drawn* drawn, int n) {
  return NearestOfChain<false>(q, drawn, n, nullptr, nullptr);
}

double ChainDistance(const Cubic& c, double t, const Drawn* drawn, int n) {
  return ChainDistance(c.At(t), drawn, n);
}

// The largest value of f between parameters lo and hi, by golden-section
// search (f has one peak there when the samples are dense).
template <typename F>
double GoldenPeak(F f, double lo, double hi) {
  constexpr double g = 0.6180339887498949;
  double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
  double fa = f(a), fb = f(b);
  for (int i = 0; i < kPeakSteps; ++i) {
    if (fa > fb) {
      hi = b;
      b = a;
      fb = fa;
      a = hi - g * (hi - lo);
      fa = f(a);
    } else {
      lo = a;
      a = b;
      fa = fb;
      b = lo + g * (hi - lo);
      fb = f(b);
    }
  }
  return std::max(fa, fb);
}

// The elements as the device draws them: an arc whose drawn end misses its
// given end gets a closing line. Returns the count, or -1 for too many.
int Prepare(const Element* els, int count, Drawn* out) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const Element& e = els[i];
    if (n + 2 > kMaxDrawn) return -1;
    if (!e.isArc) {
      out[n++] = {e.start, e.end, {0, 0}, 0, 0, {0, 0}, false};
      continue;
    }
    Drawn a{e.start, e.start, e.centre, 0, e.sweep, {0, 0}, true};
    const FitPoint vs = Sub(e.start, e.centre);
    a.radius = Length(vs.x, vs.y);
    a.end = DrawnPoint(a, 1.0);
    const FitPoint ve = Sub(a.end, e.centre);
    if (a.radius > 0) a.bisector = {(vs.x + ve.x) / a.radius, (vs.y + ve.y) / a.radius};
    a.vs = vs;
    a.ve = ve;
    a.sign = e.sweep >= 0 ? 1.0 : -1.0;
    a.halfTurn = std::fabs(e.sweep) <= 3.14159265358979323846;
    out[n++] = a;
    // A closing line shorter than a billionth of the radius is rounding.
    if (Length(e.end.x - a.end.x, e.end.y - a.end.y) > 1e-9 * (1 + a.radius))
      out[n++] = {a.end, e.end, {0, 0}, 0, 0, {0, 0}, false};
  }
  return n;
}

}  // namespace

namespace {

// How far the curve may stray from the chord between neighbouring samples,
// `samples` equal steps of the stretch apart: between parameters a and b the
// curve lies within (b - a)^2 / 8 times the largest |B''| of its chord, and
// |B''| is largest at an end of the stretch (B'' is linear).
double Sag(const Cubic& cubic, double t0, double t1, int samples) {
  const FitPoint a = cubic.D2(t0), b = cubic.D2(t1);
  const double h = (t1 - t0) / samples;
  return h * h / 8 * std::max(Length(a.x, a.y), Length(b.x, b.y));
}

// The parameters of the samples and their sag.
void SetUp(const Cubic& cubic, double t0, double t1, Samples* sm) {
  for (int k = 0; k <= kSamples; ++k) sm->ts[k] = t0 + (t1 - t0) * k / kSamples;
  sm->sag = Sag(cubic, t0, t1, kSamples);
}

void Sample(const Cubic& cubic, double t0, double t1, Samples* sm) {
  SetUp(cubic, t0, t1, sm);
  for (int k = 0; k <= kSamples; ++k) sm->qs[k] = cubic.At(sm->ts[k]);
}

double Beyond(double d) { return std::isnan(d) ? kBeyond : d; }

// Close to the limit the deviation may peak between samples: the peak around
// every sample that is a local maximum above kRefineAbove of the limit, where
// ds holds the samples' deviations and near(k, t) measures the curve at a
// parameter t beside sample k. Returns the largest of worst and the peaks,
// or the first peak beyond the limit.
template <typename Near>
double WithPeaks(const double* ts, const double* ds, double limit, double worst, Near near) {
  for (int k = 1; k < kSamples; ++k) {
    if (ds[k] <= kRefineAbove * limit || ds[k] < ds[k - 1] || ds[k] < ds[k + 1]) continue;
    const double peak = GoldenPeak([&](double t) { return near(k, t); }, ts[k - 1], ts[k + 1]);
    if (!(peak <= limit)) return Beyond(peak);
    worst = std::max(worst, peak);
  }
  return worst;
}

// The largest distance of the stretch's samples (and the peaks near them)
// from the drawn elements; once one is beyond `limit`, that one.
double CurveToElements(const Cubic& cubic, Samples& sm, const Drawn* drawn, int n, double limit,
                       bool sampled) {
  double ds[kSamples + 1];
  double worst = 0;
  // Inner samples from the middle outwards, so that a piece that fails (most
  // tries of a fitter do) fails after a few.
  for (int k : kOrder) {
    if (!sampled) sm.qs[k] = cubic.At(sm.ts[k]);
    ds[k] = ChainDistance(sm.qs[k], drawn, n);
    if (!(ds[k] <= limit)) return Beyond(ds[k]);
    worst = std::max(worst, ds[k]);
  }
  for (int end : {0, kSamples}) {
    if (!sampled) sm.qs[end] = cubic.At(sm.ts[end]);
    ds[end] = ChainDistance(sm.qs[end], drawn, n);
    if (!(ds[end] <= limit)) return Beyond(ds[end]);
    worst = std::max(worst, ds[end]);
  }
  return WithPeaks(sm.ts, ds, limit, worst, [&](int, double t) { return ChainDistance(cubic, t, drawn, n); });
}

// Test points at equal turns (or equal steps) along element e, in order, its
// end included: the joint of two arcs need not lie on the curve, and it can
// stand out further than the points beside it. With `start`, the element's
// start too (the chain's first).
template <typename Visit>
bool ForTestPoints(const Drawn& e, bool start, Visit visit) {
  if (start && !visit(e.start)) return false;
  const double turn = e.isArc ? e.sweep * kElementStep : 0;
  const double c = std::cos(turn), sn = std::sin(turn);
  FitPoint v = Sub(e.start, e.centre);
  for (int j = 1; j < kElementPoints; ++j) {
    FitPoint p;
    if (e.isArc) {
      v = {v.x * c - v.y * sn, v.x * sn + v.y * c};
      p = {e.centre.x + v.x, e.centre.y + v.y};
    } else {
      const double u = j * kElementStep;
      p = {e.start.x + u * (e.end.x - e.start.x), e.start.y + u * (e.end.y - e.start.y)};
    }
    if (!visit(p)) return false;
  }
  return visit(e.end);
}

}  // namespace

namespace {

// PieceDeviation of elements already prepared (n > 0).
double DrawnDeviation(const Cubic& cubic, double t0, double t1, const Drawn* drawn, int n,
                      double limit) {
  Samples sm;
  SetUp(cubic, t0, t1, &sm);
  double worst = CurveToElements(cubic, sm, drawn, n, limit, false);
  if (!(worst <= limit)) return worst;
  // The elements near the curve.
  int near = 0;
  for (int i = 0; i < n; ++i) {
    const bool within = ForTestPoints(drawn[i], i == 0, [&](FitPoint p) {
      const double d = StretchDistance(cubic, sm, p, &near, limit);
      worst = std::max(worst, Beyond(d));
      return d <= limit;
    });
    if (!within) return worst;
  }
  return worst;
}

}  // namespace

double PieceDeviation(const BezierSegment& seg, double t0, double t1, const Element* els,
                      int count, double limit) {
  Drawn drawn[kMaxDrawn];
  const int n = Prepare(els, count, drawn);
  if (n <= 0) return kBeyond;
  return DrawnDeviation(Cubic(seg), t0, t1, drawn, n, limit);
}

double ChainPieceDeviation(const BezierSegment& seg, const std::vector<ChainPiece>& chain,
                           size_t which, double limit) {
  if (which >= chain.size()) return kBeyond;
  std::vector<Drawn> all(kMaxDrawn * chain.size());
  std::vector<Samples> stretches(chain.size());
  const Cubic cubic(seg);
  int n = 0, own = 0, ownCount = 0;
  for (size_t j = 0; j < chain.size(); ++j) {
    const int m = Prepare(chain[j].el, chain[j].count, all.data() + n);
    if (m <= 0) return kBeyond;
    if (j == which) {
      own = n;
      ownCount = m;
    }
    n += m;
    Sample(cubic, chain[j].t0, chain[j].t1, &stretches[j]);
  }
  // The piece's stretch of the curve near any element of the chain.
  double worst = CurveToElements(cubic, stretches[which], all.data(), n, limit, true);
  if (!(worst <= limit)) return worst;
  // The piece's elements near its own stretch, or else near any other.
  int near = 0;
  for (int i = own; i < own + ownCount; ++i) {
    const bool within = ForTestPoints(all[i], i == own, [&](FitPoint p) {
      double d = StretchDistance(cubic, stretches[which], p, &near, limit);
      for (size_t j = 0; j < chain.size() && !(d <= limit); ++j) {
        int k = 0;
        if (j != which) d = std::min(d, StretchDistance(cubic, stretches[j], p, &k, limit));
      }
      worst = std::max(worst, Beyond(d));
      return d <= limit;
    });
    if (!within) return worst;
  }
  return worst;
}

namespace {

// The fast measure for chains that join without a kink. Each element is
// seen from its own wedge: for an arc the cone from its centre between the
// rays to its ends (an arc of less than half a turn), for a line the strip
// between the normals at its ends. A curve point in an element's wedge lies
// at |g| from it, g being its distance from the circle (or the line's
// normal distance). Where the stretch's samples run through the wedges in
// order from the chain's start to its end, the curve crosses every ray (or
// normal) of every element on the way, at a point |g| from it: so the
// largest |g| along the curve bounds the deviation both ways, and no points
// along the elements need measuring.
struct Wedge {
  bool isArc;
  FitPoint a, b;   // ends
  FitPoint c;      // an arc's centre
  FitPoint vs, ve; // an arc's ends from its centre
  double r, sgn;   // an arc's radius and turn (+1 left)
  FitPoint u;      // a line's unit direction
};

// Sets up the wedge of element e; false when the element is one the fast
// measure does not take (half a turn or more, no length). An arc's sweep is
// read for its sign only: it ends at its given end.
bool MakeWedge(const Element& e, Wedge* w) {
  w->isArc = e.isArc;
  w->a = e.start;
  w->b = e.end;
  if (!e.isArc) {
    const double len = Length(e.end.x - e.start.x, e.end.y - e.start.y);
    if (!(len > 0)) return false;
    w->u = {(e.end.x - e.start.x) / len, (e.end.y - e.start.y) / len};
    return true;
  }
  w->c = e.centre;
  w->vs = Sub(e.start, e.centre);
  w->ve = Sub(e.end, e.centre);
  w->r = Length(w->vs.x, w->vs.y);
  w->sgn = std::signbit(e.sweep) ? -1.0 : 1.0;
  // The end on the circle, and less than half a turn from the start.
  const double miss = Dot(w->ve, w->ve) - w->r * w->r;
  return w->r > 0 && std::fabs(miss) <= 2e-9 * (1 + w->r) * w->r && Cross(w->vs, w->ve) * w->sgn > 0;
}

// The direction of travel at an element's start or end, of the length of
// its radius (1 for a line).
FitPoint Heading(const Wedge& w, bool atEnd) {
  if (!w.isArc) return w.u;
  const FitPoint v = atEnd ? w.ve : w.vs;
  return {-v.y * w.sgn, v.x * w.sgn};
}

// Where q lies against the wedge: before its start (-1), inside (0) or past
// its end (1); 2 for neither (beside the start and the end at once).
[[gnu::always_inline]] inline int Side(const Wedge& w, FitPoint q) {
  bool afterStart, beforeEnd;
  if (w.isArc) {
    const FitPoint v = Sub(q, w.c);
    afterStart = Cross(w.vs, v) * w.sgn >= 0;
    beforeEnd = Cross(v, w.ve) * w.sgn >= 0;
  } else {
    afterStart = Dot(Sub(q, w.a), w.u) >= 0;
    beforeEnd = Dot(Sub(q, w.b), w.u) <= 0;
  }
  if (afterStart && beforeEnd) return 0;
  if (afterStart) return 1;
  if (beforeEnd) return -1;
  return 2;
}

// |g|: q's distance from the element's circle, or from its line.
[[gnu::always_inline]] inline double Gap(const Wedge& w, FitPoint q) {
  if (w.isArc) return std::fabs(Length(q.x - w.c.x, q.y - w.c.y) - w.r);
  return std::fabs(Cross(w.u, Sub(q, w.a)));
}

// A joint without a kink: the directions agree to within this (radians; a
// nearly straight arc drawn as a line turns by a few millionths).
constexpr double kSmoothJoint = 1e-5;
// Chain elements the fast measure takes.
constexpr int kMaxWedges = 2;
// What JoinedDeviation returns for a chain it does not take.
constexpr double kNotTaken = -1;

}  // namespace

double JoinedDeviation(const Cubic& cubic, double t0, double t1, const Element* els, int count,
                       double limit) {
  Wedge w[kMaxWedges];
  if (count < 1 || count > kMaxWedges) return kNotTaken;
  for (int i = 0; i < count; ++i)
    if (!MakeWedge(els[i], &w[i])) return kNotTaken;
  if (count == 2) {
    const FitPoint h0 = Heading(w[0], true), h1 = Heading(w[1], false);
    const double lengths = (w[0].isArc ? w[0].r : 1) * (w[1].isArc ? w[1].r : 1);
    if (!(Dot(h0, h1) > 0 && std::fabs(Cross(h0, h1)) <= kSmoothJoint * lengths)) return kNotTaken;
  }
  // The chain runs from the curve's point at t0 to its point at t1.
  const FitPoint first = els[0].start, last = els[count - 1].end;
  {
    const FitPoint p0 = cubic.At(t0), p1 = cubic.At(t1);
    const double near = 1e-9 * (1 + std::fabs(p0.x) + std::fabs(p0.y) + std::fabs(p1.x) + std::fabs(p1.y));
    if (!(Distance2(p0, first) <= near * near && Distance2(p1, last) <= near * near)) return kNotTaken;
  }
  // Every sample's element (the one whose wedge holds it) and its |g| from
  // it; the middle first, so that most pieces that fail, fail early.
  double ts[kSamples + 1];
  FitPoint qs[kSamples + 1];
  int owner[kSamples + 1];
  double ds[kSamples + 1];
  for (int k = 0; k <= kSamples; ++k) ts[k] = t0 + (t1 - t0) * k / kSamples;
  qs[0] = first;
  qs[kSamples] = last;
  owner[0] = 0;
  owner[kSamples] = count - 1;
  ds[0] = ds[kSamples] = 0;
  for (int k : kOrder) {
    const FitPoint q = qs[k] = cubic.At(ts[k]);
    int side = Side(w[0], q);
    owner[k] = 0;
    if (side == 1 && count == 2) {
      side = Side(w[1], q);
      owner[k] = 1;
    }
    if (side != 0) {
      // Beside every wedge: beyond the limit from both circles (or lines)
      // fails; anything else is left to the dense check.
      double nearest = kBeyond;
      for (int i = 0; i < count; ++i) nearest = std::min(nearest, Gap(w[i], q));
      return nearest <= limit ? kNotTaken : Beyond(nearest);
    }
    // Beyond the limit from its own element: a lower bound where that is the
    // nearer one, and a piece that only the other element keeps near the
    // curve is one to shorten anyway.
    ds[k] = Gap(w[owner[k]], q);
    if (!(ds[k] <= limit)) return Beyond(ds[k]);
  }
  // The elements in the chain's order, each reached.
  for (int k = 1; k <= kSamples; ++k)
    if (owner[k] < owner[k - 1]) return kNotTaken;
  // Where the chain passes from one element to the next between two
  // samples, each of the two stands for both elements.
  for (int k = 0; k < kSamples; ++k) {
    if (owner[k] == owner[k + 1]) continue;
    ds[k] = std::max(ds[k], Gap(w[1], qs[k]));
    ds[k + 1] = std::max(ds[k + 1], Gap(w[0], qs[k + 1]));
    if (!(ds[k] <= limit)) return Beyond(ds[k]);
    if (!(ds[k + 1] <= limit)) return Beyond(ds[k + 1]);
  }
  double worst = 0;
  for (int k = 0; k <= kSamples; ++k) worst = std::max(worst, ds[k]);
  // Beside the joint |g| of both elements.
  return WithPeaks(ts, ds, limit, worst, [&](int k, double t) {
    const FitPoint q = cubic.At(t);
    return owner[k - 1] != owner[k + 1] ? std::max(Gap(w[0], q), Gap(w[1], q)) : Gap(w[owner[k]], q);
  });
}

namespace {

// A quick proof that a piece keeps to the tolerance, for pieces well inside
// it (most pieces of the walk are): a few curve samples q, the points p of
// the elements nearest to them (their feet), and a bound for everything in
// between, both ways.
//
// Between neighbouring samples q and q' the curve lies within the sag of
// the chord qq' (at equal shares of the parameter), and the chord within
// max(|q - p|, |q' - p'|) of the segment pp' (at equal shares). The
// elements' stretch from p to p' lies near pp' too: on one element, within
// the sagitta of the chord pp' (an arc of at most half a turn; 0 on a line);
// across a joint J between two neighbouring elements, within the height of J
// over pp' plus the larger sagitta of the chords pJ and Jp'. Each of these
// holds in both directions, so the largest sum over the neighbouring pairs
// bounds the deviation both ways. The ends of the chain are tied to the
// curve's ends as feet of the first and last sample. Anything the proof
// cannot take (feet two elements apart, an arc of more than half a turn) is
// left to the dense check.
constexpr int kProofSamples = 8;

struct FootPoint {
  FitPoint at;
  double gap;   // distance from its sample
  int element;  // which drawn element it lies on
  double sag;   // the curve's sag between its sample and the next one's
};

// The sagitta of the chord ab of an arc (0 for a line).
double Sagitta(const Drawn& e, FitPoint a, FitPoint b) {
  if (!e.isArc) return 0;
  const double half2 = Distance2(a, b) / 4, r = e.radius;
  if (!(half2 <= r * r)) return kBeyond;
  return r - std::sqrt(r * r - half2);
}

// The bound for the stretch between two neighbouring feet, or kBeyond.
double PairBound(const Drawn* drawn, const FootPoint& a, const FootPoint& b) {
  const double gaps = std::max(a.gap, b.gap) + a.sag;
  if (a.element == b.element) {
    const Drawn& e = drawn[a.element];
    if (e.isArc && !e.halfTurn) return kBeyond;
    return gaps + Sagitta(e, a.at, b.at);
  }
  const int lo = std::min(a.element, b.element), hi = std::max(a.element, b.element);
  if (hi != lo + 1) return kBeyond;
  const Drawn& first = drawn[lo];
  const Drawn& second = drawn[hi];
  if ((first.isArc && !first.halfTurn) || (second.isArc && !second.halfTurn)) return kBeyond;
  const FitPoint j = first.end;
  const FootPoint& onFirst = a.element == lo ? a : b;
  const FootPoint& onSecond = a.element == lo ? b : a;
  const double height = SegmentDistance(j, a.at, b.at);
  return gaps + height +
         std::max(Sagitta(first, onFirst.at, j), Sagitta(second, j, onSecond.at));
}

enum class Proof { kWithin, kBeyond, kOpen };

// Within: proven. Beyond: a sample lies beyond the tolerance (one the dense
// check takes too). Open: the dense check decides.
Proof ProvenWithin(const Cubic& cubic, double t0, double t1, const Drawn* drawn, int n,
                   double tolerance) {
  const double sag = Sag(cubic, t0, t1, kProofSamples);
  // The chain's start and end, then every sample's foot, in order.
  FootPoint feet[kProofSamples + 3];
  int m = 0;
  for (int k = 0; k <= kProofSamples; ++k) {
    const FitPoint q = cubic.At(t0 + (t1 - t0) * k / kProofSamples);
    int element = 0;
    FitPoint at;
    const double d = NearestOfChain<true>(q, drawn, n, &element, &at);
    if (!(d <= tolerance)) return Proof::kBeyond;
    if (k == 0)
      feet[m++] = {drawn[0].start, Length(q.x - drawn[0].start.x, q.y - drawn[0].start.y), 0, 0};
    feet[m++] = {at, d, element, k < kProofSamples ? sag : 0.0};
    if (k == kProofSamples)
      feet[m++] = {drawn[n - 1].end, Length(q.x - drawn[n - 1].end.x, q.y - drawn[n - 1].end.y),
                   n - 1, 0};
  }
  for (int i = 0; i + 1 < m; ++i)
    if (!(PairBound(drawn, feet[i], feet[i + 1]) <= tolerance)) return Proof::kOpen;
  return Proof::kWithin;
}

}  // namespace

bool PieceWithin(const BezierSegment& seg, double t0, double t1, const Element* els, int count,
                 double tolerance) {
  Drawn drawn[kMaxDrawn];
  const int n = Prepare(els, count, drawn);
  if (n <= 0) return false;
  const Cubic cubic(seg);
  // The proof's samples are every other one of the dense check's, at the
  // same parameters: a sample beyond the tolerance fails both.
  switch (ProvenWithin(cubic, t0, t1, drawn, n, tolerance)) {
    case Proof::kWithin:
      return true;
    case Proof::kBeyond:
      return false;
    case Proof::kOpen:
      break;
  }
  return DrawnDeviation(cubic, t0, t1, drawn, n, tolerance) <= tolerance;
}

}  // namespace curve_check
