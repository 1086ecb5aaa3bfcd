// Line and curve crossings of the cut lines, and cutting curves there.
#include "panels/split_geometry.h"

#include <cmath>
#include <cstdlib>

namespace panels {
namespace {

constexpr float kDoubleRootLimit = 1e-5f;
// Bisection stops once the ends are this close in value ...
constexpr float kBisectCloseEnough = 1.0f;
// ... or after this many halvings: on a steep curve with large coordinates
// adjacent floats of t can still be more than a unit apart.
constexpr int kMaxHalvings = 64;
constexpr int32_t kSnapDistance = 2;

int32_t ClampToInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Truncation toward zero that cannot overflow (NaN gives 0).
int64_t TruncToInt64(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 9.2e18f) return INT64_MAX;
  if (f <= -9.2e18f) return INT64_MIN;
  return static_cast<int64_t>(f);
}

float Eval(const PowerForm& f, float t) {
  const float a3 = static_cast<float>(f.a3), a2 = static_cast<float>(f.a2);
  const float a1 = static_cast<float>(f.a1), a0 = static_cast<float>(f.a0);
  return ((a3 * t + a2) * t + a1) * t + a0;
}

int Side(float value, float c) {
  if (value < c) return -1;
  if (value > c) return 1;
  return 0;
}

float Lerp(float a, float b, float t) {
  return (1.0f - t) * a + t * b;
}

// de Casteljau on one coordinate; the ends are taken over exactly.
void SplitValues(const int32_t p[4], float t, int32_t left[4], int32_t right[4]) {
  const float p0 = static_cast<float>(p[0]), p1 = static_cast<float>(p[1]);
  const float p2 = static_cast<float>(p[2]), p3 = static_cast<float>(p[3]);
  const float p01 = Lerp(p0, p1, t), p12 = Lerp(p1, p2, t), p23 = Lerp(p2, p3, t);
  const float p012 = Lerp(p01, p12, t), p123 = Lerp(p12, p23, t);
  const int32_t mid = RoundHalfTowardZero(Lerp(p012, p123, t));
  left[0] = p[0];
  left[1] = RoundHalfTowardZero(p01);
  left[2] = RoundHalfTowardZero(p012);
  left[3] = mid;
  right[0] = mid;
  right[1] = RoundHalfTowardZero(p123);
  right[2] = RoundHalfTowardZero(p23);
  right[3] = p[3];
}

}  // namespace

int32_t RoundHalfTowardZero(float value) {
  const float whole = std::trunc(value);
  const float rest = value - whole;
  int64_t n = TruncToInt64(whole);
  if (rest > 0.5f) ++n;
  if (rest < -0.5f) --n;
  return ClampToInt32(n);
}

UV LineCross(UV a, UV b, int32_t c) {
  int64_t u;
  if (a.v == b.v) {
    u = (static_cast<int64_t>(a.u) + b.u) / 2;
  } else if (a.u == b.u) {
    u = a.u;
  } else {
    const float s = static_cast<float>(static_cast<int64_t>(b.u) - a.u) /
                    static_cast<float>(static_cast<int64_t>(b.v) - a.v);
    const float back = static_cast<float>(static_cast<int64_t>(b.v) - c) * s;
    const int64_t step = TruncToInt64(back);
    // A float step beyond int64 only comes with a line that misses c by far.
    u = (step == INT64_MIN || step == INT64_MAX) ? a.u : b.u - step;
  }
  return UV{ClampToInt32(u), c};
}

int32_t LineCrossY(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t c) {
  return LineCross(UV{ax, ay}, UV{bx, by}, c).u;
}

int32_t LineCrossX(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t c) {
  return LineCross(UV{ay, ax}, UV{by, bx}, c).u;
}

PowerForm BezierPowerForm(const int32_t p[4]) {
  const int64_t p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3];
  return PowerForm{p0, 3 * (p1 - p0), 3 * (p2 - 2 * p1 + p0), p3 - 3 * p2 + 3 * p1 - p0};
}

int DerivativeRoots(const PowerForm& f, float roots[2]) {
  const int64_t ai = 3 * f.a3, bi = 2 * f.a2, ci = f.a1;
  int count = 0;
  auto take = [&](float t) {
    if (t >= 0.0f && t <= 1.0f) roots[count++] = t;
  };
  if (ai == 0) {
    if (bi != 0) take(-static_cast<float>(ci) / static_cast<float>(bi));
    return count;
  }
  const float a = static_cast<float>(ai), b = static_cast<float>(bi), c = static_cast<float>(ci);
  const float p = (b / a) / 2.0f;
  const float d = p * p - c / a;
  if (std::fabs(d) <= kDoubleRootLimit) {
    take(-p);
  } else if (d > kDoubleRootLimit) {
    const float r = std::sqrt(d);
    take(-p - r);
    take(-p + r);
  }
  return count;
}

int BisectCrossing(const PowerForm& f, int32_t c, float ta, float tb, float* t) {
  const float line = static_cast<float>(c);
  float ya = Eval(f, ta), yb = Eval(f, tb);
  const int sa = Side(ya, line), sb = Side(yb, line);
  if (sa == 0 || sb == 0 || sa == sb) return 0;
  // An interval whose ends are already close enough gives its midpoint.
  float tm = (ta + tb) / 2.0f;
  for (int i = 0; i < kMaxHalvings && std::fabs(ya - yb) > kBisectCloseEnough; ++i) {
    tm = (ta + tb) / 2.0f;
    if (tm == ta || tm == tb) break;
    const float ym = Eval(f, tm);
    // A midpoint exactly on the line is the crossing; taken as an end of the
    // interval it would never change sign again, and the halving would run
    // off to the far end.
    if (Side(ym, line) == 0) break;
    if (Side(ya, line) * Side(ym, line) < 0) {
      tb = tm;
      yb = ym;
    } else {
      ta = tm;
      ya = ym;
    }
  }
  *t = tm;
  return 1;
}

CurveCrossing CurveCrossings(const Piece& piece, int32_t c) {
  const PowerForm f = BezierPowerForm(piece.v);
  float roots[2];
  const int n = DerivativeRoots(f, roots);
  float bounds[4] = {0.0f};
  int b = 1;
  for (int i = 0; i < n; ++i) bounds[b++] = roots[i];
  bounds[b++] = 1.0f;
  CurveCrossing result{0, 1.0f};
  auto take = [&](float t) {
    if (result.count == 0) result.t = t;
    ++result.count;
  };
  const float line = static_cast<float>(c);
  for (int i = 0; i + 1 < b; ++i) {
    float t;
    if (BisectCrossing(f, c, bounds[i], bounds[i + 1], &t)) take(t);
    // A curve can pass the line exactly at a turning point of its slope (a
    // flat inflection); neither stretch beside it sees a change of sign.
    if (i + 2 < b && Eval(f, bounds[i + 1]) == line &&
        Side(Eval(f, bounds[i]), line) * Side(Eval(f, bounds[i + 2]), line) < 0) {
      take(bounds[i + 1]);
    }
  }
  return result;
}

void SplitBezier(const Piece& piece, float t, Piece* left, Piece* right) {
  SplitValues(piece.u, t, left->u, right->u);
  SplitValues(piece.v, t, left->v, right->v);
}

void SnapToLine(Piece* left, Piece* right, int32_t c) {
  if (std::llabs(static_cast<int64_t>(left->v[3]) - c) < kSnapDistance) {
    left->v[3] = c;
    right->v[0] = c;
  }
}

}  // namespace panels
