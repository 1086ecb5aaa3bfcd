// Outline geometry: affine maps, arc piece counts, and the last step into
// whole data units.
#include "import/outline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "import/import.h"

namespace svgimport {
namespace {

// Records hold at most this many points; longer outlines go on in a new one.
constexpr size_t kMaxPointsPerRecord = 65535;
// Path values are int16: records past this share the last value.
constexpr int kMaxPathValue = 32767;

// Bound of the radial error of one cubic piece on a unit circle, over the
// sixth power of its sweep (the pieces match the arc's tangents at both ends).
constexpr double kArcErrorPerSweep6 = 1.35e-4;
constexpr int kMaxArcPieces = 4096;

// Widens [lo, hi] by the extent of one coordinate of a cubic segment.
void CubicExtent(double p0, double p1, double p2, double p3, double* lo, double* hi) {
  auto widen = [&](double v) {
    *lo = std::min(*lo, v);
    *hi = std::max(*hi, v);
  };
  widen(p0);
  widen(p3);
  // Roots of the derivative: a t^2 + b t + c.
  const double a = -p0 + 3 * p1 - 3 * p2 + p3;
  const double b = 2 * (p0 - 2 * p1 + p2);
  const double c = p1 - p0;
  auto at = [&](double t) {
    if (t <= 0 || t >= 1) return;
    const double u = 1 - t;
    widen(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
  };
  if (std::fabs(a) < 1e-12) {
    if (std::fabs(b) > 1e-12) at(-c / b);
    return;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return;
  const double s = std::sqrt(disc);
  at((-b + s) / (2 * a));
  at((-b - s) / (2 * a));
}

struct Box {
  double left = std::numeric_limits<double>::infinity();
  double bottom = std::numeric_limits<double>::infinity();
  double right = -std::numeric_limits<double>::infinity();
  double top = -std::numeric_limits<double>::infinity();
  bool empty() const { return left > right; }
};

// The box of a run of segments; curves count with their true extent.
template <typename Point>
void Widen(Box* box, double prevX, double prevY, char kind, const Point& x, const Point& y) {
  if (kind == 'C') {
    CubicExtent(prevX, x[0], x[1], x[2], &box->left, &box->right);
    CubicExtent(prevY, y[0], y[1], y[2], &box->bottom, &box->top);
  } else {
    box->left = std::min<double>(box->left, x[0]);
    box->right = std::max<double>(box->right, x[0]);
    box->bottom = std::min<double>(box->bottom, y[0]);
    box->top = std::max<double>(box->top, y[0]);
  }
}

}  // namespace

Affine Compose(const Affine& o, const Affine& i) {
  Affine r;
  r.a = o.a * i.a + o.c * i.b;
  r.b = o.b * i.a + o.d * i.b;
  r.c = o.a * i.c + o.c * i.d;
  r.d = o.b * i.c + o.d * i.d;
  r.e = o.a * i.e + o.c * i.f + o.e;
  r.f = o.b * i.e + o.d * i.f + o.f;
  return r;
}

void Apply(const Affine& m, double x, double y, double* outX, double* outY) {
  *outX = m.a * x + m.c * y + m.e;
  *outY = m.b * x + m.d * y + m.f;
}

double LargestScale(const Affine& m) {
  const double s = m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d;
  const double det = m.a * m.d - m.b * m.c;
  const double root = std::sqrt(std::max(0.0, s * s - 4 * det * det));
  return std::sqrt((s + root) / 2);
}

int ArcPieces(double radiusUnits, double sweep) {
  sweep = std::fabs(sweep);
  if (!(radiusUnits > 0) || !(sweep > 0) || !std::isfinite(radiusUnits) || !std::isfinite(sweep))
    return 1;
  double step = std::pow(kArcTolerance / (kArcErrorPerSweep6 * radiusUnits), 1.0 / 6.0);
  step = std::min(step, M_PI / 2);
  const double pieces = std::ceil(sweep / step);
  return static_cast<int>(std::clamp(pieces, 1.0, static_cast<double>(kMaxArcPieces)));
}

bool ToPathImages(const OutlineSet& outlines, double pageHeightPx, bool fit,
                  std::vector<plottext::PathImage>* paths, std::string* error) {
  paths->clear();
  const bool pageKnown = pageHeightPx > 0;
  const double flip = pageKnown ? pageHeightPx : 0;
  // Page pixels (y down) to data units (y up), before rounding.
  auto toUnits = [&](double x, double y, double* ux, double* uy) {
    *ux = x * kUnitsPerPixel;
    *uy = (flip - y) * kUnitsPerPixel;
  };

  double shiftX = 0, shiftY = 0;
  if (fit || !pageKnown) {
    Box box;
    double px = 0, py = 0;
    for (const Segment& s : outlines.segments) {
      double ux[3], uy[3];
      const int n = s.kind == 'C' ? 3 : 1;
      for (int i = 0; i < n; ++i) toUnits(s.x[i], s.y[i], &ux[i], &uy[i]);
      Widen(&box, px, py, s.kind, ux, uy);
      px = ux[n - 1];
      py = uy[n - 1];
    }
    if (!box.empty() && std::isfinite(box.left) && std::isfinite(box.bottom)) {
      shiftX = -box.left;
      shiftY = -box.bottom;
    }
  }

  auto round = [&](double v, int32_t* out) {
    if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) {
      *error = "the drawing reaches beyond 10 km from its origin (absurd size or transform)";
      return false;
    }
    *out = static_cast<int32_t>(std::llround(v));
    return true;
  };

  const size_t elements = outlines.elementStarts.size();
  for (size_t e = 0; e < elements; ++e) {
    const size_t from = outlines.elementStarts[e];
    const size_t to = e + 1 < elements ? outlines.elementStarts[e + 1] : outlines.segments.size();
    if (from == to) continue;
    plottext::PathImage* path = nullptr;
    int32_t lastX = 0, lastY = 0;
    for (size_t i = from; i < to; ++i) {
      const Segment& s = outlines.segments[i];
      plottext::PointImage p;
      p.kind = static_cast<uint8_t>(s.kind);
      const int n = s.kind == 'C' ? 3 : 1;
      for (int k = 0; k < n; ++k) {
        double ux, uy;
        toUnits(s.x[k], s.y[k], &ux, &uy);
        if (!round(ux + shiftX, &p.x[k]) || !round(uy + shiftY, &p.y[k])) return false;
      }
      if (path == nullptr || path->points.size() >= kMaxPointsPerRecord) {
        const bool continued = path != nullptr;
        paths->emplace_back();
        path = &paths->back();
        path->value = static_cast<int16_t>(std::min<size_t>(paths->size() - 1, kMaxPathValue));
        // A long outline goes on from where the previous record ended.
        if (continued && s.kind != 'M') {
          plottext::PointImage move;
          move.kind = 'M';
          move.x[0] = lastX;
          move.y[0] = lastY;
          path->points.push_back(move);
        }
      }
      path->points.push_back(p);
      lastX = p.x[n - 1];
      lastY = p.y[n - 1];
    }
  }

  SetPathBoxes(paths);
  return true;
}

void SetPathBoxes(std::vector<plottext::PathImage>* paths) {
  // Boxes from the rounded points, curves with their true extent.
  for (plottext::PathImage& path : *paths) {
    Box box;
    double px = 0, py = 0;
    for (const plottext::PointImage& p : path.points) {
      const char kind = static_cast<char>(p.kind);
      Widen(&box, px, py, kind, p.x, p.y);
      const int last = kind == 'C' ? 2 : 0;
      px = p.x[last];
      py = p.y[last];
    }
    if (box.empty()) continue;
    path.left = static_cast<int32_t>(std::floor(box.left));
    path.bottom = static_cast<int32_t>(std::floor(box.bottom));
    path.right = static_cast<int32_t>(std::ceil(box.right));
    path.top = static_cast<int32_t>(std::ceil(box.top));
  }
}

}  // namespace svgimport
